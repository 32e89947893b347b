// The byte searches that the line routines and the input window are built
// on, in one place and in one portable form: the C library's memchr and
// plain loops that the compiler vectorises. Every function reads the bytes
// it is given and nothing past them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>

#include "bytes.h"

namespace dbk {

// The first `wanted` at or after `from` and before `end`, or `end`; `end`
// is taken as the size of the bytes when it lies past them.
// In the header, as most searches are short ones (the CR of a keyword
// line, the quote that closes a name), where a call costs as much as the
// search: dbkc compiling 10 of bench.py's guide sources ran 0.8 % fewer
// instructions so.
inline std::size_t find_byte(ConstBytes bytes, std::size_t from, std::size_t end, Byte wanted) {
  end = std::min(end, bytes.size());
  if (from >= end) return end;
  const void* found = std::memchr(bytes.data() + from, wanted, end - from);
  return found == nullptr ? end : static_cast<std::size_t>(static_cast<const Byte*>(found) - bytes.data());
}

// How often `wanted` occurs in the bytes.
std::size_t count_byte(ConstBytes bytes, Byte wanted);

// The position of the last `wanted` in the bytes, or nothing.
std::optional<std::size_t> find_last_byte(ConstBytes bytes, Byte wanted);

// Whether an LF without a CR in front of it is among the bytes;
// `byte_before` is the byte in front of the first one.
bool has_lone_line_feed(ConstBytes bytes, Byte byte_before);

// A line read in one sweep from `from`: where its CR is (or the end of the
// bytes), and whether the bytes before it hold a tab, a zero byte or three
// spaces in a row, which a guide text line cannot store as they stand.
struct LineSweep {
  std::size_t line_end = 0;
  bool needs_encoding = false;
};
LineSweep sweep_line(ConstBytes bytes, std::size_t from);

}  // namespace dbk
