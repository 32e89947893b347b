#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tool_runner.h"

namespace dbk::testing {
namespace {

// True once the process catches SIGINT and sleeps: its break handler is in
// place and it waits to write its standard output.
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

// A tool whose standard output is a pipe already full: its first write
// waits until the test reads. (No input can hold a tool: a FIFO given as
// an input is refused without waiting.)
struct HeldTool {
  RunningTool tool;
  std::size_t filler = 0;  // bytes in the pipe before the tool's own
};

HeldTool start_with_full_output(const std::string& program, const std::vector<std::string>& arguments,
                                const std::filesystem::path& working_directory) {
  HeldTool held;
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return held;
  ::fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
  const char dot = '.';
  while (::write(pipe_ends[1], &dot, 1) == 1) ++held.filler;
  ::fcntl(pipe_ends[1], F_SETFL, 0);
  held.tool = start_tool_on_pipe(program, arguments, working_directory, pipe_ends);
  return held;
}

struct BreakCase {
  const char* tool;
  std::vector<std::string> arguments;
  bool with_error_file;
};

// The text said before the break: a part of what the whole run says, from
// its start to the end of a line.
void expect_said_before_break(const std::string& whole, const std::string& shown) {
  const std::string broke = "* Break pressed *";
  ASSERT_TRUE(shown.ends_with(broke)) << shown;
  const std::string before = shown.substr(0, shown.size() - broke.size());
  EXPECT_TRUE(whole.starts_with(before)) << before;
  EXPECT_TRUE(before.ends_with("\r\n")) << before;
}

// A tool held while it writes its console output; Ctrl-C then ends it with
// exit code 6 and the break message (no line end) behind everything the
// run had said so far, on standard output and in the error file, as a run
// that was not broken would have said it.
TEST(BreakSignal, CtrlCShowsEverythingSaidBeforeTheBreakMessage) {
  const BreakCase cases[] = {
      {"dbkl", {"/E", "err.txt", "guide.lnk"}, true},
      {"dbkl", {"guide.lnk"}, false},
      {"dbkc", {"/E", "err.txt", "missing.txt", "a.txt"}, true},
      {"ilcv", {}, false},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + ::testing::PrintToString(c.arguments));
    TempDir whole_run;
    TempDir dir;
    for (const TempDir* place : {&whole_run, &dir}) {
      place->write("a.txt", "!short: A\r\nText\r\n");
      place->write("guide.lnk", "!menu: M\r\n  A  a.ngo\r\n");
    }
    const RunResult whole = run_tool(tool_path(c.tool), c.arguments, whole_run.path());

    HeldTool held = start_with_full_output(tool_path(c.tool), c.arguments, dir.path());
    ASSERT_GT(held.tool.pid, 0);
    for (int i = 0; i < 500 && !waits_with_break_handler(held.tool.pid); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(0, ::kill(held.tool.pid, SIGINT));
    const RunResult result = finish_tool(held.tool);

    EXPECT_EQ(6, result.exit_code);
    ASSERT_GE(result.output.size(), held.filler);
    expect_said_before_break(whole.output, result.output.substr(held.filler));
    if (c.with_error_file) expect_said_before_break(whole_run.read("err.txt"), dir.read("err.txt"));
  }
}

}  // namespace
}  // namespace dbk::testing
