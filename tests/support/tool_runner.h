// Helpers for tests that run the real programs: a temporary directory, a
// run with captured standard output and exit code, hex dumps of bytes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace dbk::testing {

// Whether the tools were built with AddressSanitizer, which needs more
// descriptors and address space than some tests leave a run.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized_build = true;
#else
constexpr bool sanitized_build = false;
#endif

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void write(const std::string& name, std::string_view content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int exit_code = -1;
  std::string output;  // standard output, bytes as written
};

// Runs a program with the arguments in the working directory; standard
// output is captured, standard input is empty.
RunResult run_tool(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& working_directory);

// A program started in the background, for tests that signal it.
struct RunningTool {
  int pid = -1;
  int output_fd = -1;
};
// Starts the program with its standard output on the write end of `pipe_ends`,
// which is closed here; the read end is handed back with the process.
RunningTool start_tool_on_pipe(const std::string& program, const std::vector<std::string>& arguments,
                               const std::filesystem::path& working_directory, const int (&pipe_ends)[2]);
RunningTool start_tool(const std::string& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& working_directory);
// Collects the output until the program ends, and its exit code (128 + the
// signal number when a signal ended it).
RunResult finish_tool(RunningTool& tool);

// Offset and 16 bytes a line, so that a difference shows where it is.
std::string hex_dump(std::string_view bytes);

// The path of a built program: in the folder CTest names, or else in the
// bin folder of the build that made the tests.
std::string tool_path(const std::string& name);

// Arguments as given, each "@DIR@" at the start of one standing for the
// directory's path.
std::vector<std::string> in_directory(std::vector<std::string> arguments, const TempDir& dir);

// Whether the system makes files without a name in the directory
// (O_TMPFILE), as the programs do for a new output; where it does not, a
// new output too is written under a temporary name.
bool unnamed_files_work(const std::filesystem::path& directory);

}  // namespace dbk::testing
