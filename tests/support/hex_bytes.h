// Bytes typed in by hand as hex pairs ("4E 47 00"), blanks ignored.
#pragma once

#include <string>
#include <string_view>

namespace dbk::testing {

inline std::string from_hex(std::string_view text) {
  std::string bytes;
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ' || text[i] == '\n') {
      ++i;
      continue;
    }
    bytes += static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1]));
    i += 2;
  }
  return bytes;
}

inline std::string zeros(std::size_t count) { return std::string(count, '\0'); }

}  // namespace dbk::testing
