// Cutting the side lists (entries separated by lines of the data pattern,
// the line after a separator being the title) and the plain texts (cut only
// by size) into entries of one numbered file each.
#include <algorithm>

#include "compiled_size.h"
#include "converter.h"
#include "text.h"

namespace dbk::ilcv {
namespace {

// Room that the size test keeps for the line about to be copied.
constexpr std::size_t line_reserve = 256;
// Lines are copied in pieces of this size, so any length passes the window.
constexpr std::size_t line_piece = 16384;
// More than a title line can use of 76 columns.
constexpr std::size_t title_lookahead = 80;

Status is_data_separator(ConverterState& state, bool& separator) {
  const std::string_view pattern = state.setup.data_pattern_text();
  if (failed(state.input.ensure(pattern.size()))) return Status::failed;
  const ConstBytes bytes = state.input.view();
  separator = begins_with(bytes, pattern);
  return Status::ok;
}

// The compiler takes a short list of at most 1,000 entries and 17,000
// bytes: a file that would pass that goes on in the next numbered file,
// under the same menu title.
Status begin_list_entry(ConverterState& state) {
  if (state.list_short_count >= short_entry_capacity ||
      state.list_short_size + short_list_margin >= state.setup.entry_limit) {
    if (failed(flush(state)) || failed(open_next_output(state))) return Status::failed;
    add_menu_item(state, state.list_title);
    state.list_short_size = 0;
    state.list_short_count = 0;
  }
  return Status::ok;
}

Status stage_short(ConverterState& state, const std::string& text) {
  if (failed(begin_list_entry(state))) return Status::failed;
  state.list_short_size += text.find('\r');
  ++state.list_short_count;
  state.entry_size = 0;
  add_saturating(state.entry_size, text.size());
  state.entry_compiled = compiled_block_header + compiled_size(text);
  state.entry_has_lines = false;
  return stage(state, text);
}

Status write_titled_short(ConverterState& state) {
  LineScan line;
  if (failed(scan_line(state.input, 0, title_lookahead, line))) return Status::failed;
  const ConstBytes bytes = state.input.view().first(line.content);
  return stage_short(state, titled_short(std::string(bytes.begin(), bytes.end())));
}

Status write_generated_short(ConverterState& state) {
  return stage_short(state, state.generated.generated_short());
}

// Copies the line at the cursor, with its line end, in its written form.
Status copy_current_line(ConverterState& state) {
  TextLineCopier copier;
  std::string written;
  for (;;) {
    LineScan line;
    if (failed(scan_line(state.input, 0, line_piece, line))) return Status::failed;
    const std::size_t count = line.content + line.end_length;
    written.clear();
    copier.feed(state.input.view().first(count), written);
    state.entry_compiled += compiled_size(written);
    state.entry_has_lines = true;
    if (failed(stage(state, written))) return Status::failed;
    state.input.consume(count);
    add_saturating(state.entry_size, count);
    if (line.complete) return Status::ok;
  }
}

// The compiled size of the line at the cursor in its written form, as far
// as its first measure_span bytes go: a fixed span, so that the result does
// not depend on how much of a long line the window holds.
constexpr std::size_t measure_span = 4096;
Status next_line_compiled(ConverterState& state, std::size_t& size) {
  LineScan line;
  if (failed(scan_line(state.input, 0, measure_span, line))) return Status::failed;
  // No byte takes more than two once written and compiled: far from the
  // bound the bound itself will do.
  size = 2 * (line.content + line.end_length) + 1;
  if (state.entry_compiled + size <= compiled_entry_capacity) return Status::ok;
  TextLineCopier copier;
  std::string written;
  copier.feed(state.input.view().first(line.content + line.end_length), written);
  size = compiled_size(written);
  return Status::ok;
}

// Begins an untitled entry where none is open, starts a new one when the
// current one is full, and copies the line.
Status write_list_line(ConverterState& state) {
  if (state.entry_size == 0 && failed(write_generated_short(state))) return Status::failed;
  while (std::size_t{state.entry_size} + line_reserve >= state.setup.entry_limit) {
    state.generated.next_entry_number();
    if (failed(write_generated_short(state))) return Status::failed;
  }
  // Doubled carets and expanded tabs make the written text longer than the
  // input: a line that would take the entry past what the compiler takes
  // begins the next entry instead.
  std::size_t next = 0;
  if (state.entry_has_lines && failed(next_line_compiled(state, next))) return Status::failed;
  if (state.entry_has_lines && state.entry_compiled + next > compiled_entry_capacity) {
    state.generated.next_entry_number();
    if (failed(write_generated_short(state))) return Status::failed;
  }
  if (failed(make_room(state, std::size_t{state.entry_size} + line_reserve))) return Status::failed;
  return copy_current_line(state);
}

// At a separator line: passes it and begins the entry of the line after
// it. False in `more` when the file ends there.
Status begin_separated_entry(ConverterState& state, bool& more) {
  if (failed(skip_line(state.input)) || failed(state.input.ensure(1))) return Status::failed;
  more = !state.input.at_end();
  if (!more) return Status::ok;
  state.generated.next_entry_number();
  const Byte first = state.input.byte(0);
  state.entry_size = 0;
  if (first == tab || first >= 0x20) return write_titled_short(state);
  return Status::ok;
}

Status start_list_file(ConverterState& state, const std::string& name) {
  if (failed(open_input_file(state, name)) || failed(open_next_output(state))) return Status::failed;
  state.list_title = name;
  add_menu_item(state, name);
  state.generated.start(name);
  state.entry_size = 0;
  state.list_short_size = 0;
  state.list_short_count = 0;
  return state.input.ensure(1);
}

// A file that gave no entry at all (an empty one, or a lone separator)
// still gets one untitled entry: an empty guide source makes no object
// file, and the menu item that names it could not be linked.
Status finish_list_file(ConverterState& state) {
  if (state.list_short_count == 0 && failed(write_generated_short(state))) return Status::failed;
  return flush(state);
}

}  // namespace

Status convert_data_file(ConverterState& state, const std::string& name) {
  if (failed(start_list_file(state, name))) return Status::failed;
  while (!state.input.at_end()) {
    bool separator = false;
    if (failed(is_data_separator(state, separator))) return Status::failed;
    if (separator) {
      bool more = false;
      if (failed(begin_separated_entry(state, more))) return Status::failed;
      if (!more) break;
    }
    // The line after a separator is copied, never tested as one.
    if (failed(write_list_line(state)) || failed(state.input.ensure(1))) return Status::failed;
  }
  return finish_list_file(state);
}

Status convert_plain_file(ConverterState& state, const std::string& name) {
  if (failed(start_list_file(state, name))) return Status::failed;
  while (!state.input.at_end()) {
    if (failed(write_list_line(state)) || failed(state.input.ensure(1))) return Status::failed;
  }
  return finish_list_file(state);
}

}  // namespace dbk::ilcv
