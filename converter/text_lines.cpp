#include "text_lines.h"

#include <algorithm>

#include "text.h"

namespace dbk {
namespace {

constexpr std::size_t title_columns = 76;

std::size_t tab_width(std::size_t column) { return 8 - column % 8; }

bool changes_in_copy(Byte c) { return c == '^' || c == tab; }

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
    } else {
      out += c;
      ++column;
    }
  }
  out += "\r\n\r\n";
  return out;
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
  const std::string shown = title();
  return "!short: " + shown + "\r\n\r\n^b" + shown + "\r\n\r\n";
}

}  // namespace dbk
