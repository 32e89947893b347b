#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tool_runner.h"

namespace dbk::testing {
namespace {

// True once the process catches SIGINT and sleeps: its break handler is in
// place and it waits on the FIFO. Messages may still be gathered, unwritten,
// so the files show nothing to wait for.
bool waits_with_break_handler(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  bool catches = false, sleeps = false;
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    std::string key, value;
    fields >> key >> value;
    if (key == "State:") sleeps = value == "S";
    if (key == "SigCgt:") catches = (std::stoull(value, nullptr, 16) >> (SIGINT - 1)) & 1;
  }
  return catches && sleeps;
}

struct BreakCase {
  const char* tool;
  std::vector<std::string> arguments;
  const char* fifo;        // the file the tool blocks on
  std::string output;      // standard output, whole
  std::string error_file;  // "" when the run has none
};

const std::string dbkl_banner =
    "\r\nDBKL \xFE Norton Guide database linker \xFE v1.0 September 1994\r\n";
const std::string ilcv_banner =
    "\r\nILCV v1.0 \xFE Convert Zovo Vadoz's interrupt list\r\n           to Norton Guide source format\r\n";

// A tool waits on a FIFO nobody writes to; Ctrl-C then ends it with exit
// code 6 and the break message (no line end) behind everything the run had
// said so far, on standard output and in the error file.
TEST(BreakSignal, CtrlCShowsEverythingSaidBeforeTheBreakMessage) {
  const std::string pass = "  Pass #1 - parsing linkfile\r\n";
  const std::string broke = "* Break pressed *";
  const BreakCase cases[] = {
      {"dbkl", {"/E", "err.txt", "guide.lnk"}, "guide.lnk", dbkl_banner + pass + broke,
       dbkl_banner + pass + broke},
      {"dbkl", {"guide.lnk"}, "guide.lnk", dbkl_banner + pass + broke, ""},
      {"ilcv", {}, "ilcv.ini", ilcv_banner + broke, ""},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + ::testing::PrintToString(c.arguments));
    TempDir dir;
    ASSERT_EQ(0, ::mkfifo((dir / c.fifo).c_str(), 0600));
    RunningTool tool = start_tool(tool_path(c.tool), c.arguments, dir.path());
    ASSERT_GT(tool.pid, 0);
    for (int i = 0; i < 500 && !waits_with_break_handler(tool.pid); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(0, ::kill(tool.pid, SIGINT));
    const RunResult result = finish_tool(tool);

    EXPECT_EQ(6, result.exit_code);
    EXPECT_EQ(c.output, result.output);
    if (!c.error_file.empty()) {
      EXPECT_EQ(c.error_file, dir.read("err.txt"));
    }
  }
}

}  // namespace
}  // namespace dbk::testing
