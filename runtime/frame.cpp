#include "frame.h"

#include <algorithm>
#include <array>
#include <new>

#include "messages.h"

namespace dbk {
namespace {

// On a UTF-8 terminal the banner's FEh (a small filled square in code page
// 437) is shown as U+25A0; redirected output keeps the byte.
std::string console_banner(RunContext& run, std::string_view banner) {
  if (!run.platform.console_is_utf8_terminal()) return std::string(banner);
  std::string shown;
  for (char c : banner) {
    if (static_cast<Byte>(c) == 0xFE)
      shown += "\xE2\x96\xA0";
    else
      shown += c;
  }
  return shown;
}

// Every stop shows what was gathered, then its own line.
int stop_with(RunContext& run, std::string_view text, int code) {
  write_console(run, text);
  new_line_console(run);
  flush_console(run);
  return code;
}

// --- Command line: --version, usage, the error file ---

// "--version" anywhere before "--" asks for the banner alone.
bool version_requested(std::span<const std::string> arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") return false;
    if (argument == "--version") return true;
  }
  return false;
}

// A name that begins with '/' is read as switches. When such an argument
// names a file that is there, and the program takes file names, the user
// most likely meant the name: the usage line tells how to give it. A
// folder is no such name ("/", "/tmp"): no program takes one.
bool slash_switch_names_a_file(RunContext& run, const Program& program, const CommandTail& tail) {
  if (!program.takes_file_names()) return false;
  constexpr std::uint8_t folder_attribute = 0x10;
  for (const std::string& argument : tail.slash_switch_arguments()) {
    const std::optional<std::uint8_t> attributes = run.platform.get_attributes(argument);
    if (attributes && (*attributes & folder_attribute) == 0) return true;
  }
  return false;
}

std::string usage_text(RunContext& run, const Program& program, const CommandTail& tail) {
  std::string text(program.texts().usage);
  if (slash_switch_names_a_file(run, program, tail)) text += "\r\nUse -- before names that begin with '/'.";
  return text;
}

// The first bytes of the tool set's banners: a file that begins with one
// is an earlier error file of ours. Each program gives the frame its own
// banner; this list is the frame's, as the error file of dbkc may replace
// a log of dbkl and the other way round.
bool begins_with_a_banner(std::string_view start) {
  for (std::string_view banner : {"\r\nDBKC ", "\r\nDBKL ", "\r\nILCV "})
    if (start.starts_with(banner)) return true;
  return false;
}

// The error file is a log: it may replace nothing but an empty file or an
// earlier log, and never one of the run's own files.
bool error_file_may_be_written(RunContext& run, Program& program) {
  const std::optional<NameIdentity> target = run.platform.identify_name(run.error_file_name);
  if (!target) return false;
  if (target->kind == NameIdentity::Kind::regular && target->size != 0) {
    const std::optional<Handle> handle = run.platform.open_read(run.error_file_name);
    if (!handle) return false;
    std::array<Byte, 8> start{};
    const std::optional<std::size_t> got = run.platform.read_file(*handle, start);
    run.platform.close_file(*handle);
    if (!got) return false;
    if (!begins_with_a_banner(as_text(ConstBytes(start).first(std::min(*got, start.size())))))
      return false;
  }
  for (const std::string& name : program.files_of_run(run)) {
    const std::optional<NameIdentity> file = run.platform.identify_name(name);
    if (file && file->same_file(*target)) return false;
  }
  return true;
}

// Creates the error file and writes the banner into it; false when it is
// refused or cannot be made, before anything was written.
bool open_error_file(RunContext& run, Program& program) {
  if (!error_file_may_be_written(run, program)) return false;
  std::optional<Handle> handle = run.platform.create_file(run.error_file_name);
  if (!handle) return false;
  run.error_handle = *handle;
  const std::string_view banner = program.texts().banner;
  (void)run.platform.write_file(run.error_handle, as_bytes(banner));
  return true;
}

}  // namespace

std::optional<int> start_up(RunContext& run, Program& program,
                            std::span<const std::string> arguments) {
  const ProgramTexts& texts = program.texts();
  write_console(run, console_banner(run, texts.banner));
  // Any system the tools are built for will do: there is no version to test.
  run.error_file_name.clear();
  run.argument_area.clear();

  if (version_requested(arguments)) {
    flush_console(run);
    return exit_success;
  }
  CommandTail tail(arguments);
  if (failed(program.parse_command_line(run, tail)) || slash_switch_names_a_file(run, program, tail))
    return stop_with(run, usage_text(run, program, tail), exit_usage);
  if (run.help_requested) {
    std::string joined(texts.usage);
    joined += ' ';
    joined += texts.help;
    return stop_with(run, joined, exit_success);
  }
  if (auto stop = program.check_names(run)) return stop_with(run, stop->text, stop->exit_code);

  if (!run.error_file_name.empty() && !open_error_file(run, program))
    return stop_with(run, "Couldn't open error file.", exit_failure);
  run.platform.set_break_echo(run.error_handle);

  if (auto stop = program.load_setup(run)) return stop_with(run, stop->text, stop->exit_code);
  return std::nullopt;
}

int exit_code_of(const RunContext& run, const Program& program, Status result) {
  if (failed(result)) return exit_failure;
  if (!program.counts_problems()) return exit_success;
  if (run.total_errors != 0) return exit_failure;
  if (run.total_warnings != 0) return exit_warnings;
  return exit_success;
}

namespace {

int run_whole(RunContext& run, Program& program, std::span<const std::string> arguments) {
  if (std::optional<int> stop = start_up(run, program, arguments)) return *stop;
  const Status result = program.run_program(run);
  // What the program gathered and did not flush itself goes out before the end.
  flush_console(run);
  return exit_code_of(run, program, result);
}

constexpr std::string_view not_enough_memory = "Error: Not enough memory.";

// The run ends as a failed one: no output takes its name. Nothing here
// allocates; the program's own state is gone with the unwinding.
int out_of_memory(RunContext& run) {
  run.platform.discard_outputs();
  write_message(run, not_enough_memory);
  new_line(run);
  flush_console(run);
  return exit_failure;
}

}  // namespace

int program_entry(Platform& platform, Program& program, std::span<const std::string> arguments) {
  // Before any file is opened: no file takes a standard handle, and no
  // signal finds the run without its handler.
  platform.open_standard_streams();
  platform.install_break_handler();
  // Allocation failure is the one exception a program meets; it is caught
  // here alone.
  try {
    RunContext run(platform, program.work_area_size());
    try {
      return run_whole(run, program, arguments);
    } catch (const std::bad_alloc&) {
      return out_of_memory(run);
    }
  } catch (const std::bad_alloc&) {
    // Not even the work areas: nothing is open but the standard handles.
    platform.discard_outputs();
    (void)platform.write_file(stdout_handle, as_bytes(not_enough_memory));
    (void)platform.write_file(stdout_handle, as_bytes(crlf));
    return exit_failure;
  }
}

std::vector<std::string> arguments_of(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace dbk
