// check on guide sources and link files: each hazard in a text made for
// it, by line number, and the sources of the example and the manual clean.
#include <gtest/gtest.h>

#include <filesystem>

#include "dbkd_runner.h"
#include "named_cases.h"

namespace dbk::testing {
namespace {

// One text and all the warnings check must give for it, in order. An empty list means that the
// text must pass even with --strict.
struct SourceCase {
  // Also becomes part of the test's name, so two cases must still differ once their punctuation
  // and spaces are replaced.
  const char* name;
  std::string text;
  std::vector<std::string> warnings;  // each line after "FILE:"
};

// Every text is saved as a.txt, so only its content can tell a link file from a guide source: a
// 50-character "!name:" below a "!short:" draws no warning. Limits are tried from both sides where
// possible: 20 and 21 see-also names, titles of 39 and 40 characters, menu titles and prompts of
// 41 and 42. Tabs count expanded: 128 tabs of 8 columns and an x make 1025 characters.
const SourceCase source_cases[] = {
    {"unknown code in a text line", "Known ^a1F ^b ^c0E ^n ^r ^u ^^\r\nText ^x\r\n",
     {"2: warning: unknown display code \"^x\""}},
    {"unknown code in a short text", "!short: One ^q\r\nText\r\n", {"1: warning: unknown display code \"^q\""}},
    {"codes in comments and other keywords", "'^x a comment\r\n!short: One\r\nText\r\n!seealso: One\r\n", {}},
    {"byte FFh", "!short: One\r\nCaf\xFF\r\n",
     {"2: warning: a byte FFh, which readers take for the marker of a space run"}},
    {"21 see-also names",
     "!short: One\r\nText\r\n!seealso: One \"O n e\" x.ngo:One One One One One One One One One One One One One One One "
     "One One One One\r\n",
     {"3: warning: 21 see-also names; readers show at most 20"}},
    {"20 see-also names",
     "!short: One\r\nText\r\n!seealso: One One One One One One One One One One One One One One One One One One One "
     "One\r\n",
     {}},
    {"line too long for the compiler", std::string(128, '\t') + "x\r\n",
     {"1: warning: a line of 1025 characters; the compiler holds 1023"}},
    {"line as long as the compiler holds", std::string(1023, 'x') + "\r\n", {}},
    {"short entries that lead nowhere", "!short: Empty\r\n'comment\r\n!short: Full\r\nText\r\n!short: Last\r\n",
     {"1: warning: short entry \" Empty\" has no text and no !file: line: it leads nowhere",
      "5: warning: short entry \" Last\" has no text and no !file: line: it leads nowhere"}},
    {"short entries with text, an empty line or a file", "!short: A\r\n\r\n!short: B\r\n!file: b.ngo\r\n!short: C\r\nC\r\n",
     {}},
    {"LF line ends", "!short: One ^q\nText\n!short: Two\n", {"1: warning: unknown display code \"^q\"",
                                                             "3: warning: short entry \" Two\" has no text and no "
                                                             "!file: line: it leads nowhere"}},
    {"link file texts cut by the linker",
     "!name: " + std::string(40, 'T') + "\r\n!menu:  " + std::string(42, 'M') + "  \r\n  " + std::string(42, 'P') +
         "  a.ngo\r\n'" + std::string(50, 'c') + "\r\n  Fine   b.ngo\r\n!menu: Short\r\n\t" + std::string(41, 'Q') +
         " c.ngo\r\n",
     {"1: warning: the title \"" + std::string(40, 'T') + "\" has 40 characters; the linker keeps 39",
      "2: warning: the menu title \"" + std::string(42, 'M') + "\" has 42 characters; the linker keeps 41",
      "3: warning: the prompt \"" + std::string(42, 'P') + "\" has 42 characters; the linker keeps 41"}},
    {"guide source that shows a link file", "!short: Link files\r\n!name: " + std::string(50, 'T') + "\r\n", {}},
    {"link file texts at the limits",
     "!NAME:\t" + std::string(39, 'T') + "\n!Menu: " + std::string(41, 'M') + "\n " + std::string(41, 'P') + " a.ngo\n",
     {}},
};

using dbk::testing::PrintTo;

// Holds no state; it only gives TEST_P its parameter type.
class SourceCheckTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceCheckTest, WarnsByLineNumber) {
  const SourceCase& test = GetParam();
  TempDir dir;
  dir.write("a.txt", test.text);
  const DbkdRun run = run_dbkd(dir, {"check", "a.txt"});
  EXPECT_EQ(0, run.exit_code);
  std::string expected;
  for (const std::string& line : test.warnings) expected += "a.txt:" + line + "\n";
  EXPECT_EQ(expected, run.err);
  // A text with link-file keywords and no guide keyword is checked as a link file.
  const bool link_file = std::string(test.name).starts_with("link file");
  EXPECT_EQ(std::string("a.txt (") + (link_file ? "link file" : "guide source") + "): 0 errors, " +
                std::to_string(test.warnings.size()) +
                (test.warnings.size() == 1 ? " warning\n" : " warnings\n"),
            run.out);
  EXPECT_EQ(test.warnings.empty() ? 0 : 1, run_dbkd(dir, {"check", "--strict", "a.txt"}).exit_code);
}

INSTANTIATE_TEST_SUITE_P(Table, SourceCheckTest, ::testing::ValuesIn(source_cases), dbk::testing::case_name);

TEST(SourceCheck, InfoAndDumpTakeOnlyDatabasesAndObjects) {
  TempDir dir;
  dir.write("a.txt", "Text\r\n");
  for (const char* command : {"info", "dump"}) {
    const DbkdRun run = run_dbkd(dir, {command, "a.txt"});
    EXPECT_EQ(1, run.exit_code);
    // Position 0 means that the message opens standard error; whatever follows it is left open.
    EXPECT_EQ(0u, run.err.find("a.txt: @0: error: neither a database nor an object file")) << run.err;
  }
}

TEST(SourceCheck, SourcesOfTheExampleAndTheManualAreClean) {
  TempDir dir;
  std::vector<std::string> arguments = {"check", "--strict"};
  for (const char* folder : {"/examples/guide", "/docs/dbkmake"}) {
    // Takes every entry without looking at its extension, so a file added to either folder is held
    // to --strict as well.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(DBK_SOURCE_DIR) + folder))
      arguments.push_back(entry.path().string());
  }
  // Guards against passing with hardly anything to check. The count includes "check" and
  // "--strict", so at least 19 files must have been found.
  ASSERT_GT(arguments.size(), 20u);
  const DbkdRun run = run_dbkd(dir, arguments);
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ("", run.err);
}

}  // namespace
}  // namespace dbk::testing
