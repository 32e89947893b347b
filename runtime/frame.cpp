#include "frame.h"

#include "messages.h"

namespace dbk {
namespace {

// On a UTF-8 terminal the banner's FEh (a small filled square in code page
// 437) is shown as U+25A0; redirected output keeps the byte.
std::string console_banner(RunContext& ctx, std::string_view banner) {
  if (!ctx.platform.console_is_utf8_terminal()) return std::string(banner);
  std::string shown;
  for (char c : banner) {
    if (static_cast<Byte>(c) == 0xFE)
      shown += "\xE2\x96\xA0";
    else
      shown += c;
  }
  return shown;
}

int stop_with(RunContext& ctx, std::string_view text, int code) {
  write_console(ctx, text);
  new_line_console(ctx);
  return code;
}

}  // namespace

std::optional<int> start_up(RunContext& ctx, Program& program,
                            std::span<const std::string> arguments) {
  const ProgramTexts& texts = program.texts();
  write_console(ctx, console_banner(ctx, texts.banner));
  // The system version test has no counterpart here: it passes.
  ctx.error_file_name.clear();
  ctx.argument_area.clear();

  CommandTail tail(make_command_tail(arguments));
  if (failed(program.parse_command_line(ctx, tail))) return stop_with(ctx, texts.usage, exit_usage);
  if (ctx.help_requested) {
    std::string joined(texts.usage);
    joined += ' ';
    joined += texts.help;
    return stop_with(ctx, joined, exit_success);
  }
  if (auto stop = program.check_names(ctx)) return stop_with(ctx, stop->text, stop->exit_code);

  if (!ctx.error_file_name.empty()) {
    std::optional<Handle> handle = ctx.platform.create_file(ctx.error_file_name);
    if (!handle) return stop_with(ctx, "Couldn't open error file.", exit_failure);
    ctx.error_handle = *handle;
    const std::string_view banner = texts.banner;
    (void)ctx.platform.write_file(
        ctx.error_handle, ConstBytes(reinterpret_cast<const Byte*>(banner.data()), banner.size()));
  }
  ctx.platform.set_break_echo(ctx.error_handle);
  ctx.platform.install_break_handler();

  if (auto stop = program.load_setup(ctx)) return stop_with(ctx, stop->text, stop->exit_code);
  return std::nullopt;
}

int exit_code_of(const RunContext& ctx, const Program& program, Status result) {
  if (failed(result)) return exit_failure;
  if (!program.counts_problems()) return exit_success;
  if (ctx.total_errors != 0) return exit_failure;
  if (ctx.total_warnings != 0) return exit_warnings;
  return exit_success;
}

int program_entry(Platform& platform, Program& program, std::span<const std::string> arguments) {
  RunContext ctx(platform, program.work_area_size());
  if (std::optional<int> stop = start_up(ctx, program, arguments)) return *stop;
  const Status result = program.run_program(ctx);
  return exit_code_of(ctx, program, result);
}

std::vector<std::string> arguments_of(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace dbk
