// dbkd's subcommands and output routines in memory, on object files typed
// in by hand byte for byte and on the manual.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "examiner.h"
#include "typed_objects.h"

namespace dbk::testing {
namespace {

std::vector<Byte> manual_database() { return file_bytes(DBK_MANUAL_DATABASE); }

// The linker patches the open target of an object's see-also list, so it
// is no hazard in the object.
TEST(Examination, AnOpenSeeAlsoTargetIsNoHazardInAnObject) {
  const std::vector<Byte> bytes = scrambled(reference_object);
  EXPECT_TRUE(find_hazards(examine("x.ngo", bytes), {}).empty());
}

// Every file cut short, and every byte changed, is read without a fault;
// a cut one always has an error.
TEST(Examination, CutAndChangedFilesAreReadSafely) {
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
        // Cut to no byte, it is an empty text, which check takes for a
        // guide source; cut to one, it begins an object's magic.
        EXPECT_EQ(size < 1 ? Status::ok : Status::failed, run_check(examination, {}, output));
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

// A database whose long entries are full of display codes that readers do
// not know: the manual with the first line of every long entry made
// "^z^z^z...".
std::vector<Byte> manual_full_of_unknown_codes() {
  std::vector<Byte> bytes = manual_database();
  const MemoryBytes file(bytes);
  const GuideIndex index = read_guide_file(file);
  std::vector<Byte> changed = bytes;
  for (std::size_t r = index.menu_records; r < index.records.size(); ++r) {
    if (index.records[r].kind() != block_long_entry) continue;
    const LongEntryView entry = decode_long_entry(file, index, r);
    if (entry.lines.empty()) continue;
    for (std::size_t k = 0; k < entry.lines[0].size(); ++k)
      changed[entry.line_fields[0] + k] = static_cast<Byte>((k % 2 == 0 ? '^' : 'z') ^ 0x1A);
  }
  return changed;
}

std::vector<std::uint32_t> offsets_of(const std::string& diagnostics) {
  std::vector<std::uint32_t> offsets;
  for (std::size_t at = diagnostics.find(": @"); at != std::string::npos; at = diagnostics.find(": @", at + 1))
    offsets.push_back(static_cast<std::uint32_t>(std::stoul(diagnostics.substr(at + 3))));
  return offsets;
}

// check tells the warnings in file order as it finds them; passed on to a
// stream while it runs, the diagnostics are the same bytes, and the stream
// has had them before the end.
TEST(TextOutput, WarningsPassedOnWhileCheckRunsAreTheSameInFileOrder) {
  const std::vector<Byte> bytes = manual_full_of_unknown_codes();
  ASSERT_FALSE(bytes.empty());
  const Examination examination = examine("manual.ng", bytes);
  ExaminerOutput held;
  EXPECT_EQ(Status::ok, run_check(examination, {}, held));
  EXPECT_EQ(Status::failed, run_check(examination, {false, false, true}, held));
  held = {};
  (void)run_check(examination, {}, held);
  const std::vector<Finding> hazards = find_hazards(examination, {});
  const std::vector<std::uint32_t> offsets = offsets_of(held.err);
  ASSERT_GT(offsets.size(), 1000u);
  EXPECT_EQ(hazards.size(), offsets.size());
  EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()));
  for (std::size_t k = 0; k < hazards.size() && k < offsets.size(); ++k) EXPECT_EQ(hazards[k].offset, offsets[k]);
  EXPECT_NE(std::string::npos, held.out.find("0 errors, " + std::to_string(hazards.size()) + " warnings"));

  std::ostringstream stream;
  ExaminerOutput passed;
  passed.err_stream = &stream;
  (void)run_check(examination, {}, passed);
  EXPECT_GT(stream.str().size(), 64u * 1024);
  EXPECT_LT(passed.err.size(), 64u * 1024 + 4096);
  EXPECT_EQ(held.err, stream.str() + passed.err);
  EXPECT_EQ(held.out, passed.out);
}

// A dump passed on to a stream while it runs is the same bytes as one held
// whole, as text and as JSON, and what is held at the end is less than one
// part: memory keeps no more of a dump than that and one record.
TEST(TextOutput, ADumpPassedOnWhileItRunsIsTheSameBytes) {
  const std::vector<Byte> bytes = manual_database();
  ASSERT_FALSE(bytes.empty());
  const Examination examination = examine("manual.ng", bytes);
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    const ExaminerSettings settings{false, json, false};
    ExaminerOutput held;
    EXPECT_EQ(Status::ok, run_dump(examination, settings, held));
    std::ostringstream stream;
    ExaminerOutput passed;
    passed.out_stream = &stream;
    EXPECT_EQ(Status::ok, run_dump(examination, settings, passed));
    EXPECT_GT(stream.str().size(), 64u * 1024);
    EXPECT_LT(passed.out.size(), 64u * 1024 + 20000);
    EXPECT_EQ(held.out, stream.str() + passed.out);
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
}  // namespace dbk::testing
