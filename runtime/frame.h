// The frame that every program runs in: banner, command line, usage and
// help, error file, break handler, the program's own work, exit code.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_tail.h"
#include "run_context.h"
#include "status.h"

namespace dbk {

enum ExitCode : int {
  exit_success = 0,
  exit_warnings = 2,
  exit_failure = 3,
  exit_setup_failure = 4,
  exit_usage = 5,
  exit_break = 6,
};

struct ProgramTexts {
  std::string_view banner;  // begins and ends with CR LF; holds FEh bytes
  std::string_view usage;   // the usage line, without line end
  std::string_view help;    // begins with CR LF, every line ended by CR LF
};

struct StartupStop {
  std::string_view text;
  int exit_code = exit_failure;
};

class Program {
 public:
  virtual ~Program() = default;
  virtual const ProgramTexts& texts() const = 0;
  // The size of the input window and of the staging area, each.
  virtual std::size_t work_area_size() const = 0;
  // Whether the exit code follows the error and warning counters.
  virtual bool counts_problems() const { return true; }
  // Whether the command line names files (dbkc's sources, dbkl's link
  // file): only then does the usage line tell how to give a name that
  // begins with '/'.
  virtual bool takes_file_names() const { return false; }
  virtual Status parse_command_line(RunContext& run, CommandTail& tail) = 0;
  // After /? has been handled, before the error file: the linker's name test.
  virtual std::optional<StartupStop> check_names(RunContext&) { return std::nullopt; }
  // The files this run reads or writes, named as the command line gives
  // them, outputs not there yet included: the error file must be none of
  // them. Asked after check_names, before the error file is opened.
  virtual std::vector<std::string> files_of_run(RunContext&) { return {}; }
  // After the break handler is installed: the converter's setup file.
  virtual std::optional<StartupStop> load_setup(RunContext&) { return std::nullopt; }
  virtual Status run_program(RunContext& run) = 0;
};

// Runs a whole program and returns its exit code; main only returns it.
int program_entry(Platform& platform, Program& program, std::span<const std::string> arguments);

// Runs start_up on an existing context; nothing when the run may go on.
std::optional<int> start_up(RunContext& run, Program& program, std::span<const std::string> arguments);

// The exit code of a run whose main work ended with `result`.
int exit_code_of(const RunContext& run, const Program& program, Status result);

// Convenience for main(): the arguments after the program name.
std::vector<std::string> arguments_of(int argc, char** argv);

}  // namespace dbk
