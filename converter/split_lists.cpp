// Cutting the side lists (entries separated by lines of the data pattern,
// the line after a separator being the title) and the plain texts (cut only
// by size) into entries of one numbered file each.
#include <algorithm>

#include "compiled_size.h"
#include "converter.h"
#include "messages.h"
#include "object_records.h"
#include "text.h"
#include "text_lines.h"

namespace dbk {
namespace {

// Room that the size test keeps for the line about to be copied.
constexpr std::size_t line_reserve = 256;
// Lines are copied in pieces of this size, so any length passes the window.
constexpr std::size_t line_piece = 16384;
// More than a title line can use of 76 columns.
constexpr std::size_t title_lookahead = 80;

// The side list or plain text in hand: its menu title, the numbered file
// its entries go to and the entry being written.
struct ListFile {
  explicit ListFile(const std::string& name) : title(name) { generated.start(name); }

  std::string title;          // the menu title of every numbered file of the list
  GeneratedTitles generated;
  std::size_t short_size = 0;   // short lines of the current numbered file
  std::size_t short_count = 0;
  std::uint16_t entry_size = 0;
  std::size_t entry_compiled = 0;  // what the compiler will store of the entry
  bool entry_has_lines = false;
};

Status is_data_separator(ConverterContext& ctx, bool& separator) {
  const std::string_view pattern = ctx.setup.data_pattern_text();
  if (failed(ctx.input.ensure(pattern.size()))) return Status::failed;
  const ConstBytes bytes = ctx.input.view();
  separator = begins_with(bytes, pattern);
  return Status::ok;
}

// The compiler takes a short list of at most max_short_entries entries
// and max_block_size bytes: a file that would pass that goes on in the
// next numbered file, under the same menu title.
Status begin_list_entry(ConverterContext& ctx, ListFile& list) {
  if (list.short_count >= max_short_entries || list.short_size + short_list_margin >= ctx.setup.entry_limit) {
    if (failed(flush(ctx)) || failed(open_next_output(ctx))) return Status::failed;
    add_menu_item(ctx, list.title);
    list.short_size = 0;
    list.short_count = 0;
  }
  return Status::ok;
}

Status stage_short(ConverterContext& ctx, ListFile& list, const std::string& text) {
  if (failed(begin_list_entry(ctx, list))) return Status::failed;
  list.short_size += text.find('\r');
  ++list.short_count;
  list.entry_size = 0;
  add_count(list.entry_size, text.size());
  list.entry_compiled = compiled_block_header + compiled_size(text);
  list.entry_has_lines = false;
  return stage(ctx, text);
}

Status write_titled_short(ConverterContext& ctx, ListFile& list) {
  LineScan line;
  if (failed(scan_line(ctx.input, 0, title_lookahead, line))) return Status::failed;
  const ConstBytes bytes = ctx.input.view().first(line.content);
  return stage_short(ctx, list, titled_short(std::string(bytes.begin(), bytes.end())));
}

Status write_generated_short(ConverterContext& ctx, ListFile& list) {
  return stage_short(ctx, list, list.generated.generated_short());
}

// Copies the line at the cursor, with its line end, in its written form.
Status copy_current_line(ConverterContext& ctx, ListFile& list) {
  TextLineCopier copier;
  std::string written;
  for (;;) {
    LineScan line;
    if (failed(scan_line(ctx.input, 0, line_piece, line))) return Status::failed;
    const std::size_t count = line.content + line.end_length;
    written.clear();
    copier.feed(ctx.input.view().first(count), written);
    list.entry_compiled += compiled_size(written);
    list.entry_has_lines = true;
    if (failed(stage(ctx, written))) return Status::failed;
    ctx.input.consume(count);
    add_count(list.entry_size, count);
    if (line.complete) return Status::ok;
  }
}

// The compiled size of the line at the cursor in its written form, as far
// as its first measure_span bytes go: a fixed span, so that the result does
// not depend on how much of a long line the window holds.
constexpr std::size_t measure_span = 4096;
Status next_line_compiled(ConverterContext& ctx, const ListFile& list, std::size_t& size) {
  LineScan line;
  if (failed(scan_line(ctx.input, 0, measure_span, line))) return Status::failed;
  // No byte takes more than two once written and compiled: far from the
  // bound the bound itself will do.
  size = 2 * (line.content + line.end_length) + 1;
  if (list.entry_compiled + size <= compiled_entry_capacity) return Status::ok;
  TextLineCopier copier;
  std::string written;
  copier.feed(ctx.input.view().first(line.content + line.end_length), written);
  size = compiled_size(written);
  return Status::ok;
}

// Begins an untitled entry where none is open, starts a new one when the
// current one is full, and copies the line.
Status write_list_line(ConverterContext& ctx, ListFile& list) {
  if (list.entry_size == 0 && failed(write_generated_short(ctx, list))) return Status::failed;
  while (std::size_t{list.entry_size} + line_reserve >= ctx.setup.entry_limit) {
    list.generated.next_entry_number();
    if (failed(write_generated_short(ctx, list))) return Status::failed;
  }
  // Doubled carets and expanded tabs make the written text longer than the
  // input: a line that would take the entry past what the compiler takes
  // begins the next entry instead.
  std::size_t next = 0;
  if (list.entry_has_lines && failed(next_line_compiled(ctx, list, next))) return Status::failed;
  if (list.entry_has_lines && list.entry_compiled + next > compiled_entry_capacity) {
    list.generated.next_entry_number();
    if (failed(write_generated_short(ctx, list))) return Status::failed;
  }
  if (failed(make_room(ctx, std::size_t{list.entry_size} + line_reserve))) return Status::failed;
  return copy_current_line(ctx, list);
}

// At a separator line: passes it and begins the entry of the line after
// it. False in `more` when the file ends there.
Status begin_separated_entry(ConverterContext& ctx, ListFile& list, bool& more) {
  if (failed(skip_line(ctx.input)) || failed(ctx.input.ensure(1))) return Status::failed;
  more = !ctx.input.at_end();
  if (!more) return Status::ok;
  list.generated.next_entry_number();
  const Byte first = ctx.input.byte(0);
  list.entry_size = 0;
  if (first == tab || first >= 0x20) return write_titled_short(ctx, list);
  return Status::ok;
}

Status start_list_file(ConverterContext& ctx, const ListFile& list) {
  if (failed(open_input_file(ctx, list.title)) || failed(open_next_output(ctx))) return Status::failed;
  add_menu_item(ctx, list.title);
  return ctx.input.ensure(1);
}

// A file that gave no entry at all (an empty one, or a lone separator)
// still gets one untitled entry: an empty guide source makes no object
// file, and the menu item that names it could not be linked.
Status finish_list_file(ConverterContext& ctx, ListFile& list) {
  if (list.short_count == 0 && failed(write_generated_short(ctx, list))) return Status::failed;
  return finish_output(ctx);
}

Status convert_data_file(ConverterContext& ctx, const std::string& name) {
  ListFile list(name);
  if (failed(start_list_file(ctx, list))) return Status::failed;
  while (!ctx.input.at_end()) {
    bool separator = false;
    if (failed(is_data_separator(ctx, separator))) return Status::failed;
    if (separator) {
      bool more = false;
      if (failed(begin_separated_entry(ctx, list, more))) return Status::failed;
      if (!more) break;
    }
    // The line after a separator is copied, never tested as one.
    if (failed(write_list_line(ctx, list)) || failed(ctx.input.ensure(1))) return Status::failed;
  }
  return finish_list_file(ctx, list);
}

Status convert_plain_file(ConverterContext& ctx, const std::string& name) {
  ListFile list(name);
  if (failed(start_list_file(ctx, list))) return Status::failed;
  while (!ctx.input.at_end()) {
    if (failed(write_list_line(ctx, list)) || failed(ctx.input.ensure(1))) return Status::failed;
  }
  return finish_list_file(ctx, list);
}

using FileConverter = Status (*)(ConverterContext&, const std::string&);

Status convert_each(ConverterContext& ctx, const NameList& names, FileConverter convert) {
  for (const std::string& name : ctx.setup.names_of(names)) {
    if (failed(convert(ctx, name))) return Status::failed;
    flush_console(ctx.run);
  }
  return flush(ctx);
}

}  // namespace

Status convert_data_files(ConverterContext& ctx) {
  return convert_each(ctx, ctx.setup.data_files, convert_data_file);
}

Status convert_plain_files(ConverterContext& ctx) {
  return convert_each(ctx, ctx.setup.plain_files, convert_plain_file);
}

}  // namespace dbk
