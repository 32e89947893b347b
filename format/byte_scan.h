// The byte searches that the line routines and the input window are built
// on, in one place and in one portable form: the C library's memchr and
// plain loops that the compiler vectorises. Every function reads the bytes
// it is given and nothing past them.
#pragma once

#include <cstddef>
#include <optional>

#include "bytes.h"

namespace dbk {

// The first `wanted` at or after `from` and before `end`, or `end`; `end`
// is taken as the size of the bytes when it lies past them.
std::size_t find_byte(ConstBytes bytes, std::size_t from, std::size_t end, Byte wanted);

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
