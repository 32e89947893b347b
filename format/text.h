// Character routines on which every command-line and text scanner is built.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "bytes.h"

namespace dbk {

constexpr Byte carriage_return = 0x0D;
constexpr Byte line_feed = 0x0A;
constexpr Byte tab = 0x09;
constexpr Byte end_of_file_mark = 0x1A;

// The column a tab at `column` moves to: tab stops are every 8 columns.
constexpr std::size_t tab_stop(std::size_t column) { return column + 8 - column % 8; }

// A comparison as a byte of 0 or 1, for loops that combine comparisons
// without branches so that they vectorise.
constexpr Byte flag(bool condition) { return static_cast<Byte>(condition); }

enum class CharClass { end_of_line, blank, other };

constexpr Byte to_lower(Byte c) { return (c >= 'A' && c <= 'Z') ? static_cast<Byte>(c + 32) : c; }
constexpr char to_lower(char c) { return static_cast<char>(to_lower(static_cast<Byte>(c))); }

// The text with its ASCII letters lowered; other bytes stay as they are.
inline std::string lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = to_lower(c);
  return lower;
}

// The text that begins at `offset` and ends before its zero byte, or at
// the end of the bytes when there is none; empty past the end.
inline std::string_view text_to_zero(ConstBytes bytes, std::size_t offset) {
  if (offset >= bytes.size()) return {};
  const std::string_view rest = as_text(bytes.subspan(offset));
  return rest.substr(0, rest.find('\0'));
}

constexpr CharClass is_blank(Byte c) {
  if (c == carriage_return) return CharClass::end_of_line;
  if (c == ' ' || c == tab) return CharClass::blank;
  return CharClass::other;
}

}  // namespace dbk
