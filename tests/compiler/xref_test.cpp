// Resolving the see-also names that point inside a source.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "compiler.h"
#include "compiler_test_support.h"
#include "fake_platform.h"

namespace dbk::testing {
namespace {

constexpr int none = -1;     // the target stays FFFFFFFFh without a warning
constexpr int missing = -2;  // not found: a warning

struct XrefCase {
  std::vector<std::string> shorts;  // the texts behind "!short:"; "@" in front: a "!file:" entry
  std::string name;                 // as it stands on the see-also line
  int found;                        // index of the short entry it leads to, or none/missing
  std::string shown = "";           // the name in the warning
};

TEST(XrefPass, ResolvesInternalNamesAgainstTheSortedShortTexts) {
  const XrefCase cases[] = {
      {{" Intro", "Other"}, "Intro", 0},
      {{"Introduction"}, "Intro", 0},
      {{"Introduction", " intro"}, "Intro", 1},
      {{"intro"}, "INTRO", 0},
      {{"^B Topic"}, "Topic", 0},
      {{"^u^R  \t Topic"}, "topic", 0},
      {{"two   words"}, "\"two  words\"", 0},
      {{"two   words"}, "\"two   words\"", missing, "two   words"},
      {{"b", "a", "c"}, "a", 1},
      // A run cut into several pairs is still one run of blanks.
      {{"a" + std::string(300, ' ') + "b"}, "\"a  b\"", 0},
      {{"a" + std::string(255, ' ') + "b"}, "\"a   b\"", missing, "a   b"},
      {{"alpha"}, "Beta", missing, "Beta"},
      {{"ab"}, "abc", missing, "abc"},
      {{"@Remote"}, "remote", none},
  };
  for (const XrefCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < c.shorts.size(); ++i) {
      const bool remote = c.shorts[i].starts_with("@");
      lines.push_back("!short:" + c.shorts[i].substr(remote ? 1 : 0));
      lines.push_back(remote ? "!file: r.ngo" : "entry " + std::to_string(i));
    }
    lines.insert(lines.end(), {"!short:zz", "last", "!seealso: " + c.name});
    TempDir dir;
    dir.write("a.txt", source_of(lines));
    const RunResult result = run_dbkc(dir, {"/S", "a.txt"});
    const std::string object = unscrambled(dir.read("a.ngo"));
    ASSERT_EQ(0x00, object.at(2)) << result.output;

    const std::vector<Block> blocks = blocks_of(object);
    std::uint32_t expected = no_position;
    for (const Block& block : blocks)
      if (c.found >= 0 && block.header.kind == block_long_entry && block.header.parent_index == c.found)
        expected = static_cast<std::uint32_t>(block.position);
    const Block* last = nullptr;
    for (const Block& block : blocks)
      if (block.header.kind == block_long_entry && block.header.parent_index == c.shorts.size())
        last = &block;
    ASSERT_NE(nullptr, last);
    const std::size_t slot = last->position + 26 + last->header.see_also_offset + 2;
    EXPECT_EQ(expected, dword_at(object, slot));

    const std::string warning = "Warning: cannot find !seealso: " + c.shown + "\r\n";
    EXPECT_EQ(c.found == missing, result.output.find(warning) != std::string::npos) << result.output;
    EXPECT_EQ(c.found == missing ? 2 : 0, result.exit_code);
  }
}

// The look-up against its rule read plainly: the first text, in sorted
// order, that begins with the name lowered. The texts share beginnings of
// many lengths, so that every shortcut of the look-up is taken.
TEST(XrefPass, LookUpFindsTheFirstSortedTextThatBeginsWithTheName) {
  std::mt19937 random(5);
  std::string_view letters = "aAbB";
  const auto word = [&](std::size_t longest) {
    std::string text(random() % (longest + 1), 'a');
    for (char& c : text) c = letters[random() % letters.size()];
    return text;
  };
  for (int round = 0; round < 400; ++round) {
    // Few letters give texts that agree far beyond their shared part; many
    // letters and many texts give long rows of keys that all differ.
    letters = round % 2 ? "aAbB" : "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
    const std::string shared = std::string(random() % 12, 'p');
    std::vector<std::string> texts(round % 4 < 2 ? 1 + random() % 12 : 1 + random() % 400);
    for (std::string& text : texts) text = shared + word(random() % 2 ? 3 : 12);
    // Sources often list their entries in order already.
    if (round % 3 == 0) std::sort(texts.begin(), texts.end(), [](std::string a, std::string b) {
      for (char& c : a) c = to_lower(c);
      for (char& c : b) c = to_lower(c);
      return a < b;
    });
    std::vector<ShortRecord> records;
    std::vector<Byte> stored;
    for (const std::string& text : texts) {
      records.push_back({static_cast<std::uint16_t>(6 * texts.size() + stored.size()), 0});
      stored.insert(stored.end(), text.begin(), text.end());
      stored.push_back(0);
    }
    const ShortTextIndex index = build_short_text_index(records, ConstBytes(stored));

    std::vector<std::size_t> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto lower = [](std::string text) {
      for (char& c : text) c = to_lower(c);
      return text;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return lower(texts[a]) < lower(texts[b]); });
    for (int n = 0; n < 20; ++n) {
      std::string name = random() % 3 ? texts[random() % texts.size()].substr(0, 1 + random() % 16) : word(14);
      if (name.empty()) name = "a";
      std::optional<std::uint16_t> expected;
      for (std::size_t record : order)
        if (lower(texts[record]).starts_with(lower(name))) {
          expected = static_cast<std::uint16_t>(record);
          break;
        }
      EXPECT_EQ(expected, look_up_short_text(index, name)) << "name " << name << ", shared " << shared.size();
    }
  }
}

TEST(XrefPass, EqualTextsLeadToOneOfTheirEntries) {
  TempDir dir;
  dir.write("a.txt", "!short:Same\r\none\r\n!short:same\r\ntwo\r\n!short:z\r\nz\r\n!seealso: SAME\r\n");
  const RunResult result = run_dbkc(dir, {"a.txt"});
  EXPECT_EQ(0, result.exit_code) << result.output;
  const std::string object = unscrambled(dir.read("a.ngo"));
  const std::vector<Block> blocks = blocks_of(object);
  ASSERT_EQ(4u, blocks.size());
  const std::uint32_t target = dword_at(object, blocks[3].position + 26 + 2 + 2);
  EXPECT_TRUE(target == blocks[1].position || target == blocks[2].position) << target;
}

TEST(XrefPass, ASingleEntryLeavesItsNamesToNobody) {
  TempDir dir;
  dir.write("a.txt", "Only text\r\n!seealso: a \"b c\"\r\n");
  const RunResult result = run_dbkc(dir, {"a.txt"});
  EXPECT_EQ(0, result.exit_code) << result.output;
  EXPECT_EQ(std::string::npos, result.output.find("Warning"));
  const std::string object = unscrambled(dir.read("a.ngo"));
  EXPECT_EQ(hex_dump(from_hex("4E 47 00 01 0A 00 "
                              "01 00, 1B 00, 01 00, 0A 00, FF FF, FF FF FF FF, 00 00, 00 00, "
                              "FF FF FF FF, FF FF FF FF "
                              "4F 6E 6C 79 20 74 65 78 74 00 "
                              "02 00, FF FF FF FF, FF FF FF FF, 61 00, 62 20 63 00, 00")),
            hex_dump(object));
}

// A source of many entries of many sizes is written out in many pieces,
// with the slots of its see-also lists falling anywhere in them, also
// across the end of a piece. Every target still leads to its entry: the
// next, the one before, and one far ahead.
TEST(XrefPass, EveryTargetLeadsToItsEntryWhereverTheWritesFall) {
  constexpr int entries = 600;
  std::mt19937 random(11);
  std::vector<std::string> lines;
  for (int i = 0; i < entries; ++i) {
    lines.push_back("!short: Entry " + std::to_string(i));
    const int text_lines = 1 + static_cast<int>(random() % 12);
    for (int line = 0; line < text_lines; ++line) lines.push_back(std::string(random() % 120, 'w'));
    lines.push_back("!seealso: \"Entry " + std::to_string((i + 1) % entries) + "\" \"Entry " +
                    std::to_string((i + entries - 1) % entries) + "\" \"Entry " +
                    std::to_string((i + 37) % entries) + "\"");
  }
  FakePlatform platform;
  platform.add_file("a.txt", source_of(lines));
  CompilerProgram program;
  ASSERT_EQ(0, program_entry(platform, program, std::vector<std::string>{"a.txt"}));
  const std::string object = unscrambled(platform.text_of("a.ngo"));
  ASSERT_GT(object.size(), 4u * compiler_work_area_size);
  const std::vector<Block> blocks = blocks_of(object);
  ASSERT_EQ(1u + entries, blocks.size());
  for (int i = 0; i < entries; ++i) {
    SCOPED_TRACE(i);
    const Block& block = blocks[1 + i];
    const std::size_t slots = block.position + sizeof(BlockHeader) + block.header.see_also_offset + 2;
    const int targets[] = {(i + 1) % entries, (i + entries - 1) % entries, (i + 37) % entries};
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_EQ(blocks[1 + targets[k]].position, dword_at(object, slots + 4 * k));
  }
}

}  // namespace
}  // namespace dbk::testing
