#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "tool_runner.h"

namespace dbk::testing {
namespace {

// dbkl waits on a link file that is a FIFO nobody writes to; Ctrl-C then
// ends it with the break message (no line end) on standard output and in
// the error file, and exit code 6.
TEST(BreakSignal, CtrlCWhileWaitingEndsWithBreakPressed) {
  TempDir dir;
  ASSERT_EQ(0, ::mkfifo((dir / "guide.lnk").c_str(), 0600));
  RunningTool tool = start_tool(tool_path("dbkl"), {"/E", "err.txt", "guide.lnk"}, dir.path());
  ASSERT_GT(tool.pid, 0);
  // Wait until the linker has started its pass: the error file holds the banner.
  for (int i = 0; i < 200 && dir.read("err.txt").find("Pass #1") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(0, ::kill(tool.pid, SIGINT));
  const RunResult result = finish_tool(tool);

  EXPECT_EQ(6, result.exit_code);
  const std::string banner = "\r\nDBKL \xFE Norton Guide database linker \xFE v1.0 September 1994\r\n";
  const std::string pass = "  Pass #1 - parsing linkfile\r\n";
  EXPECT_EQ(banner + pass + "* Break pressed *", result.output);
  EXPECT_EQ(banner + pass + "* Break pressed *", dir.read("err.txt"));
}

}  // namespace
}  // namespace dbk::testing
