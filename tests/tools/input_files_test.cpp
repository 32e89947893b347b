// The real tools on inputs that are there but cannot be read as files: a
// FIFO is refused at once, as a missing file is, and a file that exists
// but cannot be opened (here: no descriptor left) says "Error on input."
// Every row shows the output, the exit code and every file left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace dbk::testing {
namespace {

constexpr const char* fifo = "(fifo)";
constexpr const char* incomplete = "(incomplete database)";

const std::string linker_banner = "\r\nDBKL \xFE Norton Guide database linker \xFE v1.0 September 1994\r\n";
const std::string ilcv_banner =
    "\r\nILCV v1.0 \xFE Convert Zovo Vadoz's interrupt list\r\n           to Norton Guide source format\r\n";
const std::string one_menu = "!menu: M\r\n  A  a.ngo\r\n";
const std::string two_items = "!menu: M\r\n  A  a.ngo\r\n  B  b.ngo\r\n";
const std::string pass_1 = "  Pass #1 - parsing linkfile\r\n";
const std::string pass_2 = "  Pass #2 - building guide.ng\r\n";

// Every file in the directory with its bytes; a FIFO as `fifo`, a database
// that is not marked complete as `incomplete`.
std::map<std::string, std::string> files_in(const TempDir& dir) {
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (entry.is_fifo()) {
      found[name] = fifo;
      continue;
    }
    found[name] = dir.read(name);
    if (name.ends_with(".ng") && !found[name].starts_with("NG")) found[name] = incomplete;
  }
  return found;
}

// The tool with descriptors below `descriptors` only, when that is not 0;
// those above the standard three that the test itself holds are closed.
RunResult run_limited(const std::string& tool, const std::vector<std::string>& arguments, const TempDir& dir,
                      int descriptors) {
  if (descriptors == 0) return run_tool(tool_path(tool), arguments, dir.path());
  std::vector<std::string> shell{"-c",
                                 "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n " +
                                     std::to_string(descriptors) + "; exec \"$0\" \"$@\"",
                                 tool_path(tool)};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  return run_tool("/bin/sh", shell, dir.path());
}

struct InputCase {
  const char* name;
  const char* tool;
  std::map<std::string, std::string> files;  // `fifo` makes a FIFO
  std::vector<std::string> arguments;
  std::string output;  // behind the banner
  int exit_code;
  std::map<std::string, std::string> made;  // files there afterwards besides the inputs
  int descriptors = 0;
};

TEST(InputFiles, AFifoIsRefusedAsMissingAndAFileThatCannotBeOpenedIsAnInputError) {
  TempDir compiled;
  compiled.write("a.txt", "!short: A\r\nText\r\n");
  ASSERT_EQ(0, run_tool(tool_path("dbkc"), {"a.txt"}, compiled.path()).exit_code);
  const std::string a_ngo = compiled.read("a.ngo");
  const std::string error_file_banner = linker_banner;

  const InputCase cases[] = {
      {"a FIFO as the link file", "dbkl", {{"guide.lnk", fifo}}, {"guide.lnk"},
       pass_1 + "File not found: guide.lnk\r\n", 3, {}},
      {"a FIFO as a menu item's object file", "dbkl", {{"guide.lnk", two_items}, {"a.ngo", a_ngo}, {"b.ngo", fifo}},
       {"guide.lnk"}, pass_1 + pass_2 + "     a.ngo\r\nFile not found: b.ngo\r\n", 3, {}},
      {"a FIFO as the converter's setup file", "ilcv", {{"ilcv.ini", fifo}}, {},
       "Cannot open setup file ilcv.ini\r\n", 4, {}},
      {"a link file that cannot be opened", "dbkl", {{"guide.lnk", one_menu}, {"a.ngo", a_ngo}},
       {"/E", "err.txt", "guide.lnk"}, pass_1 + "Error on input.guide.lnk\r\n", 3,
       {{"err.txt", error_file_banner + pass_1 + "Error on input.guide.lnk\r\n"}}, 4},
      {"an object file that cannot be opened", "dbkl", {{"guide.lnk", one_menu}, {"a.ngo", a_ngo}}, {"guide.lnk"},
       pass_1 + pass_2 + "Error on input.a.ngo\r\n", 3, {}, 4},
      {"a missing link file", "dbkl", {}, {"guide.lnk"}, pass_1 + "File not found: guide.lnk\r\n", 3, {}},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A sanitized tool needs descriptors of its own to start.
    if (c.descriptors != 0 && sanitized_build) continue;
    TempDir dir;
    for (const auto& [name, content] : c.files) {
      if (content == fifo)
        ASSERT_EQ(0, ::mkfifo((dir / name).c_str(), 0600));
      else
        dir.write(name, content);
    }
    const RunResult result = run_limited(c.tool, c.arguments, dir, c.descriptors);
    const std::string banner = std::string(c.tool) == "ilcv" ? ilcv_banner : linker_banner;
    EXPECT_EQ(banner + c.output, result.output);
    EXPECT_EQ(c.exit_code, result.exit_code);
    std::map<std::string, std::string> expected = c.files;
    for (const auto& [name, content] : c.made) expected[name] = content;
    EXPECT_EQ(expected, files_in(dir));
  }
}

}  // namespace
}  // namespace dbk::testing
