// The reader and the output routines in memory, on object files typed in
// by hand byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "examiner.h"

namespace dbk {
namespace {

std::vector<Byte> scrambled(std::vector<Byte> values) {
  for (Byte& c : values) c ^= 0x1A;
  return values;
}

// A source of two lines: "!short: One" and "Hello"; the values before
// scrambling.
const std::vector<Byte> hello_object = {
    0x4E, 0x47, 0x00, 0x01, 0x0A, 0x00,                                            // header
    0x00, 0x00, 0x0B, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // short list
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x06, 0x00, 0x2B, 0x00, 0x00, 0x00,                                            // 32: record
    0x20, 0x4F, 0x6E, 0x65, 0x00,                                                  // 38: " One"
    0x01, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,  // 43: long entry
    0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x00,                                            // 69: "Hello"
};

// A source of "!short: A", "Text", "!seealso: A x.ngo:B": a see-also list
// and a reference block whose record patches the second target.
const std::vector<Byte> reference_object = {
    0x4E, 0x47, 0x00, 0x01, 0x0A, 0x00,
    0x00, 0x00, 0x09, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // 6: short list
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x06, 0x00, 0x29, 0x00, 0x00, 0x00, 0x20, 0x41, 0x00,
    0x01, 0x00, 0x14, 0x00, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,  // 41: long entry
    0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0x54, 0x65, 0x78, 0x74, 0x00,                                                  // 67: "Text"
    0x02, 0x00, 0x29, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x00, 0x42, 0x00, 0x00,  // 72
    0x0A, 0x00, 0x16, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,  // 87: references
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x0C, 0x00, 0x0E, 0x00, 0x4E, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,  // 113
    0x78, 0x2E, 0x6E, 0x67, 0x6F, 0x3A, 0x42, 0x00,                                // 127: "x.ngo:B"
};

std::string findings_text(const GuideIndex& index) {
  std::string text;
  for (const Finding& finding : index.findings) text += std::to_string(finding.offset) + ": " + finding.text + "\n";
  return text;
}

TEST(DatabaseReader, IndexesAndDecodesAnObjectFile) {
  const std::vector<Byte> bytes = scrambled(hello_object);
  ASSERT_EQ(75u, bytes.size());
  const MemoryBytes file(bytes);
  const GuideIndex index = read_guide_file(file);
  EXPECT_EQ(GuideFileKind::object, index.kind);
  EXPECT_TRUE(index.complete);
  EXPECT_EQ("", findings_text(index));
  ASSERT_EQ(2u, index.records.size());
  EXPECT_EQ(6u, index.records[0].offset);
  EXPECT_EQ(block_short_list, index.records[0].kind());
  EXPECT_EQ(43u, index.records[1].offset);
  EXPECT_EQ(6u, index.records[1].header.body_size);

  const std::vector<ShortEntryView> entries = decode_short_list(file, index, 0);
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(" One", entries[0].text);
  EXPECT_EQ(43u, entries[0].target);
  EXPECT_EQ(34u, entries[0].target_field);
  EXPECT_EQ(38u, entries[0].text_field);
  const LongEntryView entry = decode_long_entry(file, index, 1);
  EXPECT_EQ(std::vector<StoredText>{"Hello"}, entry.lines);
  EXPECT_FALSE(entry.see_also);
}

TEST(DatabaseReader, DecodesSeeAlsoListsAndReferences) {
  const std::vector<Byte> bytes = scrambled(reference_object);
  ASSERT_EQ(135u, bytes.size());
  const MemoryBytes file(bytes);
  const GuideIndex index = read_guide_file(file);
  EXPECT_EQ("", findings_text(index));
  ASSERT_EQ(3u, index.records.size());
  const LongEntryView entry = decode_long_entry(file, index, 1);
  ASSERT_TRUE(entry.see_also);
  EXPECT_EQ((std::vector<StoredText>{"A", "B"}), entry.see_also->names);
  EXPECT_EQ((std::vector<std::uint32_t>{41, no_position}), entry.see_also->targets);
  EXPECT_EQ((std::vector<std::uint32_t>{74, 78}), entry.see_also->target_fields);
  const std::vector<ReferenceView> references = decode_references(file, index, 2);
  ASSERT_EQ(1u, references.size());
  EXPECT_EQ(reference_see_also, references[0].kind);
  EXPECT_EQ("x.ngo:B", references[0].name);
  EXPECT_EQ(78u, references[0].target);
  // The linker patches the open target, so it is no hazard in the object.
  EXPECT_TRUE(find_hazards(examine("x.ngo", bytes), {}).empty());
}

// Every file cut short, and every byte changed, is read without a fault;
// a cut one always has an error.
TEST(DatabaseReader, CutAndChangedFilesAreReadSafely) {
  for (const std::vector<Byte>* values : {&hello_object, &reference_object}) {
    const std::vector<Byte> file = scrambled(*values);
    for (std::size_t size = 0; size < file.size(); ++size) {
      SCOPED_TRACE(size);
      const std::vector<Byte> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
      const Examination examination = examine("cut.ngo", cut);
      ExaminerOutput output;
      if (values == &reference_object && size == 87) {
        // Cut behind the long entry, the lost reference block shows only as
        // a see-also target that leads nowhere.
        EXPECT_FALSE(examination.index.has_errors());
        EXPECT_EQ(1u, find_hazards(examination, {}).size());
      } else {
        EXPECT_TRUE(examination.index.has_errors());
        // Cut to one byte or none, it is a text without zero bytes, which
        // check takes for a guide source.
        EXPECT_EQ(size < 2 ? Verdict::clean : Verdict::problems, run_check(examination, {}, output));
      }
      (void)run_dump(examination, {}, output);
      (void)run_info(examination, {}, output);
    }
    for (std::size_t at = 0; at < file.size(); ++at) {
      for (const Byte value : {Byte{0x00}, Byte{0x01}, Byte{0x7F}, Byte{0xFF}}) {
        std::vector<Byte> changed = file;
        changed[at] = static_cast<Byte>(value ^ 0x1A);
        const Examination examination = examine("changed.ngo", changed);
        ExaminerOutput output;
        (void)run_check(examination, {}, output);
        (void)run_dump(examination, {false, true, false}, output);
      }
    }
  }
}

TEST(TextOutput, SpaceRunsAreExpanded) {
  const struct {
    StoredText stored;
    std::string shown;
  } cases[] = {
      {"a\xFF\x03" "b", "a   b"},
      {"\xFF\x08", "        "},
      {"x\xFF", "x"},  // a marker without its count
      {"^b\xFF\x04^b", "^b    ^b"},
      {"plain", "plain"},
  };
  for (const auto& test : cases) EXPECT_EQ(test.shown, expand_space_runs(test.stored));
}

TEST(TextOutput, CodePage437IsShownInUtf8) {
  ASSERT_EQ(256u, code_page_437().size());
  for (char32_t c = 0x20; c < 0x7F; ++c) EXPECT_EQ(c, code_page_437()[c]);
  EXPECT_EQ(U'\u2502', code_page_437()[0xB3]);
  EXPECT_EQ(U'\u25A0', code_page_437()[0xFE]);
  EXPECT_EQ(U'\u00A0', code_page_437()[0xFF]);
  EXPECT_EQ(U'\u263A', code_page_437()[0x01]);
  EXPECT_EQ("\xC3\xBC\xE2\x96\x88" "A", shown_bytes("\x81\xDB" "A", {}));
  EXPECT_EQ("\x81\xDB" "A", shown_bytes("\x81\xDB" "A", {true, false, false}));
}

TEST(TextOutput, JsonStringsAreEscaped) {
  EXPECT_EQ("\"a\\\"b\\\\c\"", json_string("a\"b\\c"));
  EXPECT_EQ("\"\\u0001\\u001f\\u007f\"", json_string("\x01\x1F\x7F"));
  EXPECT_EQ("\"\xE2\x96\xA0\"", json_string("\xE2\x96\xA0"));
}

}  // namespace
}  // namespace dbk
