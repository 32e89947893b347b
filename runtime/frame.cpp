#include "frame.h"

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

}  // namespace

std::optional<int> start_up(RunContext& run, Program& program,
                            std::span<const std::string> arguments) {
  const ProgramTexts& texts = program.texts();
  write_console(run, console_banner(run, texts.banner));
  // The system version test has no counterpart here: it passes.
  run.error_file_name.clear();
  run.argument_area.clear();

  CommandTail tail(make_command_tail(arguments));
  if (failed(program.parse_command_line(run, tail))) return stop_with(run, texts.usage, exit_usage);
  if (run.help_requested) {
    std::string joined(texts.usage);
    joined += ' ';
    joined += texts.help;
    return stop_with(run, joined, exit_success);
  }
  if (auto stop = program.check_names(run)) return stop_with(run, stop->text, stop->exit_code);

  if (!run.error_file_name.empty()) {
    std::optional<Handle> handle = run.platform.create_file(run.error_file_name);
    if (!handle) return stop_with(run, "Couldn't open error file.", exit_failure);
    run.error_handle = *handle;
    const std::string_view banner = texts.banner;
    (void)run.platform.write_file(
        run.error_handle, ConstBytes(reinterpret_cast<const Byte*>(banner.data()), banner.size()));
  }
  run.platform.set_break_echo(run.error_handle);
  run.platform.install_break_handler();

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

int program_entry(Platform& platform, Program& program, std::span<const std::string> arguments) {
  RunContext run(platform, program.work_area_size());
  if (std::optional<int> stop = start_up(run, program, arguments)) return *stop;
  const Status result = program.run_program(run);
  // What the program gathered and did not flush itself goes out before the end.
  flush_console(run);
  return exit_code_of(run, program, result);
}

std::vector<std::string> arguments_of(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace dbk
