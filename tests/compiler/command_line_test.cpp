// The command line of dbkc as a user meets it: the real program, files in a
// temporary directory, its standard output and its exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "compiler_test_support.h"

namespace dbk::testing {
namespace {

const std::string usage = "Usage: DBKC [/?][/D][/Efile][/Wnn][/S] source [source...]\r\n";
const std::string help =
    "Usage: DBKC [/?][/D][/Efile][/Wnn][/S] source [source...] \r\n"
    "  /?  This message. More in DBKMAKE.NG.\r\n"
    "  /D  Output object files to current directory\r\n"
    "      (default = source's dir).\r\n"
    "  /E  Specifies file to echo error and warning\r\n"
    "      messages to (default = std. output).\r\n"
    "  /W  Warn if entry length > nn kilobytes (nn 4 - 17).\r\n"
    "  /S  No statistics.\r\n"
    "  Source is ascii text file to be compiled (* ? ok).\r\n"
    "  Output (object file) will be source.NGO.\r\n"
    "\r\n"
    "\r\n";

const std::string one_entry = "!short: One\r\nHello\r\n";

std::string report(const std::string& name, bool statistics = true) {
  std::string text = "  Compiling " + name +
                     "\r\n  Pass #1 - reading\r\n  Pass #2 - writing\r\n  Pass #3 - xref'ing\r\n";
  if (statistics)
    text +=
        "  List entries:     1, long entries:     1, source lines:     3\r\n"
        "  Xref:  !file:     0, ext. seealso:     0, int. seealso:     0\r\n";
  return text + "\r\n\r\n";
}

struct CommandCase {
  std::vector<std::string> arguments;  // "@DIR@" stands for the directory's path
  std::string output;                  // after the banner
  int exit_code;
  std::vector<std::string> made = {};    // object files that must exist afterwards
  std::vector<std::string> absent = {};  // and those that must not
};

TEST(CommandLine, SwitchesNamesAndExitCodes) {
  const CommandCase cases[] = {
      {{}, usage, 5},
      {{"/d", "/s"}, usage, 5},
      {{"/?"}, help, 0},
      {{"--help"}, help, 0},
      {{"a.txt", "/?"}, help, 0, {}, {"a.ngo"}},
      {{"/?", "/q"}, help, 0},
      {{"/q", "/?"}, usage, 5},
      {{"/x", "a.txt"}, usage, 5, {}, {"a.ngo"}},
      {{"/W5/S", "a.txt"}, usage, 5},
      {{"/W05/S", "a.txt"}, report("a.txt", false), 0, {"a.ngo"}},
      {{"/W"}, usage, 5},
      {{"/Wx", "a.txt"}, usage, 5},
      {{"/W", "17", "a.txt"}, report("a.txt"), 0},
      {{"/DS", "a.txt"}, "File not found: s\r\n" + report("a.txt"), 3},
      {{"/D/S", "a.txt"}, report("a.txt", false), 0},
      {{"/S", "/s", "a.txt"}, report("a.txt"), 0},
      {{"-s", "guides/intro.txt"}, report("intro.txt", false), 0, {"guides/intro.ngo"}, {"intro.ngo"}},
      {{"/S", "guides/intro.txt"}, report("intro.txt", false), 0, {"guides/intro.ngo"}},
      {{"-s", "--", "@DIR@/guides/intro.txt"}, report("intro.txt", false), 0, {"guides/intro.ngo"}},
      {{"--", "-s"}, "File not found: -s\r\n", 3},
      {{"guides\\intro.txt"}, report("intro.txt"), 0, {"guides/intro.ngo"}},
      {{"/D", "guides/intro.txt"}, report("intro.txt"), 0, {"intro.ngo"}, {"guides/intro.ngo"}},
      {{"/D", "/D", "guides/intro.txt"}, report("intro.txt"), 0, {"guides/intro.ngo"}, {"intro.ngo"}},
      {{"missing.txt"}, "File not found: missing.txt\r\n", 3},
      {{"MISSING.TXT", "a.txt"}, "File not found: missing.txt\r\n" + report("a.txt"), 3, {"a.ngo"}},
      {{"guide.ngo", "a.txt"}, "Source file cannot have '.ngo' or '.ng' extension.\r\n", 3, {}, {"a.ngo"}},
      {{"a.txt", "old.ng", "a.txt"},
       report("a.txt") + "Source file cannot have '.ngo' or '.ng' extension.\r\n", 3, {"a.ngo"}},
      {{"/Ea.err", "/Eb.txt"}, "File not found: b.txt\r\n", 3},
      {{"/E", "nodir/err.txt", "a.txt"}, "Couldn't open error file.\r\n", 3, {}, {"a.ngo"}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    TempDir dir;
    dir.write("a.txt", one_entry);
    dir.write("guides/intro.txt", one_entry);
    dir.write("guide.ngo", one_entry);
    dir.write("old.ng", one_entry);
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments)
      if (argument.starts_with("@DIR@")) argument = dir.path().string() + argument.substr(5);
    const RunResult result = run_dbkc(dir, arguments);
    EXPECT_EQ(dbkc_banner + c.output, result.output);
    EXPECT_EQ(c.exit_code, result.exit_code);
    for (const std::string& name : c.made) EXPECT_TRUE(dir.exists(name)) << name;
    for (const std::string& name : c.absent) EXPECT_FALSE(dir.exists(name)) << name;
  }
}

TEST(CommandLine, ExitCodeFollowsErrorsAndWarnings) {
  struct Case {
    std::vector<std::string> sources;
    int exit_code;
  } cases[] = {
      {{"good.txt"}, 0},
      {{"warn.txt"}, 2},
      {{"error.txt"}, 3},
      {{"warn.txt", "error.txt"}, 3},
      {{"error.txt", "warn.txt"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.sources));
    TempDir dir;
    dir.write("good.txt", one_entry);
    dir.write("warn.txt", "!short: A\r\nText\r\n!seealso: Nowhere\r\n");
    dir.write("error.txt", "!file: x\r\n");
    dir.write("error.ngo", "from an earlier run");
    const RunResult result = run_dbkc(dir, c.sources);
    EXPECT_EQ(c.exit_code, result.exit_code) << result.output;
    // A source with errors in pass 1 gets no object file, an older one stays
    // as it was, and the run goes on.
    EXPECT_EQ("from an earlier run", dir.read("error.ngo"));
    for (const std::string& source : c.sources) {
      if (source != "error.txt") {
        EXPECT_TRUE(dir.exists(source.substr(0, source.find('.')) + ".ngo"));
      }
    }
  }
}

TEST(CommandLine, ErrorFileStartsWithTheBannerAndEchoesEveryMessage) {
  TempDir dir;
  dir.write("warn.txt", "!short: A\r\nText\r\n!seealso: Nowhere\r\n");
  dir.write("error.txt", "!short: A\r\n!seealso: A\r\n");
  const RunResult result = run_dbkc(dir, {"/E", "Err.Log", "missing.txt", "error.txt", "warn.txt"});
  const std::string after_banner =
      "File not found: missing.txt\r\n"
      "  Compiling error.txt\r\n"
      "  Pass #1 - reading\r\n"
      "Error: Unexpected keyword (line     2).\r\n"
      "\r\n\r\n"
      "  Compiling warn.txt\r\n"
      "  Pass #1 - reading\r\n"
      "  Pass #2 - writing\r\n"
      "  Pass #3 - xref'ing\r\n"
      "Warning: cannot find !seealso: Nowhere\r\n"
      "  List entries:     1, long entries:     1, source lines:     4\r\n"
      "  Xref:  !file:     0, ext. seealso:     0, int. seealso:     1\r\n"
      "\r\n\r\n";
  EXPECT_EQ(dbkc_banner + after_banner, result.output);
  EXPECT_EQ(dbkc_banner + after_banner, dir.read("err.log"));
  EXPECT_EQ(3, result.exit_code);
}

TEST(CommandLine, SourcesAreFoundCaseBlindInNameOrder) {
  TempDir dir;
  dir.write("INTRO.TXT", one_entry);
  dir.write("b.txt", one_entry);
  dir.write("A.txt", one_entry);
  dir.write("c.TXT", one_entry);
  dir.write("notes.txt/inner", one_entry);  // a directory never matches
  dir.write(".hidden.txt", one_entry);      // nor does a hidden file

  const RunResult single = run_dbkc(dir, {"/S", "intro.txt"});
  EXPECT_EQ(dbkc_banner + report("intro.txt", false), single.output);
  EXPECT_EQ(0, single.exit_code);

  const RunResult all = run_dbkc(dir, {"/S", "*.txt"});
  EXPECT_EQ(dbkc_banner + report("a.txt", false) + report("b.txt", false) +
                report("c.txt", false) + report("intro.txt", false),
            all.output);
  const RunResult some = run_dbkc(dir, {"/S", "?.TXT"});
  EXPECT_EQ(dbkc_banner + report("a.txt", false) + report("b.txt", false) + report("c.txt", false),
            some.output);
  for (const char* name : {"a.ngo", "b.ngo", "c.ngo"})
    EXPECT_EQ(dir.read("intro.ngo"), dir.read(name)) << name;
}

}  // namespace
}  // namespace dbk::testing

namespace dbk::testing {
namespace {

TEST(Examples, TheExampleGuideCompilesWithoutErrorOrWarning) {
  TempDir dir;
  for (const char* name : {"format.txt", "keywords.txt", "about.txt"}) {
    std::ifstream in(std::filesystem::path(DBK_EXAMPLE_GUIDE_DIR) / name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    dir.write(name, text.str());
  }
  const RunResult result = run_dbkc(dir, {"*.txt"});
  EXPECT_EQ(0, result.exit_code) << result.output;
  EXPECT_EQ(std::string::npos, result.output.find("Error")) << result.output;
  EXPECT_EQ(std::string::npos, result.output.find("Warning")) << result.output;
  for (const char* name : {"format.ngo", "keywords.ngo", "about.ngo"}) {
    const std::string stored = dir.read(name);
    ASSERT_GE(stored.size(), 6u) << name;
    EXPECT_EQ(hex_dump(from_hex("54 5D 1A 1B 10 1A")), hex_dump(stored.substr(0, 6))) << name;
  }
}

}  // namespace
}  // namespace dbk::testing
