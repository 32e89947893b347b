// The hazards that check reports as warnings, each in a small fixture
// made for it, beside the errors of structure that no other test tells
// apart, and the files that must come out clean: the example guide and the
// manual built by the real tools.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <regex>

#include "dbkd_runner.h"
#include "named_cases.h"
#include "object_records.h"

namespace dbk::testing {
namespace {

// Builds small guides with the real tools, runs dbkd check on the results and compares its
// warnings, exit code and summary line. Each row of hazard_cases carries sources and a link file,
// names the file to check and may patch bytes after the build. HazardTest takes one row at a time
// through build, patch, check and, where warnings are expected, check --strict. Two more tests use
// no table: one expects silence from the example guide and the manual, the other generates
// thousands of warnings to test their order and number.
const std::string one_menu = "!menu: Menu\r\n  First  a.ngo\r\n";

// The offset of the first place where the values of the file hold `text`.
std::size_t find_values(const StoredFile& file, const std::string& text) {
  // Adding the length to `at`, instead of subtracting it from the file size, keeps the unsigned
  // bound from wrapping when text is longer than the file. The loop then never runs and npos comes
  // back.
  for (std::size_t at = 0; at + text.size() <= file.bytes().size(); ++at) {
    // The cast to an unsigned byte lets the FFh marker match where char is signed and '\xFF' would
    // be -1.
    std::size_t k = 0;
    while (k < text.size() && file.byte(at + k) == static_cast<std::uint8_t>(text[k])) ++k;
    if (k == text.size()) return at;
  }
  return std::string::npos;
}

struct HazardCase {
  const char* name;
  std::vector<NamedText> sources;
  std::string link_file;
  std::string checked;  // fixture.ng or an object file
  std::vector<std::string> warnings;  // each line after "FILE: @OFFSET: warning: ", in file order
  std::function<void(StoredFile&)> change = nullptr;
  std::vector<std::string> errors = {};  // each line after "FILE: @OFFSET: error: ", before the warnings
};

// The offset of the count field of the long entry whose text begins with
// `text`.
std::size_t count_field_of(const StoredFile& file, const std::string& text) {
  return find_values(file, text) - sizeof(BlockHeader) + offsetof(BlockHeader, count);
}

const HazardCase hazard_cases[] = {
    {"see-also that leads nowhere", {{"a.txt", "!short: One\r\nText\r\n!seealso: Missing\r\n"}}, one_menu,
     "fixture.ng", {"see-also \"Missing\" leads nowhere (FFFFFFFFh) (in \"One\")"}},
    {"unresolved external see-also", {{"a.txt", "!short: One\r\nText\r\n!seealso: b.ngo:Nothing\r\n"},
                                      {"b.txt", "!short: Something\r\nText\r\n"}},
     "!menu: Menu\r\n  First  a.ngo\r\n  Second  b.ngo\r\n", "fixture.ng",
     {"see-also \"Nothing\" leads nowhere (FFFFFFFFh) (in \"One\")"}},
    {"external see-also left to the linker", {{"a.txt", "!short: One\r\nText\r\n!seealso: b.ngo:Nothing\r\n"},
                                              {"b.txt", "!short: Something\r\nText\r\n"}},
     "!menu: Menu\r\n  First  a.ngo\r\n  Second  b.ngo\r\n", "a.ngo", {}},
    {"more than 20 see-also names",
     {{"a.txt", "!short: One\r\nText\r\n!seealso: One One One One One One One One One One One One One One One One "
                "One One One One One\r\n"}},
     one_menu, "fixture.ng", {"21 see-also names; readers show at most 20 (in \"One\")"}},
    {"twenty see-also names are fine",
     {{"a.txt", "!short: One\r\nText\r\n!seealso: One One One One One One One One One One One One One One One One "
                "One One One One\r\n"}},
     one_menu, "fixture.ng", {}},
    {"long entry reached from nothing", {{"a.txt", "Lead text\r\n!short: One\r\nText\r\n"}}, one_menu,
     "fixture.ng", {"long entry reached from no menu, short list or see-also"}},
    {"short entry that leads nowhere", {{"a.txt", "!short: Empty\r\n!short: Full\r\nText\r\n"}}, one_menu,
     "fixture.ng", {"short entry 1 \" Empty\" leads nowhere (FFFFFFFFh) (in \"First\")"}},
    {"short entry of another object file", {{"a.txt", "!short: Elsewhere\r\n!file: b.ngo\r\n"},
                                            {"b.txt", "Text\r\n"}},
     one_menu, "a.ngo", {}},
    {"menu item that leads nowhere", {{"a.txt", "!short: One\r\nText\r\n"}}, one_menu, "fixture.ng",
     {"menu 1 item 1 \"First\" leads nowhere (FFFFFFFFh) (in \"Menu\")"},
     [](StoredFile& f) { f.set_dword(404, 0xFFFFFFFF); }},
    {"unknown display codes",
     {{"a.txt", "!short: One ^q\r\nKnown: ^a1F ^b ^c0E ^n ^r ^u ^^ ^B ^Cff ^U ^R ^N\r\nUnknown: ^x ^aZZ ^c1\r\n"}},
     one_menu, "fixture.ng",
     {"short entry 1 \" One ^q\": unknown display code \"^q\" (in \"First\")",
      "line 2: unknown display code \"^x\" (in \"One ^q\")", "line 2: unknown display code \"^a\" (in \"One ^q\")",
      "line 2: unknown display code \"^c\" (in \"One ^q\")"}},
    {"space run counted FFh", {{"a.txt", "!short: One\r\nA     B\r\n"}}, one_menu, "fixture.ng",
     {"line 1: a space run whose count is FFh, the marker byte (in \"One\")"},
     [](StoredFile& f) { f.set_byte(find_values(f, "A\xFF\x05" "B") + 2, 0xFF); }},
    {"texts cut by the linker", {{"a.txt", "!short: One\r\nText\r\n"}},
     "!name: " + std::string(45, 'T') + "\r\n!credits:\r\n" + std::string(70, 'C') + "\r\nShort credit\r\n!menu: " +
         std::string(50, 'M') + "\r\n  " + std::string(50, 'P') + "  a.ngo\r\n",
     "fixture.ng",
     {"the title has 39 characters, the most the linker keeps: it may have been cut",
      "credit line 1 has 65 characters, the most the linker keeps: it may have been cut",
      "menu 1 item 1 \"" + std::string(41, 'P') +
          "\": the prompt has 41 characters, the most the linker keeps: it may have been cut (in \"" +
          std::string(41, 'M') + "\")",
      "menu 1: the title has 41 characters, the most the linker keeps: it may have been cut (in \"" +
          std::string(41, 'M') + "\")"}},
    {"incomplete object file", {{"a.txt", "!short: One\r\nText\r\n"}}, one_menu, "a.ngo",
     {"incomplete: the marker at offset 2 is 58h, not 0"}, [](StoredFile& f) { f.set_byte(2, 0x58); }},
    // Two readers that count alike would pass a consistency test; the
    // message stands on its own here.
    {"line count too large", {{"a.txt", "!short: One\r\nText\r\nMore\r\n"}}, one_menu, "fixture.ng", {},
     [](StoredFile& f) { f.set_word(count_field_of(f, "Text"), 3); }, {"count 3 lines, the text holds 2 (in \"One\")"}},
};

using dbk::testing::PrintTo;

class HazardTest : public ::testing::TestWithParam<HazardCase> {};

TEST_P(HazardTest, CheckWarnsOfItAlone) {
  const HazardCase& test = GetParam();
  TempDir dir;
  ASSERT_FALSE(build_database(dir, test.sources, test.link_file).empty());
  if (test.change) {
    const bool object = test.checked.ends_with(".ngo");
    StoredFile file = object ? StoredFile::object(dir.read(test.checked)) : StoredFile::database(dir.read(test.checked));
    test.change(file);
    dir.write(test.checked, file.bytes());
  }
  const DbkdRun run = run_dbkd(dir, {"check", test.checked});
  EXPECT_EQ(test.errors.empty() ? 0 : 1, run.exit_code) << run.err;
  const std::vector<std::string> lines = lines_of(run.err);
  ASSERT_EQ(test.errors.size() + test.warnings.size(), lines.size()) << run.err;
  const std::regex form(std::regex_replace(test.checked, std::regex("\\."), "\\.") +
                        ": @[0-9]+: (error|warning): (.*)");
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[k], match, form)) << lines[k];
    const bool error = k < test.errors.size();
    EXPECT_EQ(error ? "error" : "warning", match[1].str());
    EXPECT_EQ(error ? test.errors[k] : test.warnings[k - test.errors.size()], match[2].str());
  }
  const std::string kind = test.checked.ends_with(".ngo") ? "object file" : "database, NG family";
  const std::size_t warnings = test.warnings.size();
  EXPECT_EQ(test.checked + " (" + kind + "): " + std::to_string(test.errors.size()) +
                (test.errors.size() == 1 ? " error, " : " errors, ") + std::to_string(warnings) +
                (warnings == 1 ? " warning\n" : " warnings\n"),
            run.out);
  if (!lines.empty()) {
    EXPECT_EQ(1, run_dbkd(dir, {"check", "--strict", test.checked}).exit_code);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HazardTest, ::testing::ValuesIn(hazard_cases), dbk::testing::case_name);

// A long entry's line count against the lines its text stores: a count
// too small is an error of structure as well, since readers read on from
// the counted lines into the see-also list.
struct CountCase {
  const char* name;
  std::function<void(StoredFile&)> change;
  std::string error;  // check's one line, without the file name
};

const CountCase count_cases[] = {
    {"count of 0 over 2 lines", [](StoredFile& f) { f.set_word(488, 0); },
     "@488: error: count 0 lines, the text holds 2 (in \"One\")"},
    {"a blank made a zero byte", [](StoredFile& f) { f.set_byte(514, 0); },
     "@488: error: count 2 lines, the text holds 3 (in \"One\")"},
};

TEST(LineCounts, TooSmallIsAnErrorOfStructure) {
  for (const CountCase& test : count_cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    StoredFile file = StoredFile::database(build_small_database(dir));
    test.change(file);
    dir.write("count.ng", file.bytes());
    const DbkdRun run = run_dbkd(dir, {"check", "count.ng"});
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ("count.ng: " + test.error + "\n", run.err);
    EXPECT_EQ("count.ng (database, NG family): 1 error, 0 warnings\n", run.out);
    // dump follows the count.
    const DbkdRun dump = run_dbkd(dir, {"dump", "count.ng"});
    EXPECT_EQ(1, dump.exit_code);
    EXPECT_NE(std::string::npos, dump.err.find(test.error)) << dump.err;
  }
}

// What the build and the README's main job make must come out clean,
// warnings counted.
TEST(CleanFiles, ExampleGuideAndManualGiveNothing) {
  TempDir dir;
  std::filesystem::copy(DBK_EXAMPLE_GUIDE_DIR, dir.path(), std::filesystem::copy_options::recursive);
  ASSERT_EQ(0, run_tool(tool_path("dbkc"), {"*.txt"}, dir.path()).exit_code);
  ASSERT_EQ(0, run_tool(tool_path("dbkl"), {"guide.lnk"}, dir.path()).exit_code);
  std::vector<std::string> files = {"guide.ng"};
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().extension() == ".ngo") files.push_back(entry.path().filename().string());
  // These are guide.ng and three object files, so adding a source to the example guide changes
  // this number.
  ASSERT_EQ(4u, files.size());
  // The manual joins in only if it has been built, so its absence does not fail the test.
  if (std::filesystem::exists(DBK_MANUAL_DATABASE)) files.push_back(DBK_MANUAL_DATABASE);
  std::vector<std::string> arguments = {"check", "--strict"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  const DbkdRun run = run_dbkd(dir, arguments);
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ("", run.err);
  // One run checks all the files and prints one summary line for each.
  EXPECT_EQ(files.size(), lines_of(run.out).size()) << run.out;
  for (const std::string& line : lines_of(run.out)) EXPECT_TRUE(line.ends_with(": 0 errors, 0 warnings")) << line;
}

// A report longer than dbkd holds before passing it on, from entries in
// three object files, comes out whole and in file order, with and
// without --strict: each warning once, as many as the summary counts.
TEST(LongReports, EveryWarningOnceInFileOrder) {
  TempDir dir;
  std::vector<NamedText> sources;
  std::string link_file = "!menu: Parts\r\n";
  constexpr int files = 3, entries = 30, lines = 20;
  for (int f = 0; f < files; ++f) {
    std::string text;
    for (int e = 0; e < entries; ++e) {
      text += "!short: Entry " + std::to_string(f) + "-" + std::to_string(e) + "\r\n";
      for (int l = 0; l < lines; ++l) text += "^z bad ^q codes ^k\r\n";
    }
    const std::string name = "p" + std::to_string(f);
    sources.push_back({name + ".txt", text});
    link_file += "  Part " + std::to_string(f) + "  " + name + ".ngo\r\n";
  }
  ASSERT_FALSE(build_database(dir, sources, link_file).empty());
  constexpr std::size_t warnings = files * entries * lines * 3;
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "--strict" : "plain");
    std::vector<std::string> arguments = {"check", "fixture.ng"};
    if (strict) arguments.insert(arguments.begin() + 1, "--strict");
    const DbkdRun run = run_dbkd(dir, arguments);
    EXPECT_EQ(strict ? 1 : 0, run.exit_code);
    EXPECT_EQ("fixture.ng (database, NG family): 0 errors, " + std::to_string(warnings) + " warnings\n", run.out);
    const std::vector<std::string> found = lines_of(run.err);
    ASSERT_EQ(warnings, found.size());
    EXPECT_GT(run.err.size(), 64u * 1024 * 3);
    const std::regex line(R"(fixture\.ng: @(\d+): warning: line (\d+): unknown display code "\^[zqk]" \(in "Entry \d-\d+"\))");
    std::uint64_t last = 0;
    for (const std::string& text : found) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(text, match, line)) << text;
      const std::uint64_t offset = std::stoull(match[1].str());
      EXPECT_LT(last, offset) << text;
      last = offset;
    }
  }
}

}  // namespace
}  // namespace dbk::testing
