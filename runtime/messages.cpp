#include "messages.h"

namespace dbk {
namespace {

// Console and error-file writes are not checked: a lost message changes
// nothing else. Text is gathered and goes out at the next flush; when the
// gathered bytes would overflow they go out first, and a text larger than
// the whole space is written as it is.
void write_to(RunContext& run, Handle handle, std::string_view text) {
  if (text.empty()) return;
  ConsoleGather& gather = run.platform.console_gather();
  if (gather.enabled) {
    if (gather.append(handle, as_bytes(text))) return;
    flush_console(run);
    if (gather.append(handle, as_bytes(text))) return;
  }
  (void)run.platform.write_file(handle, as_bytes(text));
}

}  // namespace

void write_console(RunContext& run, std::string_view text) { write_to(run, stdout_handle, text); }

void new_line_console(RunContext& run) { write_console(run, crlf); }

void write_message(RunContext& run, std::string_view text) {
  write_to(run, stdout_handle, text);
  if (run.error_handle != stdout_handle) write_to(run, run.error_handle, text);
}

void new_line(RunContext& run) { write_message(run, crlf); }

// The text and its line end go out together.
void message_line(RunContext& run, std::string_view text) {
  std::string line;
  line.reserve(text.size() + crlf.size());
  line.append(text).append(crlf);
  write_message(run, line);
}

void flush_console(RunContext& run) { run.platform.flush_gathered(); }

void format_number(std::uint32_t value, NumberSize size, std::span<char> field) {
  const std::size_t width = size == NumberSize::byte ? 3 : size == NumberSize::word ? 5 : 8;
  if (field.size() < width) return;
  if (size == NumberSize::byte) value &= 0xFF;
  if (size == NumberSize::word) value &= 0xFFFF;
  std::size_t at = width;
  do {
    field[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && at > 0);
  while (at > 0) field[--at] = ' ';
}

MessageTemplate::MessageTemplate(std::string_view text) : text_(text) {
  for (std::size_t at = text_.find("_____"); at != std::string::npos;
       at = text_.find("_____", at + 5))
    fields_.push_back(at);
}

void MessageTemplate::fill(std::size_t field, std::uint16_t value) {
  if (field >= fields_.size()) return;
  format_number(value, NumberSize::word, std::span<char>(text_).subspan(fields_[field], 5));
}

}  // namespace dbk
