// Cutting the interrupt files into sections and interrupt entries, sorting
// the entries into the ranges of the setup, and writing long entries in
// portions with continuation headers.
#include <algorithm>

#include "compiled_size.h"
#include "converter.h"
#include "headers.h"
#include "text.h"

namespace dbk::ilcv {
namespace {

enum class SeparatorKind { skipped, section, interrupt };

// How far a scan of entry text looks past a line start: a whole pattern.
constexpr std::size_t separator_lookahead = pattern_capacity + 2;

// Whether the line `offset` bytes after the cursor is a separator line. It
// must have a whole pattern's worth of bytes left in the file.
Status is_separator_at(ConverterState& state, std::size_t offset, bool& separator) {
  const Setup& setup = state.setup;
  const std::size_t need = std::max({setup.interrupt_pattern_length, setup.mark_position, std::size_t{1}});
  if (failed(state.input.ensure(offset + need))) return Status::failed;
  const ConstBytes bytes = state.input.view();
  separator = false;
  if (offset >= bytes.size() || bytes.size() - offset < need) return Status::ok;
  const ConstBytes line = bytes.subspan(offset);
  separator = line[0] == setup.filler() &&
              begins_with(line, std::string_view(setup.interrupt_pattern.data(), setup.mark_position));
  return Status::ok;
}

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
Status skip_to_separator(ConverterState& state) {
  for (;;) {
    bool separator = false;
    if (failed(is_separator_at(state, 0, separator))) return Status::failed;
    if (separator || state.input.at_end()) return Status::ok;
    if (failed(skip_line(state.input))) return Status::failed;
  }
}

// What the next `limit` bytes of entry text hold: where the text ends (the
// next separator or the end of the file), if it ends within them, and the
// end of the last line whose line end begins within them.
struct TextScan {
  std::size_t length = 0;
  bool ends_text = false;
  std::size_t last_line_end = 0;
};

Status scan_text(ConverterState& state, std::size_t limit, TextScan& scan) {
  InputStream& input = state.input;
  if (failed(input.ensure(limit + separator_lookahead))) return Status::failed;
  scan = {};
  std::size_t at = 0;
  for (;;) {
    bool separator = false;
    if (failed(is_separator_at(state, at, separator))) return Status::failed;
    const std::size_t available = input.available();
    if (separator || (at >= available && input.exhausted())) {
      scan.length = at;
      scan.ends_text = true;
      return Status::ok;
    }
    if (at >= limit) break;
    LineScan line;
    if (failed(scan_line(input, at, limit - at, line))) return Status::failed;
    if (line.end_length == 0) {
      // The line runs past the limit, or to the end of the file.
      scan.ends_text = line.complete;
      scan.length = line.complete ? at + line.content : limit;
      return Status::ok;
    }
    at += line.content + line.end_length;
    scan.last_line_end = at;
  }
  scan.length = limit;
  return Status::ok;
}

Status stage_text(ConverterState& state, std::size_t count) {
  count = std::min(count, state.input.available());
  if (failed(stage(state, state.input.view().first(count)))) return Status::failed;
  state.input.consume(count);
  return Status::ok;
}

// The portion that a budget gives: the rest of the text when it fits,
// else up to the last line end within the budget, else the budget.
std::size_t portion_of(const TextScan& scan, std::size_t budget, bool& rest_fits) {
  rest_fits = scan.ends_text && scan.length <= budget;
  if (rest_fits) return scan.length;
  return scan.last_line_end != 0 ? scan.last_line_end : budget;
}

// Whether `overhead` compiled bytes and `length` bytes of text at the
// cursor make an entry that the compiler takes.
bool compiles(ConverterState& state, std::size_t overhead, std::size_t length) {
  // No byte of text takes more than two once compiled: most entries need
  // no measuring at all.
  if (overhead + 2 * length <= compiled_entry_capacity) return true;
  const ConstBytes text = state.input.view();
  const std::size_t shown = std::min(length, text.size());
  return overhead + compiled_size(text.first(shown)) <= compiled_entry_capacity;
}

// The portion of the entry limit, cut further back only where the compiler
// would refuse it (tabs widen when they are expanded): the largest budget
// whose portion compiles, found by halving.
Status choose_portion(ConverterState& state, std::size_t overhead, TextScan& scan,
                      std::size_t& portion, bool& rest_fits) {
  const std::size_t limit = state.setup.entry_limit;
  if (failed(scan_text(state, limit, scan))) return Status::failed;
  portion = portion_of(scan, limit, rest_fits);
  // A header that alone passes the bound cannot be helped by cutting.
  if (overhead >= compiled_entry_capacity || compiles(state, overhead, portion)) return Status::ok;
  std::size_t low = 1, high = portion - 1, best = 1;
  while (low <= high) {
    const std::size_t budget = low + (high - low) / 2;
    TextScan trial;
    bool trial_rest = false;
    if (failed(scan_text(state, budget, trial))) return Status::failed;
    if (compiles(state, overhead, portion_of(trial, budget, trial_rest))) {
      best = budget;
      low = budget + 1;
    } else {
      high = budget - 1;
    }
  }
  if (failed(scan_text(state, best, scan))) return Status::failed;
  portion = portion_of(scan, best, rest_fits);
  return Status::ok;
}

// Writes the header and the text up to the next separator: whole when both
// fit the entry limit, else in portions of at most that many bytes of text,
// each ended at a line end where one lies within the budget. Neither the
// whole entry nor a portion may pass what the compiler takes.
Status write_interrupt_entry(ConverterState& state, const EntryHeader& header) {
  const std::size_t limit = state.setup.entry_limit;
  TextScan scan;
  if (header.text.size() <= limit) {
    const std::size_t room = limit - header.text.size();
    if (failed(scan_text(state, room, scan))) return Status::failed;
    // Within the cheap bound the header needs no measuring either.
    const bool whole_compiles =
        compiled_block_header + 2 * (header.text.size() + scan.length) <= compiled_entry_capacity ||
        compiles(state, compiled_block_header + compiled_size(header.text), scan.length);
    if (scan.ends_text && scan.length <= room && whole_compiles) {
      if (failed(make_room(state, header.text.size() + scan.length)) || failed(stage(state, header.text)))
        return Status::failed;
      return stage_text(state, scan.length);
    }
  }
  const std::string continuation = build_continuation_header(header.text);
  const std::size_t header_size = compiled_block_header + compiled_size(header.text);
  // Every portion is one entry: a header before it, a continuation after it.
  const std::size_t overhead =
      std::max(header_size, compiled_block_header + compiled_size(continuation)) + compiled_size(continuation);
  if (failed(make_room(state, limit + header.text.size())) || failed(stage(state, header.text)))
    return Status::failed;
  for (;;) {
    std::size_t portion = 0;
    bool rest_fits = false;
    if (failed(choose_portion(state, overhead, scan, portion, rest_fits))) return Status::failed;
    if (failed(make_room(state, portion + continuation.size())) || failed(stage_text(state, portion)))
      return Status::failed;
    if (rest_fits || (scan.ends_text && portion == scan.length)) return Status::ok;
    if (failed(stage(state, continuation))) return Status::failed;
  }
}

Status begin_kind(ConverterState& state, EntryKind kind) {
  if (state.current_kind == kind) return Status::ok;
  state.current_kind = kind;
  if (failed(flush(state))) return Status::failed;
  return open_next_output(state);
}

Status start_range_file(ConverterState& state) {
  if (failed(flush(state)) || failed(open_next_output(state))) return Status::failed;
  add_index_item(state);
  state.short_list_size = 0;
  return Status::ok;
}

enum class RangeVerdict { write, skip, stop_file };

// Moves the current range forward to the entry's number where it lies
// beyond; ranges are never gone back to.
Status place_in_range(ConverterState& state, unsigned number, RangeVerdict& verdict) {
  const std::vector<InterruptRange>& table = state.setup.range_table;
  if (state.current_range >= table.size()) {
    verdict = RangeVerdict::stop_file;
    return Status::ok;
  }
  if (number > table[state.current_range].high) {
    while (state.current_range < table.size() && table[state.current_range].high < number)
      ++state.current_range;
    if (state.current_range >= table.size()) {
      verdict = RangeVerdict::stop_file;
      return Status::ok;
    }
    if (failed(start_range_file(state))) return Status::failed;
  }
  verdict = number < table[state.current_range].low ? RangeVerdict::skip : RangeVerdict::write;
  return Status::ok;
}

Status convert_section(ConverterState& state, std::string_view separator) {
  if (failed(begin_kind(state, EntryKind::sections))) return Status::failed;
  const EntryHeader header = build_section_header(separator, state.setup);
  add_saturating(state.short_list_size, header.short_length);
  return write_interrupt_entry(state, header);
}

Status convert_interrupt(ConverterState& state, std::string_view separator, bool& stop_file) {
  if (failed(begin_kind(state, EntryKind::interrupts))) return Status::failed;
  RangeVerdict verdict = RangeVerdict::write;
  if (failed(place_in_range(state, interrupt_number(separator, state.setup), verdict)))
    return Status::failed;
  stop_file = verdict == RangeVerdict::stop_file;
  if (verdict != RangeVerdict::write) return verdict == RangeVerdict::skip ? skip_to_separator(state) : Status::ok;
  while (state.short_list_size + short_list_margin > state.setup.entry_limit) {
    if (failed(start_range_file(state))) return Status::failed;
  }
  // An entry without text (the next separator follows at once) gets an
  // empty first line; the separator stays for the next entry.
  std::string first_line;
  bool separator_next = false, had_end = false;
  if (failed(is_separator_at(state, 0, separator_next))) return Status::failed;
  if (!separator_next && failed(read_line(state.input, first_line, had_end))) return Status::failed;
  const EntryHeader header = build_interrupt_header(separator, first_line, state.setup);
  add_saturating(state.short_list_size, header.short_length);
  return write_interrupt_entry(state, header);
}

}  // namespace

Status convert_interrupt_file(ConverterState& state, const std::string& name) {
  if (failed(open_input_file(state, name))) return Status::failed;
  // The text before the first separator is never converted.
  if (failed(skip_to_separator(state))) return Status::failed;
  std::string separator;
  while (!state.input.at_end()) {
    bool had_end = false;
    if (failed(read_line(state.input, separator, had_end))) return Status::failed;
    // A separator with nothing behind it closes the file.
    if (!had_end || state.input.at_end()) return Status::ok;
    Status status = Status::ok;
    bool stop_file = false;
    switch (classify(separator, state.setup)) {
      case SeparatorKind::skipped: status = skip_to_separator(state); break;
      case SeparatorKind::section: status = convert_section(state, separator); break;
      case SeparatorKind::interrupt: status = convert_interrupt(state, separator, stop_file); break;
    }
    if (failed(status)) return Status::failed;
    if (stop_file) return Status::ok;
  }
  return Status::ok;
}

}  // namespace dbk::ilcv
