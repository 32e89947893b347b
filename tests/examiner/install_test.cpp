// dbkd as installed: the program and its manual page land beside the
// others, and the page renders without a warning.
#include <gtest/gtest.h>

#include <filesystem>

#include "dbkd_runner.h"

namespace dbk::testing {
namespace {

// Installs the built tree into a temporary prefix, runs the dbkd found there, and renders the
// manual page from the source tree with groff. The commands go through /bin/sh, so quoted wraps
// paths in single quotes, which works for text that holds none itself.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

TEST(DbkdInstall, ProgramAndManualPageAreInstalled) {
  TempDir prefix;
  const RunResult install = run_tool(
      "/bin/sh",
      {"-c", quoted(DBK_CMAKE_COMMAND) + " --install " + quoted(DBK_BINARY_DIR) + " --prefix " +
                 quoted(prefix.path().string()) + " 2>&1"},
      prefix.path());
  ASSERT_EQ(0, install.exit_code) << install.output;
  ASSERT_TRUE(std::filesystem::exists(prefix / "share/man/man1/dbkd.1"));
  const RunResult version = run_tool((prefix / "bin/dbkd").string(), {"--version"}, prefix.path());
  EXPECT_EQ(0, version.exit_code);
  EXPECT_EQ("dbkd 1.0\n", version.output);
}

TEST(DbkdInstall, ManualPageRendersWithEverySection) {
  TempDir dir;
  if (run_tool("/bin/sh", {"-c", "command -v groff"}, dir.path()).exit_code != 0) GTEST_SKIP() << "no groff";
  const std::string page = quoted(std::string(DBK_SOURCE_DIR) + "/docs/man/dbkd.1");
  // With -z groff writes no page, and -ww turns on all warnings, so any output is a complaint.
  const RunResult check = run_tool("/bin/sh", {"-c", "groff -man -Tutf8 -ww -z " + page + " 2>&1"}, dir.path());
  EXPECT_EQ(0, check.exit_code);
  EXPECT_EQ("", check.output);
  // The options behind -P switch off colour, overstriking and underlining, which would otherwise
  // break up the words searched for.
  const RunResult rendered = run_tool("/bin/sh", {"-c", "groff -man -Tascii -P-cbou " + page}, dir.path());
  // The newlines on both sides accept a heading only when it fills its line.
  for (const char* section :
       {"\nNAME\n", "\nSYNOPSIS\n", "\nDESCRIPTION\n", "\nOPTIONS\n", "\nEXIT STATUS\n", "\nFILES\n", "\nEXAMPLES\n",
        "\nSEE ALSO\n"})
    EXPECT_NE(std::string::npos, rendered.output.find(section)) << section;
  // Every option of the help texts is described.
  for (const char* option : {"--json", "--raw", "--strict", "--help", "--version"})
    EXPECT_NE(std::string::npos, rendered.output.find(option)) << option;
}

}  // namespace
}  // namespace dbk::testing
