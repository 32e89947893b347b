// What the three programs share on their command lines, as a user meets it
// with the real binaries: --version, and the usage line's hint when a name
// that begins with '/' was read as switches: only in the programs that
// take file names, and only for a file, never a folder.
#include <gtest/gtest.h>

#include "file_snapshot.h"
#include "tool_runner.h"

namespace dbk::testing {
namespace {

struct ProgramTexts {
  std::string program;
  std::string banner;
  std::string usage;
  bool takes_file_names;
};

const ProgramTexts programs[] = {
    {"dbkc", "\r\nDBKC \xFE Norton Guide database compiler \xFE v1.0 September 1994\r\n",
     "Usage: DBKC [/?][/D][/Efile][/Wnn][/S] source [source...]\r\n", true},
    {"dbkl", "\r\nDBKL \xFE Norton Guide database linker \xFE v1.0 September 1994\r\n",
     "Usage: DBKL [/?][/Efile] linkfile\r\n", true},
    {"ilcv",
     "\r\nILCV v1.0 \xFE Convert Zovo Vadoz's interrupt list\r\n           to Norton Guide source format\r\n",
     "Usage: ILCV [/?]\r\n", false},
};

TEST(EveryProgram, VersionAndTheUsageHintForSlashNames) {
  const std::string hint = "Use -- before names that begin with '/'.\r\n";
  const struct Case {
    std::vector<std::string> arguments;  // "@DIR@" stands for the directory's path
    int exit_code;
    bool usage;      // else nothing behind the banner
    bool with_hint;  // where the program takes file names
  } cases[] = {
      {{"--version"}, 0, false, false},
      {{"--version", "/x"}, 0, false, false},
      {{"-version"}, 5, true, false},
      {{"@DIR@/guide.lnk"}, 5, true, true},
      // A folder is no name that any of them takes.
      {{"@DIR@"}, 5, true, false},
      {{"/"}, 5, true, false},
      {{"/nothing/here"}, 5, true, false},
  };
  for (const ProgramTexts& texts : programs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(texts.program + " " + ::testing::PrintToString(c.arguments));
      TempDir dir;
      dir.write("guide.lnk", "!menu:M\r\nA a.ngo\r\n");
      dir.write("ilcv.ini", "; nothing to do\r\n");
      const auto before = snapshot(dir);
      const std::vector<std::string> arguments = in_directory(c.arguments, dir);
      const RunResult result = run_tool(tool_path(texts.program), arguments, dir.path());
      std::string expected = texts.banner;
      if (c.usage) expected += texts.usage;
      if (c.with_hint && texts.takes_file_names) expected += hint;
      EXPECT_EQ(expected, result.output);
      EXPECT_EQ(c.exit_code, result.exit_code);
      EXPECT_EQ(before, snapshot(dir));
    }
  }
}

}  // namespace
}  // namespace dbk::testing
