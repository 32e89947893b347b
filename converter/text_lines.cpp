#include "text_lines.h"

#include <algorithm>
#include <cstring>

#include "text.h"

namespace dbk {
namespace {

constexpr std::size_t title_columns = 76;

bool changes_in_copy(Byte c) { return c == '^' || c == tab; }

bool is_line_end(Byte c) { return c == carriage_return || c == line_feed; }

// How many bytes the byte at `at` takes written: two for a '^' and for an
// apostrophe at a line start.
std::size_t written_width(ConstBytes text, std::size_t at) {
  const Byte c = text[at];
  if (c == '^') return 2;
  if (c == '\'' && (at == 0 || is_line_end(text[at - 1]))) return 2;
  return 1;
}

// The next `c` at or after `from`, or the end. Carets and apostrophes are
// rare in the list: the text between them goes in runs.
std::size_t next_of(ConstBytes text, std::size_t from, Byte c) {
  if (from >= text.size()) return text.size();
  const void* found = std::memchr(text.data() + from, c, text.size() - from);
  return found != nullptr ? static_cast<std::size_t>(static_cast<const Byte*>(found) - text.data()) : text.size();
}

// Walks the bytes that may be written doubled, carets and apostrophes, in
// their order.
class DoubledBytes {
 public:
  explicit DoubledBytes(ConstBytes text)
      : text_(text), caret_(next_of(text, 0, '^')), quote_(next_of(text, 0, '\'')) {}
  // The next one at or after the last one passed, or the end.
  std::size_t next() const { return std::min(caret_, quote_); }
  void pass() {
    if (caret_ < quote_)
      caret_ = next_of(text_, caret_ + 1, '^');
    else
      quote_ = next_of(text_, quote_ + 1, '\'');
  }

 private:
  ConstBytes text_;
  std::size_t caret_, quote_;
};
}  // namespace

// Bytes that stay as they are go over in runs, not one at a time.
void TextLineCopier::feed(ConstBytes piece, std::string& out) {
  std::size_t at = 0;
  if (at_start_ && !piece.empty()) {
    at_start_ = false;
    if (piece[0] == '\'') {
      out += "''";
      ++column_;
      at = 1;
    }
  }
  while (at < piece.size()) {
    const auto run_end = std::find_if(piece.begin() + static_cast<std::ptrdiff_t>(at), piece.end(), changes_in_copy);
    const std::size_t end = static_cast<std::size_t>(run_end - piece.begin());
    out.append(as_text(piece.subspan(at, end - at)));
    column_ += end - at;
    if (end == piece.size()) return;
    if (piece[end] == '^') {
      out += "^^";
      ++column_;
    } else {
      out.append(tab_stop(column_) - column_, ' ');
      column_ = tab_stop(column_);
    }
    at = end + 1;
  }
}

std::string copy_text_line(std::string_view line) {
  std::string out;
  TextLineCopier copier;
  copier.feed(as_bytes(line), out);
  return out;
}

std::string titled_short(std::string_view title_line) {
  std::string out;
  append_titled_short(out, title_line);
  return out;
}

// The title ends at its line end. The bytes between its TABs and carets
// stay as they are, one column each, and go over a stretch at a time; the
// TABs and carets are found by a search for each.
void append_titled_short(std::string& out, std::string_view title_line) {
  out += "!short: ";
  const ConstBytes title = as_bytes(title_line).first(std::min(next_of(as_bytes(title_line), 0, carriage_return),
                                                               next_of(as_bytes(title_line), 0, line_feed)));
  std::size_t column = 0, at = 0;
  std::size_t next_tab = next_of(title, 0, tab), next_caret = next_of(title, 0, '^');
  while (at < title.size() && column < title_columns) {
    if (const std::size_t special = std::min(next_tab, next_caret); at < special) {
      const std::size_t end = std::min(special, at + (title_columns - column));
      out.append(as_text(title.subspan(at, end - at)));
      column += end - at;
      at = end;
    } else if (at == next_tab) {
      out.append(tab_stop(column) - column, ' ');
      column = tab_stop(column);
      next_tab = next_of(title, ++at, tab);
    } else {
      out += "^^";
      ++column;
      next_caret = next_of(title, ++at, '^');
    }
  }
  out += "\r\n\r\n";
}

std::size_t line_end_at(std::string_view text, std::size_t from) {
  std::size_t at = from;
  while (at < text.size() && text[at] != '\r' && text[at] != '\n') ++at;
  return std::max(at, std::min(from, text.size()));
}

std::string escaped_title(std::string_view title) {
  std::string out;
  append_escaped_title(out, title);
  return out;
}

void append_escaped_title(std::string& out, std::string_view title) {
  std::size_t at = 0;
  for (std::size_t caret = title.find('^'); caret != std::string_view::npos; caret = title.find('^', at)) {
    out.append(title.substr(at, caret + 1 - at)).push_back('^');
    at = caret + 1;
  }
  out.append(title.substr(at));
}

std::size_t title_bytes_for_columns(std::string_view written, std::size_t columns) {
  std::size_t at = 0;
  for (std::size_t column = 0; column < columns && at < written.size(); ++column)
    at += (written[at] == '^' && at + 1 < written.size() && written[at + 1] == '^') ? 2 : 1;
  return at;
}

void escape_interrupt_text(ConstBytes text, std::string& out) {
  out.clear();
  const std::string_view plain = as_text(text);
  std::size_t at = 0;
  for (DoubledBytes doubled(text); doubled.next() < text.size(); doubled.pass()) {
    const std::size_t next = doubled.next();
    if (written_width(text, next) == 1) continue;
    out.append(plain.substr(at, next + 1 - at)).push_back(plain[next]);
    at = next + 1;
  }
  out.append(plain.substr(at));
}

std::size_t interrupt_text_growth(ConstBytes text) {
  std::size_t growth = 0;
  for (DoubledBytes doubled(text); doubled.next() < text.size(); doubled.pass())
    growth += written_width(text, doubled.next()) - 1;
  return growth;
}

std::size_t interrupt_text_within(ConstBytes text, std::size_t budget) {
  // The written size up to each doubled byte is its place, and the
  // doubled bytes before it, on top.
  std::size_t growth = 0;
  for (DoubledBytes doubled(text); doubled.next() < text.size(); doubled.pass()) {
    const std::size_t at = doubled.next();
    if (at + growth >= budget) return std::min(text.size(), budget - growth);
    if (written_width(text, at) == 1) continue;
    if (at + growth + 2 > budget) return at;
    ++growth;
  }
  return text.size() + growth <= budget ? text.size() : budget - growth;
}

std::string three_digits(std::uint32_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return digits;
}

void GeneratedTitles::start(std::string_view file_name) {
  base_ = std::string(file_name.substr(0, file_name.find('.')));
  entry_number_ = 1;
}

void GeneratedTitles::next_entry_number() { ++entry_number_; }

std::string GeneratedTitles::title() const { return base_ + ' ' + three_digits(entry_number_); }

std::string GeneratedTitles::generated_short() const {
  const std::string shown = escaped_title(title());
  return "!short: " + shown + "\r\n\r\n^b" + shown + "\r\n\r\n";
}

}  // namespace dbk
