#include "compiled_size.h"

#include <algorithm>

#include "text.h"

namespace dbk {
namespace {

// A run of spaces: as it stands up to two, else a marker and a count for
// every 254 of them.
std::size_t packed_run(std::size_t run) {
  if (run < 3) return run;
  return 2 * ((run + 253) / 254);
}

// Bytes other than blanks and line ends take one byte each and move the
// column by one, so they are counted a stretch at a time; the state
// changes only at a blank or a line end.
bool is_plain(Byte c) { return c > ' ' || (c != ' ' && c != tab && c != carriage_return && c != line_feed); }

}  // namespace

std::size_t compiled_size(ConstBytes text) {
  std::size_t size = 0, column = 0, run = 0;
  bool in_line = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (is_plain(text[at])) {
      const std::size_t start = at;
      while (at + 1 < text.size() && is_plain(text[at + 1])) ++at;
      const std::size_t stretch = at + 1 - start;
      size += packed_run(run) + stretch;
      run = 0;
      column += stretch;
      in_line = true;
      continue;
    }
    const Byte c = text[at];
    if (c == carriage_return || c == line_feed) {
      // CR LF is one line end.
      if (c == line_feed && at > 0 && text[at - 1] == carriage_return) continue;
      size += packed_run(run) + 1;
      run = column = 0;
      in_line = false;
      continue;
    }
    in_line = true;
    const std::size_t width = c == tab ? tab_stop(column) - column : 1;
    column += width;
    run += width;
  }
  if (in_line) size += packed_run(run) + 1;
  return size;
}

// A text without line end: compiled_size counts its zero, except where
// there is no text at all.
std::size_t compiled_short_entry_size(std::string_view text_after_colon) {
  return compiled_short_entry_size_for(compiled_size(text_after_colon));
}

std::size_t compiled_short_entry_size_for(std::size_t text_compiled) {
  return sizeof(ShortRecord) + std::max<std::size_t>(text_compiled, 1);
}

}  // namespace dbk
