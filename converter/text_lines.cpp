#include "text_lines.h"

#include <algorithm>

#include "text.h"

namespace dbk {
namespace {

constexpr std::size_t title_columns = 76;

std::size_t tab_width(std::size_t column) { return 8 - column % 8; }

bool changes_in_copy(Byte c) { return c == '^' || c == tab; }

bool is_line_end(Byte c) { return c == carriage_return || c == line_feed; }

// Bytes that interrupt text writes differently or that begin a line.
bool matters_in_interrupt_text(Byte c) { return c == '^' || is_line_end(c); }

// How many bytes the byte at `at` takes written: two for a '^' and for an
// apostrophe at a line start.
std::size_t written_width(ConstBytes text, std::size_t at) {
  const Byte c = text[at];
  if (c == '^') return 2;
  if (c == '\'' && (at == 0 || is_line_end(text[at - 1]))) return 2;
  return 1;
}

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
    out.append(reinterpret_cast<const char*>(piece.data()) + at, end - at);
    column_ += end - at;
    if (end == piece.size()) return;
    if (piece[end] == '^') {
      out += "^^";
      ++column_;
    } else {
      const std::size_t width = tab_width(column_);
      out.append(width, ' ');
      column_ += width;
    }
    at = end + 1;
  }
}

std::string copy_text_line(std::string_view line) {
  std::string out;
  TextLineCopier copier;
  copier.feed(ConstBytes(reinterpret_cast<const Byte*>(line.data()), line.size()), out);
  return out;
}

std::string titled_short(std::string_view title_line) {
  std::string out = "!short: ";
  std::size_t column = 0;
  for (const char c : title_line) {
    if (c == '\r' || c == '\n' || column >= title_columns) break;
    if (static_cast<Byte>(c) == tab) {
      out.append(tab_width(column), ' ');
      column += tab_width(column);
    } else if (c == '^') {
      out += "^^";
      ++column;
    } else {
      out += c;
      ++column;
    }
  }
  out += "\r\n\r\n";
  return out;
}

std::string escaped_title(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  for (const char c : title) {
    out += c;
    if (c == '^') out += c;
  }
  return out;
}

std::size_t title_bytes_for_columns(std::string_view written, std::size_t columns) {
  std::size_t at = 0;
  for (std::size_t column = 0; column < columns && at < written.size(); ++column)
    at += (written[at] == '^' && at + 1 < written.size() && written[at + 1] == '^') ? 2 : 1;
  return at;
}

// Plain bytes go over in runs; only carets and line ends, behind which a
// line starts, are looked at one by one.
void escape_interrupt_text(ConstBytes text, std::string& out) {
  out.clear();
  out.reserve(text.size() + text.size() / 8);
  const char* const base = reinterpret_cast<const char*>(text.data());
  std::size_t at = 0;
  while (at < text.size()) {
    if (written_width(text, at) == 2) out += base[at];
    std::size_t end = at + 1;
    if (!is_line_end(text[at]))
      end = static_cast<std::size_t>(
          std::find_if(text.begin() + static_cast<std::ptrdiff_t>(end), text.end(), matters_in_interrupt_text) -
          text.begin());
    out.append(base + at, end - at);
    at = end;
  }
}

std::size_t interrupt_text_growth(ConstBytes text) {
  std::size_t growth = 0;
  for (std::size_t at = 0; at < text.size(); ++at) growth += written_width(text, at) - 1;
  return growth;
}

std::size_t interrupt_text_within(ConstBytes text, std::size_t budget) {
  std::size_t written = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    written += written_width(text, at);
    if (written > budget) return at;
  }
  return text.size();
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
