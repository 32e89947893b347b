#include "tool_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dbk::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dbk-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, std::string_view content) const {
  const std::filesystem::path file = path_ / name;
  // Lets a name such as "a/b.txt" create its folder first.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A file that can't be opened reads as an empty string, just like an empty file; use exists() to
// tell them apart.
std::string TempDir::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

RunningTool start_tool(const std::string& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& working_directory) {
  int pipe_ends[2];
  // The default pid of -1 makes finish_tool return exit code -1 and no output.
  if (::pipe(pipe_ends) != 0) return {};
  return start_tool_on_pipe(program, arguments, working_directory, pipe_ends);
}

RunningTool start_tool_on_pipe(const std::string& program, const std::vector<std::string>& arguments,
                               const std::filesystem::path& working_directory, const int (&pipe_ends)[2]) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    // The directory changes before execv, so a relative program path is resolved against
    // working_directory. _exit skips the exit handlers and stdio buffers inherited from the test
    // process.
    if (::chdir(working_directory.c_str()) != 0) ::_exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    // execv needs a null-terminated array; its pointers borrow from program and arguments.
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  return {child, pipe_ends[0]};
}

RunResult finish_tool(RunningTool& tool) {
  RunResult result;
  if (tool.pid < 0) return result;
  char buffer[4096];
  for (;;) {
    // Drain before waiting: a child blocked on a full pipe would never exit. End of file arrives
    // only once every copy of the write end is closed, including the parent's.
    const ssize_t got = ::read(tool.output_fd, buffer, sizeof buffer);
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(tool.output_fd);
  int status = 0;
  ::waitpid(tool.pid, &status, 0);
  // A child killed by signal 9 gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // A second call then returns the default result instead of reading a closed descriptor.
  tool.pid = -1;
  return result;
}

RunResult run_tool(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& working_directory) {
  RunningTool tool = start_tool(program, arguments, working_directory);
  return finish_tool(tool);
}

std::string hex_dump(std::string_view bytes) {
  std::string out;
  char line[32];
  // Offsets are decimal: 18 bytes give a full line at 000000 and two bytes at 000016.
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    std::snprintf(line, sizeof line, "%06zu:", at);
    out += line;
    for (std::size_t i = at; i < at + 16 && i < bytes.size(); ++i) {
      // Without the cast, a negative char such as 0xFF would print as FFFFFFFF.
      std::snprintf(line, sizeof line, " %02X", static_cast<unsigned char>(bytes[i]));
      out += line;
    }
    out += '\n';
  }
  return out;
}

std::string tool_path(const std::string& name) {
  const char* directory = std::getenv("DBK_TOOL_DIR");
  return std::string(directory != nullptr ? directory : DBK_DEFAULT_TOOL_DIR) + "/" + name;
}

std::vector<std::string> in_directory(std::vector<std::string> arguments, const TempDir& dir) {
  // "@DIR@/x" becomes the directory path plus "/x"; a marker further inside an argument stays as
  // it is.
  for (std::string& argument : arguments)
    if (argument.starts_with("@DIR@")) argument = dir.path().string() + argument.substr(5);
  return arguments;
}

bool unnamed_files_work(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace dbk::testing
