#include <gtest/gtest.h>

#include "hex_bytes.h"
#include "link_runner.h"
#include "named_cases.h"

namespace dbk::testing {
namespace {

// The compiler's worked example: "!short: One" and the line Hello.
const std::string worked_example = from_hex(
    "4E 47 00 01 0A 00"
    "00 00 0B 00 01 00 00 00 FF FF FF FF FF FF 00 00 00 00 00 00 00 00 00 00 00 00"
    "06 00 2B 00 00 00"
    "20 4F 6E 65 00"
    "01 00 06 00 01 00 00 00 00 00 06 00 00 00 00 00 00 00 FF FF FF FF FF FF FF FF"
    "48 65 6C 6C 6F 00");

std::uint16_t field16(const std::string& bytes, std::size_t at) { return get16(bytes, at); }
std::uint32_t field32(const std::string& bytes, std::size_t at) { return get32(bytes, at); }

using BuildTest = LinkerTest;

TEST_F(BuildTest, BuilderGivesTheWorkedExample) {
  // A 6-byte file header, a short list of 26 + 11 bytes and a long entry of 26 + 6: 6 + 37 + 32 =
  // 75.
  ASSERT_EQ(75u, worked_example.size());
  EXPECT_EQ(hex_dump(worked_example), hex_dump(plain_object(one_short_hello())));
}

// 498 is 378 bytes of header, 51 of menu record and 69 of entries, the object file without its own
// 6-byte header.
TEST_F(BuildTest, OneMenuOneItemGivesThe498ByteDatabase) {
  plain_file("first.ngo", worked_example);
  const Linked linked = link("!menu:M\r\nA  first.ngo\r\n");
  EXPECT_TRUE(linked.banner_seen);
  EXPECT_EQ(passes({"first.ngo"}) + "\r\n" + statistics(1, 0, 0), linked.output);
  EXPECT_EQ(0, linked.exit_code);

  // Positions move by 423: the list sits at 6 in the object file and at 429 here, so its target
  // goes from 43 (2B) to 466 (D2 01) and the long entry's parent from 6 to 429. In the menu body,
  // 22 (16) and 24 (18) are the offsets just behind the texts M and A.
  const std::string plain = from_hex("4E 47 00 01 00 00 01 00") + zeros(370) +
                            // the menu record: 51 bytes, its item at 429
                            from_hex("02 00 19 00 02 00 04 00") + zeros(18) +
                            from_hex("AD 01 00 00"
                                     "16 00 00 00 00 00 00 00  18 00 00 00 00 00 00 00"
                                     "4D 00 41 00 00") +
                            // the short-list block at 429, its target 466
                            from_hex("00 00 0B 00 01 00 00 00 FF FF FF FF FF FF 00 00 00 00"
                                     "00 00 00 00 00 00 00 00"
                                     "06 00 D2 01 00 00  20 4F 6E 65 00") +
                            // the long entry at 466 below the block at 429
                            from_hex("01 00 06 00 01 00 00 00 00 00 AD 01 00 00 00 00 00 00"
                                     "FF FF FF FF FF FF FF FF  48 65 6C 6C 6F 00");
  ASSERT_EQ(498u, plain.size());
  std::string on_disk = plain;
  for (std::size_t i = 378; i < on_disk.size(); ++i) on_disk[i] = static_cast<char>(on_disk[i] ^ 0x1A);
  EXPECT_EQ(hex_dump(on_disk), hex_dump(database()));
  expect_sound();
}

// Menu "One": a.ngo; menu "Two": s.ngo and d.ngo. a refers to b and c,
// d to e, and b (linked through a) to f.
TEST_F(BuildTest, FileReferencesAreLinkedBehindInTheOrderMetAndHangBelowTheirShortEntry) {
  // Has no short entry of its own, so a file made of it alone begins with a long entry.
  const EntrySpec single{-1, {"single"}, false, {}};
  object("a.ngo", {{"A0", "A1", "A2"}, {{1, {"a one"}, false, {}}}, {{0, "b.ngo"}, {2, "SUB\\C.NGO"}}});
  object("s.ngo", {{}, {single}, {}});
  object("d.ngo", {{"D0"}, {}, {{0, "e.ngo"}}});
  object("b.ngo", {{"B0", "B1"}, {{0, {"b zero"}, false, {}}}, {{1, "f.ngo"}}});
  dir.write("sub/c.ngo", scrambled(plain_object({{}, {single}, {}})));
  object("e.ngo", {{}, {single}, {}});
  object("f.ngo", {{}, {single}, {}});

  // Menu files come first, in menu order, then references level by level: b and c from a, e from
  // d, and last f, which is met only when b is read.
  const Linked linked = link("!menu:One\r\nAlpha  a.ngo\r\n!menu:Two\r\nSingle  s.ngo\r\nDelta d.ngo\r\n");
  EXPECT_EQ(passes({"a.ngo", "s.ngo", "d.ngo", "b.ngo", "sub\\c.ngo", "e.ngo", "f.ngo"}) + "\r\n" +
                statistics(7, 4, 0),
            linked.output);
  EXPECT_EQ(0, linked.exit_code);
  DatabaseSummary summary;
  expect_sound("guide.ng", &summary);
  // a and b each give a list and a long entry, d a list alone, the other four a long entry: 2 + 2
  // + 1 + 4 = 9.
  ASSERT_EQ(9u, summary.record_positions.size());
  const std::vector<std::uint32_t>& at = summary.record_positions;
  const std::uint32_t a = at[0], s = at[2], d = at[3], b = at[4], c = at[6], e = at[7], f = at[8];
  const std::string db = plain_database(database());

  // Short records of a lead to b, its own entry, and c.
  EXPECT_EQ(b, field32(db, a + 26 + 2));
  EXPECT_EQ(at[1], field32(db, a + 26 + 6 + 2));
  EXPECT_EQ(c, field32(db, a + 26 + 12 + 2));
  EXPECT_EQ(e, field32(db, d + 26 + 2));
  EXPECT_EQ(f, field32(db, b + 26 + 6 + 2));

  // Of the files reached by reference only b, which begins with a list, gets a parent: entry 0 of
  // a. c, e and f begin with a long entry and keep the values for no parent. Menu and item pass
  // down each reference: e has d's 1, 1 and f, through b, has a's 0, 0.
  struct Below {
    std::uint32_t at;
    std::uint16_t parent_index;
    std::uint32_t parent_position;
    std::uint16_t menu, item;
  } expected[] = {
      {a, 0xFFFF, 0xFFFFFFFF, 0, 0}, {s, 0xFFFF, 0xFFFFFFFF, 1, 0}, {d, 0xFFFF, 0xFFFFFFFF, 1, 1},
      {b, 0, a, 0, 0},               {c, 0xFFFF, 0xFFFFFFFF, 0, 0}, {e, 0xFFFF, 0xFFFFFFFF, 1, 1},
      {f, 0xFFFF, 0xFFFFFFFF, 0, 0},
  };
  for (const Below& x : expected) {
    SCOPED_TRACE(x.at);
    EXPECT_EQ(x.parent_index, field16(db, x.at + 8));
    EXPECT_EQ(x.parent_position, field32(db, x.at + 10));
    EXPECT_EQ(x.menu, field16(db, x.at + 14));
    EXPECT_EQ(x.item, field16(db, x.at + 16));
  }
  // b's own long entry hangs below b's list and carries a's menu item.
  EXPECT_EQ(b, field32(db, at[5] + 10));
  EXPECT_EQ(0, field16(db, at[5] + 14));
}

TEST_F(BuildTest, TheFourthShortEntrysTargetLeadsToTheFileItNames) {
  object("a.ngo", {{"S0", "S1", "S2", "S3"}, {}, {{3, "b.ngo"}}});
  object("b.ngo", one_short_hello());
  const Linked linked = link("!menu:M\r\nA a.ngo\r\n");
  EXPECT_EQ(passes({"a.ngo", "b.ngo"}) + "\r\n" + statistics(2, 1, 0), linked.output);
  DatabaseSummary summary;
  expect_sound("guide.ng", &summary);
  const std::string db = plain_database(database());
  const std::uint32_t list = summary.record_positions[0], b = summary.record_positions[1];
  // b begins with a list, so the link is kept both ways: record 3, 18 bytes into the body, holds
  // b's position, and b holds index 3 and the list's position.
  EXPECT_EQ(b, field32(db, list + 26 + 6 * 3 + 2));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(0xFFFFFFFFu, field32(db, list + 26 + 6 * k + 2));
  EXPECT_EQ(3, field16(db, b + 8));
  EXPECT_EQ(list, field32(db, b + 10));
}

TEST_F(BuildTest, AFileNamedTwiceIsLinkedTwice) {
  object("a.ngo", one_short_hello());
  // A.NGO is the same file once lowercased, yet each item gets its own copy, since a record
  // carries just one pair of menu and item indices.
  const Linked linked = link("!menu:M\r\nFirst a.ngo\r\nAgain A.NGO\r\n");
  EXPECT_EQ(passes({"a.ngo", "a.ngo"}) + "\r\n" + statistics(2, 0, 0), linked.output);
  DatabaseSummary summary;
  expect_sound("guide.ng", &summary);
  ASSERT_EQ(4u, summary.record_positions.size());
  const std::string db = plain_database(database());
  const std::uint32_t first = field32(db, 378 + 26), second = field32(db, 378 + 30);
  EXPECT_EQ(summary.record_positions[0], first);
  EXPECT_EQ(summary.record_positions[2], second);
  // A copy takes the object's 75 bytes less its 6-byte header.
  EXPECT_EQ(first + 69, second);
}

// A file that is not found stops the link in pass 2: its name on the
// console, exit code 3, no database.
struct NotFoundCase {
  const char* name;
  std::vector<std::pair<std::string, ObjectSpec>> objects;
  std::string link_file;
  std::string output;
};

const std::string pass_1_and_2 = "  Pass #1 - parsing linkfile\r\n  Pass #2 - building guide.ng\r\n";

const NotFoundCase not_found_cases[] = {
    // An empty "!file:" name cannot end the name list early and so drop
    // the files behind it: it is a file that is not found.
    {"an empty file reference name",
     {{"a.ngo", {{"S0", "S1"}, {}, {{0, ""}, {1, "b.ngo"}}}}, {"b.ngo", one_short_hello()}},
     "!menu:M\r\nA a.ngo\r\n",
     pass_1_and_2 + "     a.ngo\r\nFile not found: \r\n"},
    // Every missing menu file is listed, before any object is linked.
    {"missing menu files",
     {{"a.ngo", one_short_hello()}},
     "!menu:M\r\nX x.ngo\r\nA a.ngo\r\nY y.ngo\r\n",
     pass_1_and_2 + "File not found: \r\nx.ngo\r\ny.ngo\r\n"},
    {"a missing referenced file",
     {{"a.ngo", {{"A0"}, {}, {{0, "gone.ngo"}}}}},
     "!menu:M\r\nA a.ngo\r\n",
     pass_1_and_2 + "     a.ngo\r\nFile not found: gone.ngo\r\n"},
};

using dbk::testing::PrintTo;

class FileNotFoundTest : public LinkerTest, public ::testing::WithParamInterface<NotFoundCase> {};

TEST_P(FileNotFoundTest, StopsTheLinkAndLeavesNoDatabase) {
  const NotFoundCase& c = GetParam();
  for (const auto& [name, plan] : c.objects) object(name, plan);
  const Linked linked = link(c.link_file);
  EXPECT_EQ(c.output, linked.output);
  EXPECT_EQ(3, linked.exit_code);
  EXPECT_FALSE(dir.exists("guide.ng"));
}

INSTANTIATE_TEST_SUITE_P(Table, FileNotFoundTest, ::testing::ValuesIn(not_found_cases), dbk::testing::case_name);

TEST_F(BuildTest, IncompleteOrForeignObjectFilesAreRefused) {
  std::string incomplete = worked_example;
  // Byte 2 is 0 in a finished object and 0x58 in an incomplete one; on disk that is 0x58 ^ 0x1A =
  // 0x42, as checked at the end.
  incomplete[2] = 0x58;
  const struct {
    const char* what;
    std::string bytes;  // as on disk
  } cases[] = {
      {"incomplete marker", scrambled(incomplete)},
      {"short header", scrambled(worked_example.substr(0, 5))},
      {"not scrambled", worked_example},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("a.ngo", c.bytes);
    const Linked linked = link("!menu:M\r\nA a.ngo\r\n");
    EXPECT_EQ(passes({"a.ngo"}).substr(0, passes({"a.ngo"}).find("  Pass #3")) +
                  "Error: This is not a Norton Guides object file.\r\n",
              linked.output);
    EXPECT_EQ(3, linked.exit_code);
    EXPECT_FALSE(dir.exists("guide.ng"));
  }
  EXPECT_EQ(0x42, static_cast<unsigned char>(scrambled(incomplete)[2]));
}

// Entries of 16,000 bytes: the object file spans several window fills and
// a block that crosses the window's end is carried to the next fill whole.
TEST_F(BuildTest, ALargeObjectFileIsLinkedOverSeveralFills) {
  // The eight long entries of 26 + 15,991 bytes alone make 128,136 bytes, past 2 * 63,488 =
  // 126,976.
  ObjectSpec big;
  for (int i = 0; i < 8; ++i) {
    big.shorts.push_back("Entry " + std::to_string(i));
    big.entries.push_back({i, {std::string(15990, static_cast<char>('a' + i))}, false, {}});
  }
  const std::string plain = plain_object(big);
  ASSERT_GT(plain.size(), 2u * 63488);
  dir.write("big.ngo", scrambled(plain));
  const Linked linked = link("!menu:M\r\nBig big.ngo\r\n");
  EXPECT_EQ(0, linked.exit_code) << linked.output;
  DatabaseSummary summary;
  expect_sound("guide.ng", &summary);
  EXPECT_EQ(9u, summary.record_positions.size());
  const std::string db = plain_database(database());
  const std::uint32_t base = summary.record_positions[0];
  ASSERT_EQ(base + plain.size() - 6, db.size());
  // The lines arrive unchanged; only the headers' positions moved.
  for (std::size_t i = 1; i < summary.record_positions.size(); ++i) {
    SCOPED_TRACE(i);
    const std::uint32_t entry = summary.record_positions[i];
    // entry - base + 6 turns a database position back into an object file position; 26 more skip
    // the header, and 15,991 takes in the text's closing zero.
    EXPECT_EQ(plain.substr(entry - base + 6 + 26, 15991), db.substr(entry + 26, 15991));
    EXPECT_EQ(base, field32(db, entry + 10));
  }
}

}  // namespace
}  // namespace dbk::testing
