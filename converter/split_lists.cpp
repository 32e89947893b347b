// Cutting the side lists (entries separated by lines of the data pattern,
// the line after a separator being the title) and the plain texts (cut only
// by size) into entries of one numbered file each.
#include <algorithm>
#include <optional>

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
  // The short-list block of the current numbered file, as the compiler counts it.
  std::size_t short_block = compiled_short_list_header;
  std::size_t short_count = 0;
  std::uint16_t entry_size = 0;
  std::size_t entry_compiled = 0;  // what the compiler will store of the entry
  bool entry_has_lines = false;
  std::string short_text;  // room for the titled entries' short lines, made once
};

Status is_data_separator(ConverterContext& ctx, bool& separator) {
  const std::string_view pattern = ctx.setup.data_pattern_text();
  if (failed(ctx.input.ensure(pattern.size()))) return Status::failed;
  const ConstBytes bytes = ctx.input.view();
  separator = begins_with(bytes, pattern);
  return Status::ok;
}

// The compiler takes a short list of at most max_short_entries entries
// and max_block_size bytes: an entry whose short line would pass that goes
// on in the next numbered file, under the same menu title. A list that
// stays within both is one file.
Status begin_list_entry(ConverterContext& ctx, ListFile& list, std::size_t short_entry_size) {
  if (list.short_count >= max_short_entries || list.short_block + short_entry_size > max_block_size) {
    if (failed(flush(ctx)) || failed(open_next_output(ctx))) return Status::failed;
    add_menu_item(ctx, list.title);
    list.short_block = compiled_short_list_header;
    list.short_count = 0;
  }
  list.short_block += short_entry_size;
  ++list.short_count;
  return Status::ok;
}

// `text` begins with "!short:" and its line; `titled` where titled_short
// made it, whose compiled size follows from that of its short text.
Status stage_short(ConverterContext& ctx, ListFile& list, const std::string& text, bool titled) {
  constexpr std::string_view keyword = "!short:";
  const std::string_view line = std::string_view(text).substr(0, text.find('\r'));
  const std::size_t short_compiled = compiled_size(line.substr(keyword.size()));
  const std::size_t short_entry_size = compiled_short_entry_size_for(short_compiled);
  if (failed(begin_list_entry(ctx, list, short_entry_size))) return Status::failed;
  list.entry_size = 0;
  add_count(list.entry_size, text.size());
  list.entry_compiled = compiled_block_header + (titled ? titled_short_compiled(short_compiled) : compiled_size(text));
  list.entry_has_lines = false;
  if (ctx.indexing) {
    ctx.links->short_line(line.substr(keyword.size()), short_entry_size);
    ctx.links->list_entry(line.substr(keyword.size()));
  }
  return stage(ctx, text);
}

Status write_titled_short(ConverterContext& ctx, ListFile& list) {
  LineScan line;
  if (failed(scan_line(ctx.input, 0, title_lookahead, line))) return Status::failed;
  list.short_text.clear();
  append_titled_short(list.short_text, as_text(ctx.input.view().first(line.content)));
  return stage_short(ctx, list, list.short_text, true);
}

Status write_generated_short(ConverterContext& ctx, ListFile& list) {
  return stage_short(ctx, list, list.generated.generated_short(), false);
}

// Bytes of the entry limit that the entry in hand has left for text.
std::size_t entry_room(const ConverterContext& ctx, const ListFile& list) {
  return ctx.setup.entry_limit > list.entry_size ? ctx.setup.entry_limit - list.entry_size : 0;
}

// Of the first `count` bytes at the cursor, as many as the entry in hand
// takes compiled once written with `copier`: all of them far from the
// bound, else the most that fit, found by halving.
std::size_t bytes_that_compile(ConstBytes text, const TextLineCopier& copier, std::size_t compiled_room,
                               std::size_t count) {
  if (2 * count + 1 <= compiled_room) return count;
  const auto fits = [&](std::size_t length) {
    TextLineCopier trial = copier;
    std::string written;
    trial.feed(text.first(length), written);
    return compiled_size(written) <= compiled_room;
  };
  if (fits(count)) return count;
  std::size_t low = 1, high = count - 1, best = 0;
  while (low <= high) {
    const std::size_t middle = low + (high - low) / 2;
    if (fits(middle)) {
      best = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return best;
}

// Whether the cursor stands at a line end; the window holds a byte ahead.
bool at_line_end(const ConverterContext& ctx) {
  return ctx.input.available() != 0 && (ctx.input.byte(0) == carriage_return || ctx.input.byte(0) == line_feed);
}

// Ends the entry in the middle of a line: the rest of the line begins the
// next untitled entry, as a line of its own.
Status cut_line(ConverterContext& ctx, ListFile& list, TextLineCopier& copier) {
  if (failed(stage(ctx, std::string_view("\r\n")))) return Status::failed;
  list.generated.next_entry_number();
  if (failed(write_generated_short(ctx, list))) return Status::failed;
  copier = TextLineCopier{};
  return make_room(ctx, std::size_t{list.entry_size} + line_reserve);
}

// Copies the line at the cursor, with its line end, in its written form.
// A line longer than the entry limit leaves is cut where the limit ends,
// or sooner where the compiler would refuse more, and goes on in the next
// entry: every entry compiles, however long the line.
Status copy_current_line(ConverterContext& ctx, ListFile& list) {
  TextLineCopier copier;
  std::string written;
  for (;;) {
    std::size_t limit = std::min(line_piece, entry_room(ctx, list));
    // The window reads as far ahead as for a whole piece, whatever the room.
    if (failed(ctx.input.ensure(line_piece + 1))) return Status::failed;
    // A line end goes with the text that it ends.
    if (limit == 0 && at_line_end(ctx)) limit = 1;
    LineScan line;
    if (failed(scan_line(ctx.input, 0, limit, line))) return Status::failed;
    const std::size_t whole = line.content + line.end_length;
    const std::size_t compiled_room =
        compiled_entry_capacity > list.entry_compiled ? compiled_entry_capacity - list.entry_compiled : 0;
    std::size_t count = bytes_that_compile(ctx.input.view(), copier, compiled_room, whole);
    // An entry that holds nothing of the line yet takes a byte in any case.
    if (count == 0 && !list.entry_has_lines) count = std::min<std::size_t>(whole, 1);
    if (count != 0) {
      written.clear();
      copier.feed(ctx.input.view().first(count), written);
      if (ctx.links != nullptr && !ctx.indexing) ctx.links->entry_text(ctx.input.view().first(count));
      list.entry_compiled += compiled_size(written);
      list.entry_has_lines = true;
      if (failed(stage(ctx, written))) return Status::failed;
      ctx.input.consume(count);
      add_count(list.entry_size, count);
    }
    if (line.complete && count == whole) return Status::ok;
    // The next piece of a long line goes on in the same entry while both
    // limits leave room for it.
    if (count == whole && (entry_room(ctx, list) != 0 || at_line_end(ctx))) continue;
    if (failed(ctx.input.ensure(1))) return Status::failed;
    if (ctx.input.at_end()) return Status::ok;
    if (failed(cut_line(ctx, list, copier))) return Status::failed;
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
  // So does a line that does not end within the entry limit: it is cut
  // only where it would not fit a new entry either.
  LineScan line;
  if (list.entry_has_lines && failed(scan_line(ctx.input, 0, entry_room(ctx, list), line))) return Status::failed;
  if (list.entry_has_lines && (list.entry_compiled + next > compiled_entry_capacity || !line.complete)) {
    list.generated.next_entry_number();
    if (failed(write_generated_short(ctx, list))) return Status::failed;
  }
  if (failed(make_room(ctx, std::size_t{list.entry_size} + line_reserve))) return Status::failed;
  return copy_current_line(ctx, list);
}

// An entry of a side list ends (at a separator or at the end of the
// file, not where it is cut for size): its "SeeAlso:" lines become one
// line of links behind its last line, within what both limits leave.
Status end_list_entry(ConverterContext& ctx, const ListFile& list) {
  if (ctx.links == nullptr || ctx.indexing) return Status::ok;
  std::string_view line;
  if (ctx.links->has_references() && list.entry_has_lines)
    line = ctx.links->see_also_line(entry_room(ctx, list), compiled_entry_capacity > list.entry_compiled
                                                               ? compiled_entry_capacity - list.entry_compiled
                                                               : 0);
  ctx.links->begin_entry(nullptr);
  if (line.empty()) return Status::ok;
  if (failed(make_room(ctx, line.size()))) return Status::failed;
  return stage(ctx, line);
}

// At a separator line: passes it and begins the entry of the line after
// it. False in `more` when the file ends there.
Status begin_separated_entry(ConverterContext& ctx, ListFile& list, bool& more) {
  if (failed(end_list_entry(ctx, list))) return Status::failed;
  if (failed(skip_line(ctx.input)) || failed(ctx.input.ensure(1))) return Status::failed;
  more = !ctx.input.at_end();
  if (!more) return Status::ok;
  list.generated.next_entry_number();
  const Byte first = ctx.input.byte(0);
  list.entry_size = 0;
  if (first == tab || first >= 0x20) return write_titled_short(ctx, list);
  return Status::ok;
}

// Where the first separator line after the title line begins in `text`,
// within `limit` bytes. The title line is copied, never tested as a
// separator. It is not empty (an entry with a title was begun), and no
// line end begins the pattern: a search from its second byte finds no
// start of a line in it.
std::optional<std::size_t> separator_line_within(std::string_view text, std::string_view pattern, std::size_t limit) {
  for (std::size_t at = text.find(pattern, 1); at != std::string_view::npos && at <= limit;
       at = text.find(pattern, at + 1))
    if (text[at - 1] == '\r' || text[at - 1] == '\n') return at;
  return std::nullopt;
}

// The index run passes a titled entry over whole where its lines are
// copied whole for certain, as they are in most side lists: where the
// entry, from its title line to the next separator line, is so short
// that neither the entry limit nor what the compiler takes (no byte takes
// more than two once written and compiled, a line end one) can cut it.
// Any other entry goes the writing run's way, line by line.
Status index_whole_list_entry(ConverterContext& ctx, ListFile& list, bool& passed) {
  passed = false;
  const std::string_view pattern = ctx.setup.data_pattern_text();
  if (list.entry_size == 0 || pattern.empty() || pattern.front() == '\r' || pattern.front() == '\n')
    return Status::ok;
  const std::size_t limit = ctx.setup.entry_limit;
  // The window as it stands is searched first, and filled further only
  // where the next separator is not in it: the first one there is the
  // first in any longer view too.
  std::optional<std::size_t> end = separator_line_within(as_text(ctx.input.view()), pattern, limit);
  if (!end) {
    if (failed(ctx.input.ensure(limit + pattern.size()))) return Status::failed;
    end = separator_line_within(as_text(ctx.input.view()), pattern, limit);
    if (!end && ctx.input.exhausted()) end = ctx.input.available();
  }
  if (!end || list.entry_size + *end + line_reserve >= limit ||
      list.entry_compiled + 3 * *end > compiled_entry_capacity)
    return Status::ok;
  ctx.input.consume(*end);
  add_count(list.entry_size, *end);
  // An upper bound: nothing reads it before the next entry begins.
  list.entry_compiled += 3 * *end;
  list.entry_has_lines = *end != 0;
  passed = true;
  return Status::ok;
}

Status start_list_file(ConverterContext& ctx, const ListFile& list) {
  if (failed(open_input_file(ctx, list.title)) || failed(open_next_output(ctx))) return Status::failed;
  add_menu_item(ctx, list.title);
  if (ctx.links != nullptr && !ctx.indexing) ctx.links->begin_entry(nullptr);
  return ctx.input.ensure(1);
}

// A file that gave no entry at all (an empty one, or a lone separator)
// still gets one untitled entry: an empty guide source makes no object
// file, and the menu item that names it could not be linked.
Status finish_list_file(ConverterContext& ctx, ListFile& list) {
  if (failed(end_list_entry(ctx, list))) return Status::failed;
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
      bool passed = false;
      if (ctx.indexing && failed(index_whole_list_entry(ctx, list, passed))) return Status::failed;
      if (passed) continue;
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
