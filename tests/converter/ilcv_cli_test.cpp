// ilcv as a user runs it: the real binary in a temporary directory.
#include <gtest/gtest.h>

#include "tool_runner.h"

namespace dbk {
namespace {

using dbk::testing::run_tool;
using dbk::testing::TempDir;
using dbk::testing::tool_path;

// The blank behind \xFE also ends the hex escape; a letter such as C directly behind it would be
// read as another digit. The tests below expect this banner ahead of everything else, errors
// included.
const std::string banner =
    "\r\nILCV v1.0 \xFE Convert Zovo Vadoz's interrupt list\r\n           to Norton Guide source format\r\n";
const std::string usage = "Usage: ILCV [/?]";
// The help goes on from the usage text on the same line, while a wrong argument prints the usage
// with just a CR LF.
const std::string help = usage +
                         " \r\n  /?  This text. More in ILCV.DOC.\r\n  Setup file ilcv.ini must be in\r\n"
                         "  current directory.\r\n\r\n\r\n";

// The first argument decides: "/?" wins over what follows it, and "/X" ends with code 5 although
// "/?" comes next. Leading blanks are skipped, and text attached to "/?" does no harm.
TEST(IlcvCommandLine, OnlyTheHelpSwitch) {
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    std::string after_banner;
  } cases[] = {
      {{}, 0, ""},
      {{"/?"}, 0, help},
      {{"  /?"}, 0, help},
      {{"/?", "anything"}, 0, help},
      {{"/?anything"}, 0, help},
      {{"-?"}, 0, help},
      {{"--help"}, 0, help},
      {{"/x"}, 5, usage + "\r\n"},
      {{"/X", "/?"}, 5, usage + "\r\n"},
      {{"?"}, 5, usage + "\r\n"},
      {{"name"}, 5, usage + "\r\n"},
  };
  TempDir dir;
  // The case without arguments needs a setup file that parses. This one lists no files, so the run
  // succeeds with nothing behind the banner, not even "Ok.".
  dir.write("ilcv.ini", "; nothing to do\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto result = run_tool(tool_path("ilcv"), c.arguments, dir.path());
    EXPECT_EQ(c.exit_code, result.exit_code);
    EXPECT_EQ(banner + c.after_banner, result.output);
  }
}

// Setup errors end with code 4. 1FFF is one below the lowest sz, 2000h, and a name of 900
// characters exceeds the 831 bytes of the name area.
TEST(IlcvSetupFile, MissingWrongOrTooLong) {
  const struct {
    const char* title;
    std::optional<std::string> setup;
    int exit_code;
    std::string after_banner;
  } cases[] = {
      {"no setup file", std::nullopt, 4, "Cannot open setup file ilcv.ini\r\n"},
      {"sz out of bounds", "sz=1FFF\r\n", 4, "Error in .ini file.\r\n"},
      {"names over the name area", "if=" + std::string(900, 'n') + "\r\n", 4, "Error in .ini file.\r\n"},
      // Only the first 17,000 bytes are read: the bad line behind them is not.
      {"bad line past 17,000 bytes", std::string(17000, ';') + "\r\nsz=0000\r\n", 0, ""},
      {"comments only", "; a comment\r\n zz=x\r\n", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    // An empty optional leaves the directory without a setup file, which differs from an empty
    // one.
    if (c.setup) dir.write("ilcv.ini", *c.setup);
    const auto result = run_tool(tool_path("ilcv"), {}, dir.path());
    EXPECT_EQ(c.exit_code, result.exit_code);
    EXPECT_EQ(banner + c.after_banner, result.output);
  }
}

TEST(IlcvRun, ProgressLinesOkAndFilesFoundCaseBlind) {
  TempDir dir;
  // The setup has LF line ends, an sd without its backslash and names in another case than on the
  // disk. Names are lowercased when parsed, so the progress lines show "inter.lst" for Inter.lst.
  dir.write("ilcv.ini", "sd=LIST\nod=out\\\nif=INTER.LST\ndf=side.lst\n");
  dir.write("List/Inter.lst", "--------!---TITLE----------------------------\r\nsome text\r\n");
  dir.write("List/SIDE.LST", "plain\r\n");
  std::filesystem::create_directory(dir / "out");
  const auto result = run_tool(tool_path("ilcv"), {}, dir.path());
  EXPECT_EQ(0, result.exit_code);
  EXPECT_EQ(banner + "inter.lst\r\nside.lst\r\n  Ok.\r\n", result.output);
  EXPECT_EQ("!short: Title\r\n\r\n^bTitle\r\n\r\nsome text\r\n", dir.read("out/rb001.asc"));
  EXPECT_EQ("!short: side 001\r\n\r\n^bside 001\r\n\r\nplain\r\n", dir.read("out/rb002.asc"));
  EXPECT_TRUE(dir.exists("out/rb000.asc"));
  EXPECT_TRUE(dir.exists("out/zovo.lcf"));
}

// The first file is converted before the second is looked for, so its progress line is already
// out. The link file is made last, and a run that stops here has none.
TEST(IlcvRun, MissingInputFileEndsWithExitCode3) {
  TempDir dir;
  dir.write("ilcv.ini", "if=a.lst\r\nif=none.lst\r\n");
  dir.write("a.lst", "text\r\n");
  const auto result = run_tool(tool_path("ilcv"), {}, dir.path());
  EXPECT_EQ(3, result.exit_code);
  EXPECT_EQ(banner + "a.lst\r\nCannot open file: \r\nnone.lst\r\n", result.output);
  EXPECT_FALSE(dir.exists("zovo.lcf"));
}

}  // namespace
}  // namespace dbk
