// Where the text of an interrupt entry ends and where its portions are cut.
#include "entry_text.h"

#include <algorithm>

#include "compiled_size.h"
#include "text_lines.h"

namespace dbk {
namespace {

// How far a scan of entry text looks past a line start: a whole pattern.
constexpr std::size_t separator_lookahead = pattern_capacity + 2;

// What the compiler stores of interrupt text in its written form (carets
// and leading apostrophes doubled); the text begins at a line start.
std::size_t written_compiled_size(ConstBytes text) {
  return compiled_size(text) + interrupt_text_growth(text);
}

// No byte of text takes more than two once written and compiled: most
// entries need no measuring at all.
bool within_quick_bound(std::size_t overhead, std::size_t length) {
  return overhead + 2 * length <= compiled_entry_capacity;
}

bool fits(std::size_t overhead, std::size_t length, std::size_t compiled) {
  return within_quick_bound(overhead, length) || overhead + compiled <= compiled_entry_capacity;
}

// The largest budget up to `high` whose first bytes compile, 1 when none
// does, for budgets that all lie within one line. Only a line whose own
// start does not compile comes here: thousands of bytes without a line end.
std::size_t largest_budget_in_line(ConstBytes text, std::size_t overhead, std::size_t high) {
  std::size_t best = 1, low = 1;
  if (const std::size_t quick = std::min(high, (compiled_entry_capacity - overhead) / 2); quick >= 1) {
    best = quick;
    low = quick + 1;
  }
  while (low <= high) {
    const std::size_t budget = low + (high - low) / 2;
    if (compiles(text, overhead, budget)) {
      best = budget;
      low = budget + 1;
    } else {
      high = budget - 1;
    }
  }
  return best;
}

// Whether the portion at the cursor compiles, and where it does not, the
// largest budget below it whose portion does (1 when none does). The walk
// goes over the portion's lines and adds up their compiled sizes (a line
// end leaves nothing behind for the next line). A budget's portion ends at
// the last line end that begins within it, or is the budget itself while
// no line end does: so all budgets past one line end's first byte, up to
// the next one's, give the same portion, and the walk can stop at the
// first line end whose portion does not compile. Only a first line that
// does not compile is measured more than once, to cut it within itself.
Status measure_portion(InputStream& input, std::size_t overhead, std::size_t limit, std::size_t portion,
                       bool& portion_compiles, std::size_t& budget) {
  const std::size_t top = portion - 1;
  std::size_t at = 0, compiled = 0;
  bool line_fits = false;  // the portion that ends at `at` compiles
  portion_compiles = false;
  for (;;) {
    LineScan line;
    if (at < top && failed(scan_line(input, at, limit - at, line))) return Status::failed;
    if (at >= top || line.end_length == 0 || at + line.content >= top) break;
    const std::size_t end_start = at + line.content;
    const std::size_t end = end_start + line.end_length;
    compiled += written_compiled_size(input.view().subspan(at, end - at));
    if (!fits(overhead, end, compiled)) {
      budget = line_fits ? end_start : largest_budget_in_line(input.view(), overhead, end_start);
      return Status::ok;
    }
    line_fits = true;
    at = end;
  }
  // The rest of the portion has no line end that begins below `top`.
  const ConstBytes text = input.view();
  compiled += written_compiled_size(text.first(std::min(portion, text.size())).subspan(at));
  portion_compiles = fits(overhead, portion, compiled);
  if (!portion_compiles) budget = line_fits ? top : largest_budget_in_line(text, overhead, top);
  return Status::ok;
}

}  // namespace

Status is_separator_at(InputStream& input, const Setup& setup, std::size_t offset, bool& separator) {
  const std::size_t need = std::max({setup.interrupt_pattern_length, setup.mark_position, std::size_t{1}});
  if (failed(input.ensure(offset + need))) return Status::failed;
  const ConstBytes bytes = input.view();
  separator = false;
  if (offset >= bytes.size() || bytes.size() - offset < need) return Status::ok;
  const ConstBytes line = bytes.subspan(offset);
  separator = line[0] == setup.filler() &&
              begins_with(line, std::string_view(setup.interrupt_pattern.data(), setup.mark_position));
  return Status::ok;
}

Status scan_text(InputStream& input, const Setup& setup, std::size_t limit, TextScan& scan) {
  if (failed(input.ensure(limit + separator_lookahead))) return Status::failed;
  scan = {};
  std::size_t at = 0;
  for (;;) {
    bool separator = false;
    if (failed(is_separator_at(input, setup, at, separator))) return Status::failed;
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

Status scan_written(InputStream& input, const Setup& setup, std::size_t budget, TextScan& scan,
                    std::size_t& limit) {
  limit = budget;
  if (failed(scan_text(input, setup, budget, scan))) return Status::failed;
  const ConstBytes text = input.view();
  const std::size_t fits = interrupt_text_within(text.first(std::min(scan.length, text.size())), budget);
  if (fits >= scan.length) return Status::ok;
  // At least one byte, so that every portion moves on.
  limit = std::max<std::size_t>(fits, 1);
  return scan_text(input, setup, limit, scan);
}

std::size_t portion_of(const TextScan& scan, std::size_t budget, bool& rest_fits) {
  rest_fits = scan.ends_text && scan.length <= budget;
  if (rest_fits) return scan.length;
  return scan.last_line_end != 0 ? scan.last_line_end : budget;
}

bool compiles(ConstBytes text, std::size_t overhead, std::size_t length) {
  if (within_quick_bound(overhead, length)) return true;
  return overhead + written_compiled_size(text.first(std::min(length, text.size()))) <= compiled_entry_capacity;
}

Status choose_portion(InputStream& input, const Setup& setup, std::size_t overhead, TextScan& scan,
                      std::size_t& portion, bool& rest_fits) {
  std::size_t limit = 0;
  if (failed(scan_written(input, setup, setup.entry_limit, scan, limit))) return Status::failed;
  portion = portion_of(scan, limit, rest_fits);
  // A header that alone passes the bound cannot be helped by cutting.
  if (overhead >= compiled_entry_capacity || within_quick_bound(overhead, portion)) return Status::ok;
  bool portion_compiles = false;
  std::size_t budget = 1;
  if (failed(measure_portion(input, overhead, limit, portion, portion_compiles, budget))) return Status::failed;
  if (portion_compiles) return Status::ok;
  if (failed(scan_text(input, setup, budget, scan))) return Status::failed;
  portion = portion_of(scan, budget, rest_fits);
  return Status::ok;
}

}  // namespace dbk
