/*
 * Feeds the linker damaged, cyclic and oversized object files and checks that it refuses them
 * cleanly. The fixture tests write files to a directory, run the linker there and compare its
 * whole output, its exit code and whether guide.ng is left behind. They start from a small sound
 * a.ngo that is first shown to link, so a refusal can be put down to the one change made. The fuzz
 * test at the end runs in memory instead and lets the independent database walker judge each link
 * that succeeds.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "fake_platform.h"
#include "link_runner.h"
#include "linker.h"

namespace dbk::testing {
namespace {

// Three short entries: A and B own long entries (A's names B inside and C
// outside), C's long entry lives in c.ngo.
ObjectSpec base_spec() {
  ObjectSpec plan;
  plan.shorts = {"A", "B", "C"};
  plan.entries = {{0, {"a"}, true, {{"b", 1, ""}, {"x", -1, "c.ngo:C"}}}, {1, {"b"}, false, {}}};
  plan.file_references = {{2, "c.ngo"}};
  return plan;
}

// No short list, and a long entry with parent -1, so a.ngo's file reference is what ties this
// entry to a short record.
const ObjectSpec c_spec{{}, {{-1, {"c"}, false, {}}}, {}};

// Where each block of a plain object file begins.
std::vector<std::size_t> block_starts(const std::string& plain) {
  std::vector<std::size_t> starts;
  // Blocks follow the 6-byte file header. Each has a 26-byte header with its body size at offset
  // 2, so the next block is 26 plus that size further on. Fewer than 26 bytes left end the walk.
  for (std::size_t at = 6; at + 26 <= plain.size(); at += 26 + get16(plain, at + 2)) starts.push_back(at);
  return starts;
}

const std::string header_of_database = [] {
  std::string h = "XG";
  // The explicit length 6 is needed: the literal starts with a zero byte and would otherwise give
  // an empty string. The parts add up to 2 + 6 + 370 = 378 bytes.
  h += std::string("\x00\x01\x00\x00\x01\x00", 6);
  return h + std::string(370, '\0');
}();

class HostileObjectTest : public LinkerTest {
 protected:
  void SetUp() override {
    object("c.ngo", c_spec);
    dir.write("guide.lnk", "!menu:M\r\nA a.ngo\r\n");
  }
};

TEST_F(HostileObjectTest, TheBaseFileLinks) {
  object("a.ngo", base_spec());
  const Linked linked = run({"guide.lnk"});
  EXPECT_EQ(passes({"a.ngo", "c.ngo"}) + "\r\n" + statistics(2, 1, 1), linked.output);
  expect_sound();
}

TEST_F(HostileObjectTest, MalformedFilesEndWithBadStructureAndTouchNothingOutside) {
  using Mutation = std::function<void(std::string&, const std::vector<std::size_t>&)>;
  const std::string plain = plain_object(base_spec());
  const std::vector<std::size_t> b = block_starts(plain);
  ASSERT_EQ(4u, b.size());
  // The last block holds the references in 14-byte records: rec0 is the file reference for C, rec1
  // the outside see-also name. In each, the position to patch is at offset 4. For rec0 that should
  // be the target of the third short record, 6 + 26 + 2 * 6 + 2 = 46; the value 34 used below is
  // the first record's target.
  const std::size_t rec0 = b[3] + 26, rec1 = b[3] + 40;
  const struct Case {
    const char* what;
    Mutation mutate;
  } cases[] = {
      {"a block of unknown kind", [](std::string& p, auto& s) { put16(p, s[1], 7); }},
      {"a block larger than the window",
       [](std::string& p, auto& s) {
         // 65000 still fits the 16-bit size field but is more than the window holds. The added
         // zeros keep the block inside the file, so its size is the reason for the refusal and not
         // a missing end.
         put16(p, s[1] + 2, 65000);
         p += std::string(70000, '\0');
       }},
      {"a body past the end of the file", [](std::string& p, auto& s) { put16(p, s[2] + 2, 5000); }},
      {"short records past the body", [](std::string& p, auto& s) { put16(p, s[0] + 4, 100); }},
      {"a short text outside the body", [](std::string& p, auto& s) { put16(p, s[0] + 26, 500); }},
      {"a short text without its zero", [](std::string& p, auto& s) { p[s[1] - 1] = 'C'; }},
      {"a see-also list outside the body", [](std::string& p, auto& s) { put16(p, s[1] + 6, 400); }},
      {"a see-also count past the body", [](std::string& p, auto& s) { put16(p, s[1] + 28, 1000); }},
      {"a short target outside the file", [](std::string& p, auto& s) { put32(p, s[0] + 28, 5000); }},
      {"a short target inside a block", [](std::string& p, auto& s) { put32(p, s[0] + 28, static_cast<std::uint32_t>(s[1] + 4)); }},
      {"a short target at a short list", [](std::string& p, auto& s) { put32(p, s[0] + 28, 6); }},
      {"a parent that is a long entry", [](std::string& p, auto& s) { put32(p, s[1] + 10, static_cast<std::uint32_t>(s[2])); }},
      {"a parent index past the parent's entries", [](std::string& p, auto& s) { put16(p, s[1] + 8, 3); }},
      {"a next position far outside", [](std::string& p, auto& s) { put32(p, s[1] + 22, 0x7FFFFFFF); }},
      {"a previous position in the header", [](std::string& p, auto& s) { put32(p, s[2] + 18, 0); }},
      {"a see-also target outside", [](std::string& p, auto& s) { put32(p, s[1] + 30, 0x10000); }},
      {"a reference count past its block", [](std::string& p, auto& s) { put16(p, s[3] + 4, 50); }},
      {"a reference name outside its block", [rec0](std::string& p, auto&) { put16(p, rec0 + 2, 900); }},
      {"a reference name without its zero", [](std::string& p, auto&) { p.back() = 'x'; }},
      {"a file reference into the database header", [rec0](std::string& p, auto&) { put32(p, rec0 + 4, 2); }},
      {"a file reference at another short record", [rec0](std::string& p, auto&) { put32(p, rec0 + 4, 34); }},
      {"a file reference index past the list", [rec0](std::string& p, auto&) { put16(p, rec0 + 12, 9); }},
      {"a file reference parent that is no list",
       [rec0](std::string& p, auto& s) { put32(p, rec0 + 8, static_cast<std::uint32_t>(s[1])); }},
      {"a see-also reference far outside", [rec1](std::string& p, auto&) { put32(p, rec1 + 4, 0xFFFFFF00); }},
      {"a see-also reference at a text line",
       [rec1](std::string& p, auto& s) { put32(p, rec1 + 4, static_cast<std::uint32_t>(s[1] + 26)); }},
      {"a see-also reference between targets",
       [rec1](std::string& p, auto& s) { put32(p, rec1 + 4, static_cast<std::uint32_t>(s[1] + 26 + 5)); }},
      // A file cut short: a partial block anywhere, the last one too.
      {"cut inside its reference block", [](std::string& p, auto&) { p.pop_back(); }},
      {"cut inside the reference block's header", [](std::string& p, auto& s) { p.resize(s[3] + 10); }},
      {"cut a few bytes behind a long entry", [](std::string& p, auto& s) { p.resize(s[3] + 3); }},
      {"cut inside a long entry", [](std::string& p, auto& s) { p.resize(s[2] + 27); }},
      {"no block behind the header", [](std::string& p, auto&) { p.resize(6); }},
      {"only a reference block", [](std::string& p, auto& s) { p.erase(6, s[3] - 6); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = plain;
    // The block starts are those of the undamaged file, so a mutation may change a size field
    // without moving the offsets it uses.
    c.mutate(bytes, b);
    plain_file("a.ngo", bytes);
    const Linked linked = run({"guide.lnk"});
    // c.ngo is not listed and pass 3 is not announced: a.ngo must be refused before its references
    // are followed.
    EXPECT_EQ("  Pass #1 - parsing linkfile\r\n  Pass #2 - building guide.ng\r\n     a.ngo\r\n"
              "Error: Bad .ngo structure.\r\n",
              linked.output);
    EXPECT_EQ(3, linked.exit_code);
    // The failed database is removed: none was there before.
    EXPECT_FALSE(dir.exists("guide.ng"));
  }
}

struct ReferenceCase {
  const char* what;
  std::vector<std::pair<std::string, ObjectSpec>> files;
  // The object files named in pass 2 before the error, in order.
  std::vector<std::string> listed;
  int items = 1;  // menu items naming a.ngo
};

ObjectSpec referring_to(const std::vector<std::string>& names) {
  ObjectSpec plan;
  // Short entry i gets file reference i, so {"b.ngo", "d.ngo"} gives S0 leading to b.ngo and S1 to
  // d.ngo.
  for (std::size_t i = 0; i < names.size(); ++i) {
    plan.shorts.push_back("S" + std::to_string(i));
    plan.file_references.push_back({static_cast<int>(i), names[i]});
  }
  return plan;
}

TEST_F(HostileObjectTest, CyclesAndFullTablesEndWithTooManyReferences) {
  const std::string too_many = "Error: There are too many references to other files.\r\n";
  // All name the same existing file, so neither a missing file nor a cycle can be what stops the
  // link.
  std::vector<std::string> many_s(1030, "c.ngo");
  std::vector<std::string> long_names;
  // The number in front makes the names distinct. They come to about 40,000 characters in only 100
  // references, far fewer than the 1030 used against the file table.
  for (int i = 0; i < 100; ++i) long_names.push_back(std::to_string(i) + std::string(400, 'n'));
  EntrySpec wide{0, {"w"}, true, {}};
  // At 14 bytes a record this is 28,000 bytes of references before any names. One copy still fits;
  // the second menu item links a.ngo again, and that copy must overflow the area.
  for (int i = 0; i < 2000; ++i) wide.see_also.push_back({"n", -1, "c.ngo:n"});
  const ReferenceCase cases[] = {
      {"a file naming itself", {{"a.ngo", referring_to({"A.NGO"})}}, {"a.ngo"}},
      {"two files naming each other", {{"a.ngo", referring_to({"b.ngo"})}, {"b.ngo", referring_to({"a.ngo"})}},
       {"a.ngo", "b.ngo"}},
      {"a longer cycle",
       {{"a.ngo", referring_to({"c.ngo", "b.ngo"})}, {"b.ngo", referring_to({"d.ngo"})},
        {"d.ngo", referring_to({"a.ngo"})}},
       {"a.ngo", "c.ngo", "b.ngo", "d.ngo"}},
      {"more files than the file table holds", {{"a.ngo", referring_to(many_s)}}, {"a.ngo"}},
      {"more names than the name list holds", {{"a.ngo", referring_to(long_names)}}, {"a.ngo"}},
      {"more reference blocks than the reference area holds", {{"a.ngo", {{"W"}, {wide}, {}}}},
       {"a.ngo", "a.ngo"}, 2},
  };
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The directory is shared by all cases, so files of earlier ones remain. Each case writes anew
    // the files it reaches, except c.ngo, which comes from SetUp.
    for (const auto& [name, plan] : c.files) object(name, plan);
    const Linked linked = link(c.items == 1 ? "!menu:M\r\nA a.ngo\r\n" : "!menu:M\r\nA a.ngo\r\nAgain a.ngo\r\n");
    std::string expected = "  Pass #1 - parsing linkfile\r\n  Pass #2 - building guide.ng\r\n";
    for (const std::string& name : c.listed) expected += "     " + name + "\r\n";
    EXPECT_EQ(expected + too_many, linked.output);
    EXPECT_EQ(3, linked.exit_code);
    EXPECT_FALSE(dir.exists("guide.ng"));
  }
}

TEST_F(HostileObjectTest, FilesNamedOnSeveralPathsWithoutACycleLink) {
  object("a.ngo", referring_to({"b.ngo", "d.ngo"}));
  object("b.ngo", referring_to({"d.ngo"}));
  object("d.ngo", c_spec);
  const Linked linked = link("!menu:M\r\nA a.ngo\r\nB b.ngo\r\n");
  // A file is linked once for each mention, not once in all. The menu gives a and b, a's
  // references add b and d, and each of the two copies of b adds a d: six files over four file
  // references. The menu's files come first, then the references in the order they were met.
  EXPECT_EQ(passes({"a.ngo", "b.ngo", "b.ngo", "d.ngo", "d.ngo", "d.ngo"}) + "\r\n" + statistics(6, 4, 0),
            linked.output);
  expect_sound();
}

// Random damage to a sound object file, linked through the fake platform:
// the link either gives a sound database or fails with the marker kept,
// and never reads or writes out of bounds (the sanitizer build checks).
TEST(HostileObjectFuzz, DamagedFilesNeverGiveAnUnsoundDatabase) {
  const std::string plain = plain_object(base_spec());
  const std::string c_file = scrambled(plain_object(c_spec));
  // The fixed seed repeats the same damage on each run. The raw values are reduced with % because
  // the results of the standard distributions differ between libraries.
  std::mt19937 random(20261222);
  int linked = 0, refused = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string bytes = plain;
    const int damage = 1 + static_cast<int>(random() % 4);
    for (int d = 0; d < damage; ++d) {
      // Starts at 6 so that the file header stays whole and the damage reaches the blocks.
      const std::size_t at = 6 + random() % (bytes.size() - 6);
      // One time in three a single byte changes, otherwise a 16-bit field. Two thirds of those get
      // a value below 256, which is more likely to pass for a real offset or count and so to get
      // past the first checks.
      if (random() % 3 == 0)
        bytes[at] = static_cast<char>(random());
      else if (at + 1 < bytes.size())
        put16(bytes, at, static_cast<std::uint16_t>(random() % 3 == 0 ? random() : random() % 256));
    }
    // The new size is between 6 and one less than the old, so a cut takes at least one byte but
    // leaves the file header.
    if (random() % 10 == 0) bytes.resize(6 + random() % (bytes.size() - 6));
    testing::FakePlatform platform;
    platform.add_file("guide.lnk", "!menu:M\r\nA a.ngo\r\n");
    platform.add_file("a.ngo", scrambled(bytes));
    platform.add_file("c.ngo", c_file);
    LinkerProgram program;
    const std::vector<std::string> arguments = {"guide.lnk"};
    const int exit_code = program_entry(platform, program, arguments);
    const std::string db = platform.text_of("guide.ng");
    SCOPED_TRACE(hex_dump(bytes));
    if (exit_code == 3) {
      ++refused;
      // Removed; what was written went no further than the header as created.
      EXPECT_FALSE(platform.files.contains("guide.ng"));
      const std::string draft = platform.discarded_text("guide.ng");
      if (!draft.empty()) {
        // A patch sent to a damaged position, or an early 'N', would show as a change in these
        // first 378 bytes.
        EXPECT_EQ(header_of_database, draft.substr(0, 378));
      }
      continue;
    }
    ++linked;
    // Exit code 2 means a link with warnings, such as a name that was not found; its database must
    // still be sound.
    ASSERT_TRUE(exit_code == 0 || exit_code == 2) << exit_code;
    const std::optional<std::string> problem = walk_database_file(db);
    ASSERT_FALSE(problem) << *problem;
  }
  // Both outcomes must occur, or one half of the checks above would never have run.
  EXPECT_GT(linked, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace dbk::testing
