#include <gtest/gtest.h>

#include "file_snapshot.h"
#include "link_runner.h"

namespace dbk::testing {
namespace {

// Has no line end, since the help text goes on behind it with a blank and the usage errors with a
// line break.
const std::string usage = "Usage: DBKL [/?][/Efile] linkfile";
const std::string help = usage +
                         " \r\n"
                         "  /?  This text. More in DBKMAKE.NG.\r\n"
                         "  /E  Specifies file to echo error and warning\r\n"
                         "      messages to (default = std. output).\r\n"
                         "\r\n\r\n";
const std::string extension = "Link file cannot have '.ngo' or '.ng' extension.\r\n";

std::string lowercased(std::string text) {
  // tolower is undefined for negative values other than EOF, so a char above 0x7F has to pass
  // through unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class CommandLineTest : public LinkerTest {
 protected:
  void SetUp() override {
    object("a.ngo", one_short_hello());
    dir.write("guide.lnk", "!menu:M\r\nA a.ngo\r\n");
  }
};

TEST_F(CommandLineTest, SwitchesNamesUsageAndHelp) {
  const std::string linked = passes({"a.ngo"}) + "\r\n" + statistics(1, 0, 0);
  const std::string ok = passes({"a.ngo"}) + "\r\n  Ok.\r\n";
  const struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string output;
  } cases[] = {
      {{}, 5, usage + "\r\n"},
      {{"/S"}, 5, usage + "\r\n"},
      {{"/?"}, 0, help},
      {{"/?", "/x"}, 0, help},
      {{"--help"}, 0, help},
      {{"/x", "/?"}, 5, usage + "\r\n"},
      {{"/X", "guide.lnk"}, 5, usage + "\r\n"},
      {{"guide.lnk", "other.lnk"}, 5, usage + "\r\n"},
      {{"/DS", "guide.lnk"}, 5, usage + "\r\n"},
      // "/" names the root folder, which is no link file: no hint follows.
      {{"/", "guide.lnk"}, 5, usage + "\r\n"},
      {{"guide.lnk"}, 0, linked},
      {{"GUIDE.LNK"}, 0, linked},
      {{"/s", "guide.lnk"}, 0, ok},
      {{"-s", "guide.lnk"}, 0, ok},
      {{"/S", "/S", "guide.lnk"}, 0, linked},
      {{"/D", "guide.lnk"}, 0, linked},
      {{"/D/S", "guide.lnk"}, 0, ok},
      {{"--", "guide.lnk"}, 0, linked},
      {{"guide.NG"}, 5, extension},
      {{"GUIDE.NGO"}, 5, extension},
      {{"x.y.ng"}, 5, extension},
      {{"guide.nga"}, 3, "  Pass #1 - parsing linkfile\r\nFile not found: guide.nga\r\n"},
      {{"guide"}, 3, "  Pass #1 - parsing linkfile\r\nFile not found: guide\r\n"},
      // The /E name is taken whatever follows; the link file is then missing.
      {{"/E", "guide.lnk"}, 5, usage + "\r\n"},
      // A second /E is passed over, its name read as a second link file.
      {{"/Eerr.txt", "/Eother.txt", "guide.lnk"}, 5, usage + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const Linked result = run(c.arguments);
    EXPECT_TRUE(result.banner_seen);
    EXPECT_EQ(c.output, result.output);
    EXPECT_EQ(c.exit_code, result.exit_code);
    if (c.exit_code == 0 && c.output != help) expect_sound();
    std::filesystem::remove(dir / "guide.ng");
  }
}

TEST_F(CommandLineTest, TheDatabaseIsNamedAfterTheLinkFile) {
  // Object file names count from the current directory, not the link file's.
  dir.write("help/guide.lnk", "!menu:M\r\nA a.ngo\r\n");
  dir.write("help/plain", "!menu:M\r\nA a.ngo\r\n");
  // The link file's extension gives way to .ng, and a name without one has it added; the directory
  // and the kind of slash stay as typed.
  const struct Case {
    std::string link_file;
    std::string database_shown;
    std::string database_file;
  } cases[] = {
      {"help/guide.lnk", "help/guide.ng", "help/guide.ng"},
      {"HELP\\GUIDE.LNK", "help\\guide.ng", "help/guide.ng"},
      {"help/plain", "help/plain.ng", "help/plain.ng"},
      // Names are lowercased; the lookup finds the path blind to case.
      {(dir / "help" / "guide.lnk").string(), lowercased((dir / "help" / "guide.ng").string()),
       "help/guide.ng"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link_file);
    std::filesystem::remove(dir / c.database_file);
    std::vector<std::string> arguments = {c.link_file};
    // Where absolute paths start with "/", the temporary directory's path would be read as a
    // switch.
    if (c.link_file.starts_with("/")) arguments.insert(arguments.begin(), "--");
    const Linked result = run(arguments);
    EXPECT_EQ(passes({"a.ngo"}, c.database_shown) + "\r\n" + statistics(1, 0, 0), result.output);
    EXPECT_EQ(0, result.exit_code);
    expect_sound(c.database_file);
  }
}

TEST_F(CommandLineTest, TheErrorFileStartsWithTheBannerAndEchoesEveryMessage) {
  // Its see-also names a file that does not exist. That is only a warning: the link goes on, exits
  // with 2 and still makes warn.ng.
  object("b.ngo", {{"B"}, {{0, {"b"}, true, {{"x", -1, "nowhere.ngo:x"}}}}, {}});
  // Seventy characters do not fit a credit line, which has 66 bytes with its closing zero.
  dir.write("warn.lnk", "!credits:\r\n" + std::string(70, 'c') + "\r\n!menu:M\r\nB b.ngo\r\n");
  const Linked result = run({"/E", "ERR.TXT", "warn.lnk"});
  const std::string messages = "  Pass #1 - parsing linkfile\r\n"
                               "Warning: There are too many/too long lines in the '!credits:' field.\r\n"
                               "  Pass #2 - building warn.ng\r\n     b.ngo\r\n  Pass #3 - cross-referencing\r\n"
                               "Warning: cannot find file for !seealso: nowhere.ngo:x\r\n\r\n" +
                               statistics(1, 0, 1);
  EXPECT_EQ(messages, result.output);
  EXPECT_EQ(2, result.exit_code);
  EXPECT_EQ(linker_banner + messages, dir.read("err.txt"));
  expect_sound("warn.ng");

  // Start-up messages do not reach the error file.
  EXPECT_EQ(extension, run({"/Eerr2.txt", "guide.ng"}).output);
  // The link file's name is refused before the error file is opened.
  EXPECT_FALSE(dir.exists("err2.txt"));
  const Linked no_error_file = run({"/E", "missing/dir/err.txt", "guide.lnk"});
  EXPECT_EQ("Couldn't open error file.\r\n", no_error_file.output);
  EXPECT_EQ(3, no_error_file.exit_code);
  EXPECT_FALSE(dir.exists("guide.ng"));
}

// The error file is a log: never over the link file, the database (made
// yet or not), an object file or any file that is neither empty nor a log
// of one of the tools. A refused error file stops the link before anything
// is touched.
TEST(LinkerErrorFile, NeverOverwritesAFileItShouldNot) {
  const std::string refused = "Couldn't open error file.\r\n";
  const std::string linked = passes({"a.ngo"}) + "\r\n" + statistics(1, 0, 0);
  const std::string linked_blank = passes({"a.ngo"}, "my guide.ng") + "\r\n" + statistics(1, 0, 0);
  // An empty log or database means that none may appear. empty.log is accepted, but empty.lnk is
  // refused because it is the link file itself, and guide.ng is refused even before it exists,
  // since the link is about to make it.
  const struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string output;                  // after the banner
    std::string log = {};                // the error file, holding banner and output
    std::string database = {};           // made complete; every other file stays as it was
  } cases[] = {
      {{"/Eguide.ng", "guide.lnk"}, 3, refused},
      {{"/Eguide.lnk", "guide.lnk"}, 3, refused},
      {{"/E", "GUIDE.NG", "guide.lnk"}, 3, refused},
      {{"/E", "kept.ng", "kept.lnk"}, 3, refused},
      {{"/E", "empty.lnk", "empty.lnk"}, 3, refused},
      {{"/E", "a.ngo", "guide.lnk"}, 3, refused},
      {{"/E", "notes", "guide.lnk"}, 3, refused},
      {{"/E", "MY GUIDE.NG", "my guide.lnk"}, 3, refused},
      {{"/E", "new.log", "guide.lnk"}, 0, linked, "new.log", "guide.ng"},
      {{"/E", "empty.log", "guide.lnk"}, 0, linked, "empty.log", "guide.ng"},
      {{"/E", "old.log", "guide.lnk"}, 0, linked, "old.log", "guide.ng"},
      {{"/E", "my log.txt", "my guide.lnk"}, 0, linked_blank, "my log.txt", "my guide.ng"},
      {{"/Emy log.txt", "my guide.lnk"}, 0, linked_blank, "my log.txt", "my guide.ng"},
      {{"my guide.lnk"}, 0, linked_blank, {}, "my guide.ng"},
      // "--" behind /E ends the switches.
      {{"/E", "--", "guide.lnk"}, 0, linked, {}, "guide.ng"},
      {{"--version", "guide.lnk"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    // New for each case: the comparison at the end covers the whole directory, and leftovers would
    // count as changes.
    TempDir dir;
    dir.write("a.ngo", scrambled(plain_object(one_short_hello())));
    dir.write("guide.lnk", "!menu:M\r\nA a.ngo\r\n");
    dir.write("my guide.lnk", "!menu:M\r\nA a.ngo\r\n");
    dir.write("kept.lnk", "!menu:M\r\nA a.ngo\r\n");
    dir.write("kept.ng", "a good database from before");
    dir.write("empty.lnk", "");
    dir.write("notes", "my own notes\n");
    dir.write("empty.log", "");
    // A log left by dbkc rather than dbkl; it may be replaced too.
    dir.write("old.log", "\r\nDBKC \xFE an earlier run\r\n");
    std::map<std::string, std::string> expected = snapshot(dir);

    const RunResult result = run_tool(tool_path("dbkl"), c.arguments, dir.path());
    EXPECT_EQ(linker_banner + c.output, result.output);
    EXPECT_EQ(c.exit_code, result.exit_code);
    std::map<std::string, std::string> after = snapshot(dir);
    // The log is written anew: nothing of old.log's earlier text may be left in it.
    if (!c.log.empty()) expected[c.log] = linker_banner + c.output;
    if (!c.database.empty()) {
      ASSERT_TRUE(after.contains(c.database));
      // The new database's bytes are not known beforehand, so they are walked first and then taken
      // over as expected.
      const std::optional<std::string> problem = walk_database_file(after[c.database]);
      // The message is evaluated only when the check fails, so problem is dereferenced only when
      // it holds a text.
      EXPECT_FALSE(problem) << *problem;
      expected[c.database] = after[c.database];
    }
    EXPECT_EQ(expected, after);
  }
}

}  // namespace
}  // namespace dbk::testing
