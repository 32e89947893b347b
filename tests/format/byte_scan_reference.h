// The byte searches written as plainly as they can be, one byte at a time,
// for the table test and the fuzz target to hold the real ones against.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>

#include "byte_scan.h"
#include "text.h"

namespace dbk::reference {

inline std::size_t find_byte(ConstBytes bytes, std::size_t from, std::size_t end, Byte wanted) {
  end = std::min(end, bytes.size());
  for (std::size_t at = from; at < end; ++at)
    if (bytes[at] == wanted) return at;
  return end;
}

inline std::size_t count_byte(ConstBytes bytes, Byte wanted) {
  std::size_t count = 0;
  for (Byte c : bytes) count += c == wanted ? 1 : 0;
  return count;
}

inline std::optional<std::size_t> find_last_byte(ConstBytes bytes, Byte wanted) {
  std::optional<std::size_t> last;
  for (std::size_t at = 0; at < bytes.size(); ++at)
    if (bytes[at] == wanted) last = at;
  return last;
}

inline bool has_lone_line_feed(ConstBytes bytes, Byte byte_before) {
  Byte before = byte_before;
  for (Byte c : bytes) {
    if (c == line_feed && before != carriage_return) return true;
    before = c;
  }
  return false;
}

inline LineSweep sweep_line(ConstBytes bytes, std::size_t from) {
  LineSweep sweep{bytes.size(), false};
  for (std::size_t at = from; at < bytes.size(); ++at) {
    if (bytes[at] == carriage_return) {
      sweep.line_end = at;
      break;
    }
    if (bytes[at] == tab || bytes[at] == 0) sweep.needs_encoding = true;
    if (at + 2 < bytes.size() && bytes[at] == ' ' && bytes[at + 1] == ' ' && bytes[at + 2] == ' ')
      sweep.needs_encoding = true;
  }
  return sweep;
}

}  // namespace dbk::reference
