// Cutting the interrupt files into sections and interrupt entries, sorting
// the entries into the ranges of the setup, and writing long entries in
// portions with continuation headers.
#include <algorithm>
#include <optional>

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
  std::string first_line;  // of the entry in hand, kept from entry to entry
  std::string short_line;  // the index run's short line of it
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

// The next `count` bytes of text in their written form, in `ctx.written`;
// the index pass writes nothing and leaves it empty.
const std::string& written_text(ConverterContext& ctx, std::size_t count) {
  count = std::min(count, ctx.input.available());
  if (ctx.indexing)
    ctx.written.clear();
  else
    escape_interrupt_text(ctx.input.view().first(count), ctx.written);
  return ctx.written;
}

// The entry's text on its way: the index reads it for the list's tables,
// the writing pass for its "SeeAlso:" lines.
void note_text(ConverterContext& ctx, std::size_t count) {
  if (ctx.links == nullptr) return;
  const ConstBytes text = ctx.input.view().first(std::min(count, ctx.input.available()));
  if (ctx.indexing)
    ctx.links->index_text(text);
  else
    ctx.links->entry_text(text);
}

// Stages the text that written_text gave and passes its `count` bytes.
Status stage_written(ConverterContext& ctx, std::size_t count) {
  if (failed(stage(ctx, ctx.written))) return Status::failed;
  note_text(ctx, count);
  ctx.input.consume(count);
  return Status::ok;
}

// The text of a "!short:" line in a header, behind the colon.
std::string_view short_text_of(std::string_view header) {
  constexpr std::string_view keyword = "!short:";
  const std::size_t at = header.find(keyword);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + keyword.size();
  return header.substr(start, std::min(header.find('\r', start), header.size()) - start);
}

// Where a separator line begins in `text` (at a line start, within
// `limit` bytes), if the text holds one with a whole pattern's worth of
// bytes from its start.
std::optional<std::size_t> separator_within(std::string_view text, const Setup& setup, std::size_t limit) {
  const std::size_t need = std::max({setup.interrupt_pattern_length, setup.mark_position, std::size_t{1}});
  const std::string_view start(setup.interrupt_pattern.data(), std::max<std::size_t>(setup.mark_position, 1));
  for (std::size_t at = text.find(start); at != std::string_view::npos && at <= limit; at = text.find(start, at + 1)) {
    if (at != 0 && text[at - 1] != carriage_return && text[at - 1] != line_feed) continue;
    if (text.size() - at < need) break;  // too near the end of the text to be one
    return at;
  }
  return std::nullopt;
}

// Where the entry text at the cursor ends, when it ends within `limit`
// bytes: at the first line start that holds a separator line, or at the
// end of the file. It is the end that scan_text finds, found by a search
// for the separator's start instead of line by line, so that the index
// pass costs little beside the writing pass. The window is searched as it
// stands first and filled further only where the end is not in it: the
// first separator there is the first in any longer view too, and the
// window is refilled only near its end, where little is left to carry.
Status find_text_end(InputStream& input, const Setup& setup, std::size_t limit, std::optional<std::size_t>& end) {
  end = separator_within(as_text(input.view()), setup, limit);
  if (end) return Status::ok;
  if (failed(input.ensure(limit + pattern_capacity + 2))) return Status::failed;
  const std::string_view text = as_text(input.view());
  end = separator_within(text, setup, limit);
  if (!end && input.exhausted() && text.size() <= limit) end = text.size();
  return Status::ok;
}

// The index pass passes an entry over whole where it is written whole for
// certain: no byte of text takes more than two once written and compiled.
// Any other entry goes the writing pass's way, to be cut the same.
Status index_whole_entry(ConverterContext& ctx, std::size_t header_size, bool& whole) {
  whole = false;
  std::optional<std::size_t> end;
  if (failed(find_text_end(ctx.input, ctx.setup, ctx.setup.entry_limit, end))) return Status::failed;
  if (!end || header_size + 2 * *end > ctx.setup.entry_limit ||
      compiled_block_header + 2 * (header_size + *end) > compiled_entry_capacity)
    return Status::ok;
  note_text(ctx, *end);
  ctx.input.consume(*end);
  whole = true;
  return Status::ok;
}

// The index run's part of an entry: its short text (behind the colon)
// noted, and the entry passed over where it is written whole for certain.
Status index_entry(ConverterContext& ctx, std::string_view short_text, std::size_t header_size, bool& whole) {
  ctx.links->short_line(short_text);
  return index_whole_entry(ctx, header_size, whole);
}

// What the portion in `ctx.written` stores once compiled, beside
// `overhead`: the cheap bound where the links surely fit beside it.
std::size_t portion_compiled(const ConverterContext& ctx, std::size_t overhead, std::size_t raw_length) {
  constexpr std::size_t most_links = 2048;  // more than twenty names store
  const std::size_t bound = overhead + 2 * raw_length;
  if (bound + most_links <= compiled_entry_capacity) return bound;
  return overhead + compiled_size(ctx.written);
}

// Ends the entry's last portion, `raw_length` bytes of text now in
// `ctx.written`, with its links: within what the entry limit leaves
// (`room` written bytes) and what the compiler takes beside the portion
// and the `overhead` around it (0: the block and `header`, measured only
// here, where an entry has links).
Status stage_links(ConverterContext& ctx, std::size_t room, const std::string& header, std::size_t overhead,
                   std::size_t raw_length) {
  if (ctx.links == nullptr || ctx.indexing || !ctx.links->has_references()) return Status::ok;
  // No byte of the header takes more than two either.
  const std::size_t header_bound = compiled_block_header + 2 * header.size();
  if (overhead == 0 && portion_compiled(ctx, header_bound, raw_length) != header_bound + 2 * raw_length)
    overhead = compiled_block_header + compiled_size(header);
  const std::size_t compiled = portion_compiled(ctx, overhead == 0 ? header_bound : overhead, raw_length);
  const std::size_t stored_room = compiled < compiled_entry_capacity ? compiled_entry_capacity - compiled : 0;
  const std::string_view line = ctx.links->see_also_line(room, stored_room);
  if (line.empty()) return Status::ok;
  if (failed(make_room(ctx, line.size()))) return Status::failed;
  return stage(ctx, line);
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
      if (failed(make_room(ctx, header.text.size() + text.size())) || failed(stage(ctx, header.text)) ||
          failed(stage_written(ctx, scan.length)))
        return Status::failed;
      return stage_links(ctx, limit - std::min(limit, header.text.size() + text.size()), header.text, 0, scan.length);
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
    if (rest_fits || (scan.ends_text && portion == scan.length))
      return stage_links(ctx, limit - std::min(limit, text.size()), header.text, overhead, portion);
    if (ctx.indexing) ctx.links->short_line(short_text_of(continuation), false);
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
  if (ctx.indexing) {
    bool whole = false;
    if (failed(index_entry(ctx, short_text_of(header.text), header.text.size(), whole))) return Status::failed;
    if (whole) return Status::ok;
  } else if (ctx.links != nullptr) {
    ctx.links->begin_entry(nullptr);
  }
  return write_interrupt_entry(ctx, header);
}

// The index run's way with an interrupt entry whose first line is read:
// most need their short line alone, and the size of their header.
Status index_interrupt(ConverterContext& ctx, InterruptSplit& split, std::string_view separator) {
  const std::string& first_line = split.first_line;
  std::string& short_line = split.short_line;
  short_line.clear();
  const std::size_t header_size = append_interrupt_short_line(short_line, separator, first_line, ctx.setup);
  add_count(split.short_list_size, short_line.size());
  constexpr std::size_t keyword = 7;  // "!short:"
  bool whole = false;
  if (failed(index_entry(ctx, std::string_view(short_line).substr(keyword), header_size, whole)))
    return Status::failed;
  if (!whole && failed(write_interrupt_entry(ctx, build_interrupt_header(separator, first_line, ctx.setup))))
    return Status::failed;
  // The entry's short text is the first of its file's texts to name it.
  ctx.links->interrupt_entry(function_key(separator, ctx.setup.mark_position, static_cast<char>(ctx.setup.filler())),
                             first_line);
  return Status::ok;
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
  std::string& first_line = split.first_line;
  first_line.clear();
  bool separator_next = false, had_end = false;
  if (failed(is_separator_at(ctx.input, ctx.setup, 0, separator_next))) return Status::failed;
  if (!separator_next && failed(read_line(ctx.input, first_line, had_end))) return Status::failed;
  if (ctx.indexing) return index_interrupt(ctx, split, separator);
  const EntryHeader header = build_interrupt_header(separator, first_line, ctx.setup);
  add_count(split.short_list_size, header.short_length);
  if (ctx.links == nullptr) return write_interrupt_entry(ctx, header);
  const FunctionKey key = function_key(separator, ctx.setup.mark_position, static_cast<char>(ctx.setup.filler()));
  ctx.links->begin_entry(&key);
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
