// The command line of dbkc as a user meets it: the real program, files in a
// temporary directory, its standard output and its exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "compiler_test_support.h"
#include "file_snapshot.h"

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
// The first bytes of a complete object file, scrambled.
const std::string complete_object_start = from_hex("54 5D 1A 1B 10 1A");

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
    const std::vector<std::string> arguments = in_directory(c.arguments, dir);
    const RunResult result = run_dbkc(dir, arguments);
    EXPECT_EQ(dbkc_banner + c.output, result.output);
    EXPECT_EQ(c.exit_code, result.exit_code);
    for (const std::string& name : c.made) EXPECT_TRUE(dir.exists(name)) << name;
    for (const std::string& name : c.absent) EXPECT_FALSE(dir.exists(name)) << name;
  }
}

// The error file is a log. It is written only where no file stands, or an
// empty file or an earlier log of one of the tools; never over a source or
// an object file of the run, even one not made yet. A refused error file
// stops the run before anything is touched.
TEST(CommandLine, TheErrorFileNeverOverwritesAFileItShouldNot) {
  const std::string refused = "Couldn't open error file.\r\n";
  const std::string earlier_log = "\r\nDBKL \xFE an earlier run\r\n  Ok.\r\n";
  const struct Case {
    std::vector<std::string> arguments;   // "@DIR@" stands for the directory's path
    int exit_code;
    std::string output;                   // after the banner
    std::string log = {};                 // the error file, holding banner and output
    std::vector<std::string> made = {};   // new files; every other file stays as it was
  } cases[] = {
      // "dbkc /E *.txt" as the shell expands it: the first source is no log.
      {{"/E", "a.txt", "b.txt"}, 3, refused},
      {{"/Ea.txt", "b.txt"}, 3, refused},
      {{"/E", "notes", "a.txt"}, 3, refused},
      // Files of the run: a source, also by pattern or in another case, and
      // its object file, also before it is there.
      {{"/E", "empty.txt", "empty.txt"}, 3, refused},
      {{"/E", "EMPTY.TXT", "e*.txt"}, 3, refused},
      {{"/E", "old.log", "old.log"}, 3, refused},
      {{"/E", "a.ngo", "a.txt"}, 3, refused},
      {{"/E", "./a.ngo", "a.txt"}, 3, refused},
      {{"/E", "a.ngo", "--", "@DIR@/a.txt"}, 3, refused},
      // The same file under another name: a symbolic link to a source.
      {{"/E", "same.log", "old.log"}, 3, refused},
      {{"/E", "A.NGO", "b.txt", "a.txt"}, 3, refused},
      {{"/E", "guides/intro.ngo", "guides/intro.txt"}, 3, refused},
      // With /D the object file is made here, and so it is refused here.
      {{"/E", "intro.ngo", "/D", "guides/intro.txt"}, 3, refused},
      {{"/D", "/E", "guides/intro.ngo", "guides/intro.txt"}, 0, report("intro.txt"), "guides/intro.ngo",
       {"intro.ngo"}},
      {{"/E", "guides", "a.txt"}, 3, refused},
      // What may be written: a new file, an empty one, an earlier log.
      {{"/E", "new.log", "a.txt"}, 0, report("a.txt"), "new.log", {"a.ngo"}},
      {{"/E", "empty.log", "a.txt"}, 0, report("a.txt"), "empty.log", {"a.ngo"}},
      {{"/E", "old.log", "a.txt"}, 0, report("a.txt"), "old.log", {"a.ngo"}},
      {{"/E", "OLD.LOG", "a.txt"}, 0, report("a.txt"), "old.log", {"a.ngo"}},
      {{"/E", "my log.txt", "my intro.txt"}, 0, report("my intro.txt"), "my log.txt", {"my intro.ngo"}},
      // "--" behind /E ends the switches: no error file, and a name behind it.
      {{"/E", "--", "a.txt"}, 0, report("a.txt"), {}, {"a.ngo"}},
      {{"/E", "--", "-s.txt"}, 0, report("-s.txt"), {}, {"-s.ngo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    TempDir dir;
    dir.write("a.txt", one_entry);
    dir.write("b.txt", one_entry);
    dir.write("empty.txt", "");
    dir.write("my intro.txt", one_entry);
    dir.write("guides/intro.txt", one_entry);
    dir.write("notes", "my own notes\n");
    dir.write("empty.log", "");
    dir.write("old.log", earlier_log);
    dir.write("-s.txt", one_entry);
    std::filesystem::create_symlink("old.log", dir / "same.log");
    std::map<std::string, std::string> expected = snapshot(dir);
    const std::vector<std::string> arguments = in_directory(c.arguments, dir);

    const RunResult result = run_dbkc(dir, arguments);
    EXPECT_EQ(dbkc_banner + c.output, result.output);
    EXPECT_EQ(c.exit_code, result.exit_code);
    std::map<std::string, std::string> after = snapshot(dir);
    if (!c.log.empty()) expected[c.log] = dbkc_banner + c.output;
    for (const std::string& name : c.made) {
      ASSERT_TRUE(after.contains(name)) << name;
      EXPECT_EQ(hex_dump(complete_object_start), hex_dump(after[name].substr(0, 6))) << name;
      expected[name] = after[name];
    }
    EXPECT_EQ(expected, after);
  }
}

// Each argument is one item: a blank in it belongs to the name. Inside an
// argument the DOS rules stay. A '/' argument that names an existing file
// is still read as switches, and the usage line says how to give the name;
// not for a folder.
TEST(CommandLine, NamesAsAPosixUserGivesThem) {
  const std::string hint = usage + "Use -- before names that begin with '/'.\r\n";
  const struct Case {
    std::vector<std::string> arguments;  // "@DIR@" stands for the directory's path
    int exit_code;
    std::string output;
    std::vector<std::string> made = {};  // every other file stays as it was
    std::string log = {};
  } cases[] = {
      {{"my intro.txt"}, 0, report("my intro.txt"), {"my intro.ngo"}},
      {{"MY INTRO.TXT", "a.txt"}, 0, report("my intro.txt") + report("a.txt"), {"my intro.ngo", "a.ngo"}},
      {{"my *.txt"}, 0, report("my intro.txt"), {"my intro.ngo"}},
      {{"guides/two words/x.txt"}, 0, report("x.txt"), {"guides/two words/x.ngo"}},
      {{"/S", "my intro.txt"}, 0, report("my intro.txt", false), {"my intro.ngo"}},
      {{"/Emy log.txt", "a.txt"}, 0, report("a.txt"), {"a.ngo"}, "my log.txt"},
      {{"/E", "my log.txt", "my intro.txt"}, 0, report("my intro.txt"), {"my intro.ngo"}, "my log.txt"},
      {{"/W5/S", "a.txt"}, 5, usage},
      {{"/W05/S", "a.txt"}, 0, report("a.txt", false), {"a.ngo"}},
      {{"/S /D", "a.txt"}, 0, report("a.txt", false), {"a.ngo"}},
      {{"@DIR@/a.txt"}, 5, hint},
      // A folder is no source: the usage line alone.
      {{"@DIR@/guides"}, 5, usage},
      {{"/S", "@DIR@/a.txt"}, 5, hint},
      {{"--", "@DIR@/a.txt"}, 0, report("a.txt"), {"a.ngo"}},
      {{"/x", "a.txt"}, 5, usage},
      {{"--version"}, 0, ""},
      {{"a.txt", "--version"}, 0, ""},
      {{"/E", "--version", "a.txt"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    TempDir dir;
    dir.write("a.txt", one_entry);
    dir.write("my intro.txt", one_entry);
    dir.write("guides/two words/x.txt", one_entry);
    std::map<std::string, std::string> expected = snapshot(dir);
    const std::vector<std::string> arguments = in_directory(c.arguments, dir);

    const RunResult result = run_dbkc(dir, arguments);
    EXPECT_EQ(dbkc_banner + c.output, result.output);
    EXPECT_EQ(c.exit_code, result.exit_code);
    std::map<std::string, std::string> after = snapshot(dir);
    for (const std::string& name : c.made) {
      ASSERT_TRUE(after.contains(name)) << name;
      // Every source here is the same one entry: so is every object file.
      EXPECT_EQ(after[c.made.front()], after[name]) << name;
      EXPECT_EQ(hex_dump(complete_object_start), hex_dump(after[name].substr(0, 6))) << name;
      expected[name] = after[name];
    }
    if (!c.log.empty()) expected[c.log] = dbkc_banner + c.output;
    EXPECT_EQ(expected, after);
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
