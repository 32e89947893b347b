// Cutting the interrupt files into sections and interrupt entries, sorting
// the entries into the ranges of the setup, and writing long entries in
// portions with continuation headers.
#include <algorithm>

#include "compiled_size.h"
#include "converter.h"
#include "entry_text.h"
#include "headers.h"
#include "messages.h"
#include "text.h"
#include "text_lines.h"

namespace dbk {
namespace {

enum class EntryKind { none, sections, interrupts };

// Where the splitting of the interrupt files stands; it goes on from one
// file to the next.
struct InterruptSplit {
  std::size_t current_range = 0;  // a place in range_table, possibly past its end
  EntryKind current_kind = EntryKind::none;
  std::uint16_t short_list_size = 0;  // of the numbered file in hand
};

enum class SeparatorKind { skipped, section, interrupt };

SeparatorKind classify(std::string_view separator, const Setup& setup) {
  const char filler = static_cast<char>(setup.filler());
  const bool title_filler = char_at(separator, setup.title_position) == filler;
  if (char_at(separator, setup.mark_position) == '!')
    return title_filler ? SeparatorKind::skipped : SeparatorKind::section;
  if (char_at(separator, setup.number_position) != filler) return SeparatorKind::interrupt;
  return title_filler ? SeparatorKind::skipped : SeparatorKind::section;
}

unsigned interrupt_number(std::string_view separator, const Setup& setup) {
  const std::string digits{char_at(separator, setup.number_position),
                           char_at(separator, setup.number_position + 1)};
  return read_hex(digits, 0, 2);
}

// Moves to the next separator line or to the end of the file.
Status skip_to_separator(ConverterContext& ctx) {
  for (;;) {
    bool separator = false;
    if (failed(is_separator_at(ctx.input, ctx.setup, 0, separator))) return Status::failed;
    if (separator || ctx.input.at_end()) return Status::ok;
    if (failed(skip_line(ctx.input))) return Status::failed;
  }
}

// The next `count` bytes of text in their written form, in `ctx.written`.
const std::string& written_text(ConverterContext& ctx, std::size_t count) {
  count = std::min(count, ctx.input.available());
  escape_interrupt_text(ctx.input.view().first(count), ctx.written);
  return ctx.written;
}

// Stages the text that written_text gave and passes its `count` bytes.
Status stage_written(ConverterContext& ctx, std::size_t count) {
  if (failed(stage(ctx, ctx.written))) return Status::failed;
  ctx.input.consume(count);
  return Status::ok;
}

// Writes the header and the text up to the next separator: whole when both
// fit the entry limit, else in portions of at most that many written bytes
// of text, each ended at a line end where one lies within the budget.
// Neither the whole entry nor a portion may pass what the compiler takes.
// Every portion begins a line of the written text.
Status write_interrupt_entry(ConverterContext& ctx, const EntryHeader& header) {
  const std::size_t limit = ctx.setup.entry_limit;
  TextScan scan;
  if (header.text.size() <= limit) {
    std::size_t room = 0;
    if (failed(scan_written(ctx.input, ctx.setup, limit - header.text.size(), scan, room))) return Status::failed;
    // Within the cheap bound the header needs no measuring either, and an
    // entry that is too long needs none at all.
    const auto whole_compiles = [&] {
      return compiled_block_header + 2 * (header.text.size() + scan.length) <= compiled_entry_capacity ||
             compiles(ctx.input.view(), compiled_block_header + compiled_size(header.text), scan.length);
    };
    if (scan.ends_text && scan.length <= room && whole_compiles()) {
      const std::string& text = written_text(ctx, scan.length);
      if (failed(make_room(ctx, header.text.size() + text.size())) || failed(stage(ctx, header.text)))
        return Status::failed;
      return stage_written(ctx, scan.length);
    }
  }
  const std::string continuation = build_continuation_header(header.text);
  const std::size_t header_size = compiled_block_header + compiled_size(header.text);
  // Every portion is one entry: a header before it, a continuation after it.
  const std::size_t overhead =
      std::max(header_size, compiled_block_header + compiled_size(continuation)) + compiled_size(continuation);
  if (failed(make_room(ctx, limit + header.text.size())) || failed(stage(ctx, header.text)))
    return Status::failed;
  for (;;) {
    std::size_t portion = 0;
    bool rest_fits = false;
    if (failed(choose_portion(ctx.input, ctx.setup, overhead, scan, portion, rest_fits))) return Status::failed;
    const std::string& text = written_text(ctx, portion);
    if (failed(make_room(ctx, text.size() + continuation.size())) || failed(stage_written(ctx, portion)))
      return Status::failed;
    if (rest_fits || (scan.ends_text && portion == scan.length)) return Status::ok;
    if (failed(stage(ctx, continuation))) return Status::failed;
  }
}

Status begin_kind(ConverterContext& ctx, InterruptSplit& split, EntryKind kind) {
  if (split.current_kind == kind) return Status::ok;
  split.current_kind = kind;
  if (failed(flush(ctx))) return Status::failed;
  return open_next_output(ctx);
}

Status start_range_file(ConverterContext& ctx, InterruptSplit& split) {
  if (failed(flush(ctx)) || failed(open_next_output(ctx))) return Status::failed;
  add_index_item(ctx, split.current_range);
  split.short_list_size = 0;
  return Status::ok;
}

enum class RangeVerdict { write, skip, stop_file };

// Moves the current range forward to the entry's number where it lies
// beyond; ranges are never gone back to.
Status place_in_range(ConverterContext& ctx, InterruptSplit& split, unsigned number, RangeVerdict& verdict) {
  const std::vector<InterruptRange>& table = ctx.setup.range_table;
  if (split.current_range >= table.size()) {
    verdict = RangeVerdict::stop_file;
    return Status::ok;
  }
  if (number > table[split.current_range].high) {
    while (split.current_range < table.size() && table[split.current_range].high < number)
      ++split.current_range;
    if (split.current_range >= table.size()) {
      verdict = RangeVerdict::stop_file;
      return Status::ok;
    }
    if (failed(start_range_file(ctx, split))) return Status::failed;
  }
  verdict = number < table[split.current_range].low ? RangeVerdict::skip : RangeVerdict::write;
  return Status::ok;
}

Status convert_section(ConverterContext& ctx, InterruptSplit& split, std::string_view separator) {
  if (failed(begin_kind(ctx, split, EntryKind::sections))) return Status::failed;
  const EntryHeader header = build_section_header(separator, ctx.setup);
  add_count(split.short_list_size, header.short_length);
  return write_interrupt_entry(ctx, header);
}

Status convert_interrupt(ConverterContext& ctx, InterruptSplit& split, std::string_view separator,
                         bool& stop_file) {
  if (failed(begin_kind(ctx, split, EntryKind::interrupts))) return Status::failed;
  RangeVerdict verdict = RangeVerdict::write;
  if (failed(place_in_range(ctx, split, interrupt_number(separator, ctx.setup), verdict)))
    return Status::failed;
  stop_file = verdict == RangeVerdict::stop_file;
  if (verdict != RangeVerdict::write) return verdict == RangeVerdict::skip ? skip_to_separator(ctx) : Status::ok;
  while (split.short_list_size + short_list_margin > ctx.setup.entry_limit) {
    if (failed(start_range_file(ctx, split))) return Status::failed;
  }
  // An entry without text (the next separator follows at once) gets an
  // empty first line; the separator stays for the next entry.
  std::string first_line;
  bool separator_next = false, had_end = false;
  if (failed(is_separator_at(ctx.input, ctx.setup, 0, separator_next))) return Status::failed;
  if (!separator_next && failed(read_line(ctx.input, first_line, had_end))) return Status::failed;
  const EntryHeader header = build_interrupt_header(separator, first_line, ctx.setup);
  add_count(split.short_list_size, header.short_length);
  return write_interrupt_entry(ctx, header);
}

Status convert_interrupt_file(ConverterContext& ctx, InterruptSplit& split, const std::string& name) {
  if (failed(open_input_file(ctx, name))) return Status::failed;
  // The text before the first separator is never converted.
  if (failed(skip_to_separator(ctx))) return Status::failed;
  std::string separator;
  while (!ctx.input.at_end()) {
    bool had_end = false;
    if (failed(read_line(ctx.input, separator, had_end))) return Status::failed;
    // A separator with nothing behind it closes the file.
    if (!had_end || ctx.input.at_end()) return Status::ok;
    Status status = Status::ok;
    bool stop_file = false;
    switch (classify(separator, ctx.setup)) {
      case SeparatorKind::skipped: status = skip_to_separator(ctx); break;
      case SeparatorKind::section: status = convert_section(ctx, split, separator); break;
      case SeparatorKind::interrupt: status = convert_interrupt(ctx, split, separator, stop_file); break;
    }
    if (failed(status)) return Status::failed;
    if (stop_file) return Status::ok;
  }
  return Status::ok;
}

}  // namespace

Status convert_interrupt_files(ConverterContext& ctx) {
  InterruptSplit split;
  for (const std::string& name : ctx.setup.names_of(ctx.setup.interrupt_files)) {
    if (failed(convert_interrupt_file(ctx, split, name))) return Status::failed;
    flush_console(ctx.run);
  }
  return flush(ctx);
}

}  // namespace dbk
