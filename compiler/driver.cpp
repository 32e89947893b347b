// The compiler's share of the frame: its texts, its command line, the loop
// over the sources and the steps that compile one found source.
#include <algorithm>

#include "compiler.h"
#include "messages.h"
#include "text.h"

namespace dbk {
namespace {

const ProgramTexts compiler_texts{
    "\r\nDBKC \xFE Norton Guide database compiler \xFE v1.0 September 1994\r\n",
    "Usage: DBKC [/?][/D][/Efile][/Wnn][/S] source [source...]",
    "\r\n"
    "  /?  This message. More in DBKMAKE.NG.\r\n"
    "  /D  Output object files to current directory\r\n"
    "      (default = source's dir).\r\n"
    "  /E  Specifies file to echo error and warning\r\n"
    "      messages to (default = std. output).\r\n"
    "  /W  Warn if entry length > nn kilobytes (nn 4 - 17).\r\n"
    "  /S  No statistics.\r\n"
    "  Source is ascii text file to be compiled (* ? ok).\r\n"
    "  Output (object file) will be source.NGO.\r\n"
    "\r\n"};

bool is_digit(Byte c) { return c >= '0' && c <= '9'; }

// /Wnn: one digit when a blank or the end follows it, else two.
Status parse_warn_limit(CommandTail& tail, CompilerSettings& settings) {
  if (tail.skip_blanks()) return Status::failed;
  const Byte first = tail.take();
  if (!is_digit(first)) return Status::failed;
  unsigned kilobytes = first - '0';
  if (is_blank(tail.peek()) == CharClass::other) {
    const Byte second = tail.take();
    if (!is_digit(second)) return Status::failed;
    kilobytes = kilobytes * 10 + (second - '0');
  }
  const unsigned limit = kilobytes * 1024;
  if (limit >= 4096 && limit <= 17000) settings.warn_limit = static_cast<std::uint16_t>(limit);
  return Status::ok;
}

void parse_error_file(RunContext& ctx, CommandTail& tail) {
  // A second /E is passed over: what follows its letter is read as an item.
  if (!ctx.error_file_name.empty()) return;
  if (tail.skip_blanks()) return;
  ctx.error_file_name = tail.read_name();
}

std::size_t file_name_start(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

bool has_object_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot + 1);
  return extension == "ngo" || extension == "ng";
}

std::string object_name_of(const CompilerContext& ctx) {
  std::string name;
  if (ctx.settings.output_beside_source) name = ctx.source_path.substr(0, ctx.name_part);
  const std::string_view file = std::string_view(ctx.source_path).substr(ctx.name_part);
  name += file.substr(0, file.find('.'));
  name += ".ngo";
  return name;
}

void print_statistics(CompilerContext& ctx) {
  const SourceCounters& counters = ctx.counters;
  MessageTemplate list("  List entries: _____, long entries: _____, source lines: _____");
  list.fill(0, counters.short_count);
  list.fill(1, counters.long_count);
  list.fill(2, counters.line_number);
  message_line(ctx.run, list.text());
  MessageTemplate xref("  Xref:  !file: _____, ext. seealso: _____, int. seealso: _____");
  xref.fill(0, counters.file_ref_count);
  xref.fill(1, counters.ext_seealso_count);
  xref.fill(2, counters.int_seealso_count);
  message_line(ctx.run, xref.text());
}

enum class SourceOutcome { next, stop_run };

// Passes 2 and 3 on a created object file; a failure leaves it incomplete.
Status write_object_file(CompilerContext& ctx) {
  ctx.output_position = first_block_position;
  // Pass 2 writes every block; pass 3 only what needs the whole file.
  Status result = writing_pass(ctx);
  if (succeeded(result)) result = xref_pass(ctx);
  ctx.run.platform.close_file(*ctx.output_handle);
  ctx.output_handle.reset();
  if (ctx.settings.show_statistics) print_statistics(ctx);
  return result;
}

// Pass 1, then the object file when the source has no errors.
SourceOutcome compile_open_source(CompilerContext& ctx) {
  if (failed(reading_pass(ctx)) || ctx.counters.source_errors != 0) return SourceOutcome::next;
  if (!ctx.whole_source_in_window && !ctx.run.platform.seek_start(ctx.window.input_handle, 0)) {
    message_line(ctx.run, "Error: Seek failed.");
    return SourceOutcome::stop_run;
  }
  // An object file left incomplete by a failed write (or never created) is
  // an error of this source even where no message counted one.
  Status written = create_object_file(ctx);
  if (succeeded(written)) written = write_object_file(ctx);
  if (failed(written) && ctx.counters.source_errors == 0) count_error(ctx);
  return SourceOutcome::next;
}

SourceOutcome compile_source(CompilerContext& ctx) {
  ctx.source_path.resize(ctx.name_part);
  for (char c : ctx.find_record.file_name) ctx.source_path += to_lower(c);
  if (has_object_extension(std::string_view(ctx.source_path).substr(ctx.name_part))) {
    message_line(ctx.run, "Source file cannot have '.ngo' or '.ng' extension.");
    return SourceOutcome::stop_run;
  }
  ctx.object_name = object_name_of(ctx);

  std::optional<Handle> input = ctx.run.platform.open_read(ctx.source_path);
  if (!input) {
    write_message(ctx.run, "Error on input.");
    message_line(ctx.run, ctx.source_path);
    return SourceOutcome::stop_run;
  }
  ctx.window = InputWindow{};
  ctx.window.reset(*input, ctx.find_record.file_size);
  const SourceOutcome outcome = compile_open_source(ctx);

  ctx.run.platform.close_file(*input);
  add_count(ctx.run.total_errors, ctx.counters.source_errors);
  add_count(ctx.run.total_warnings, ctx.counters.source_warnings);
  if (outcome == SourceOutcome::next) {
    new_line(ctx.run);
    new_line(ctx.run);
  }
  return outcome;
}

}  // namespace

const ProgramTexts& CompilerProgram::texts() const { return compiler_texts; }

Status CompilerProgram::parse_command_line(RunContext& ctx, CommandTail& tail) {
  settings_ = CompilerSettings{};
  for (;;) {
    const CommandTail::Item item = tail.next_item();
    if (item.kind == CommandTail::ItemKind::end)
      return ctx.argument_area.empty() ? Status::failed : Status::ok;
    if (item.kind == CommandTail::ItemKind::name) {
      ctx.argument_area.push_back(tail.read_name());
      continue;
    }
    switch (to_lower(item.letter)) {
      case '?':
        ctx.help_requested = true;
        return Status::ok;
      case 'd':
        settings_.output_beside_source = !settings_.output_beside_source;
        break;
      case 's':
        settings_.show_statistics = !settings_.show_statistics;
        break;
      case 'e':
        parse_error_file(ctx, tail);
        break;
      case 'w':
        if (failed(parse_warn_limit(tail, settings_))) return Status::failed;
        break;
      default:
        return Status::failed;
    }
  }
}

Status CompilerProgram::run_program(RunContext& run) {
  CompilerContext ctx(run, settings_);
  for (const std::string& name : run.argument_area) {
    ctx.source_path = name;
    ctx.name_part = file_name_start(name);
    if (failed(run.platform.find_first(ctx.source_path, ctx.find_record))) {
      write_message(run, "File not found: ");
      message_line(run, ctx.source_path);
      continue;
    }
    do {
      if (compile_source(ctx) == SourceOutcome::stop_run) return Status::failed;
    } while (succeeded(run.platform.find_next(ctx.find_record)));
  }
  return Status::ok;
}

}  // namespace dbk
