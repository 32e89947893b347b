// The byte searches, as memchr and loops without a branch per byte, which
// the compiler vectorises for whatever machine it builds for. Where a
// search may run over a whole buffer, it goes in blocks of a fixed size:
// a loop of a known count is vectorised whole, with no scalar rest. The
// figures below are the wall time of whole runs on bench.py's guides at
// 10x (500 sources, 87 MiB), the least of 11 or 21 runs against the plain
// loop, x86-64, Release, measured 2027-01.
#include "byte_scan.h"

#include <algorithm>
#include <cstring>

#include "text.h"

namespace dbk {
namespace {

constexpr std::size_t block = 64;

// Whether `wanted` is among the block of bytes at `at`.
bool block_holds(const Byte* at, Byte wanted) {
  Byte found = 0;
  for (std::size_t i = 0; i < block; ++i) found |= flag(at[i] == wanted);
  return found != 0;
}

// How often `wanted` occurs in the block at `at`; a block is short enough
// for a byte to count it.
std::size_t block_count(const Byte* at, Byte wanted) {
  Byte count = 0;
  for (std::size_t i = 0; i < block; ++i) count = static_cast<Byte>(count + flag(at[i] == wanted));
  return count;
}

// Whether place `i` from `at` holds a byte that a text line cannot store
// as it stands: a tab, a zero, or the first of three spaces in a row, for
// which the two bytes behind the place are read.
Byte special_at(const Byte* at, std::size_t i) {
  return flag(at[i] == tab) | flag(at[i] == 0) |
         (flag(at[i] == ' ') & flag(at[i + 1] == ' ') & flag(at[i + 2] == ' '));
}

Byte tab_or_zero(Byte c) { return flag(c == tab) | flag(c == 0); }

// The same for the `width` places from `first` on and those from `second`
// on, in one loop of a known count: it is vectorised whole, and the lanes
// are gathered once at its end.
template <std::size_t width>
Byte specials_in(const Byte* first, const Byte* second) {
  Byte found = 0;
  for (std::size_t i = 0; i < width; ++i) found |= special_at(first, i) | special_at(second, i);
  return found;
}

// Whether the bytes of a line, its CR not among them, hold one to encode.
// The places where a run of spaces may start go in blocks whose last one
// overlaps the one before, so that no place is left to a loop of single
// bytes; a line of usual length takes two blocks. The last two places,
// where no run starts, are looked at for a tab or a zero alone. dbkc took
// 14 to 16 % less time so than with one loop over the places.
bool holds_specials(const Byte* line, std::size_t length) {
  constexpr std::size_t wide = 32, narrow = 16;
  if (length < narrow + 2) {
    Byte found = 0;
    for (std::size_t i = 0; i < length; ++i)
      found |= length - i > 2 ? special_at(line, i) : tab_or_zero(line[i]);
    return found != 0;
  }
  const std::size_t starts = length - 2;
  Byte found = tab_or_zero(line[starts]) | tab_or_zero(line[starts + 1]);
  if (starts < wide) return (found | specials_in<narrow>(line, line + starts - narrow)) != 0;
  std::size_t at = 0;
  for (; starts - at > 2 * wide; at += 2 * wide) found |= specials_in<wide>(line + at, line + at + wide);
  // The last one or two blocks; the second ends where the places end.
  const Byte* const second = line + starts - wide;
  found |= specials_in<wide>(starts - at > wide ? line + at : second, second);
  return found != 0;
}

}  // namespace

std::size_t find_byte(ConstBytes bytes, std::size_t from, std::size_t end, Byte wanted) {
  end = std::min(end, bytes.size());
  if (from >= end) return end;
  const void* found = std::memchr(bytes.data() + from, wanted, end - from);
  return found == nullptr ? end : static_cast<std::size_t>(static_cast<const Byte*>(found) - bytes.data());
}

// In blocks: dbkc took 9 to 11 % less time so than with std::count, which
// counts in lanes as wide as its result.
std::size_t count_byte(ConstBytes bytes, Byte wanted) {
  std::size_t total = 0, at = 0;
  for (; bytes.size() - at >= block; at += block) total += block_count(bytes.data() + at, wanted);
  for (; at < bytes.size(); ++at) total += flag(bytes[at] == wanted);
  return total;
}

// An object file, read through the same window as a text, has no CR in a
// whole window: the blocks without one are passed from the end. dbkl
// linking the 500 objects took 17 % less time so than with a plain walk
// back byte by byte.
std::optional<std::size_t> find_last_byte(ConstBytes bytes, Byte wanted) {
  std::size_t end = bytes.size();
  while (end >= block && !block_holds(bytes.data() + end - block, wanted)) end -= block;
  while (end > 0)
    if (bytes[--end] == wanted) return end;
  return std::nullopt;
}

bool has_lone_line_feed(ConstBytes bytes, Byte byte_before) {
  if (bytes.empty()) return false;
  Byte found = flag(bytes[0] == line_feed) & flag(byte_before != carriage_return);
  for (std::size_t at = 1; at < bytes.size(); ++at)
    found |= flag(bytes[at] == line_feed) & flag(bytes[at - 1] != carriage_return);
  return found != 0;
}

// The CR found by memchr, then the bytes before it looked at.
LineSweep sweep_line(ConstBytes bytes, std::size_t from) {
  const std::size_t end = find_byte(bytes, from, bytes.size(), carriage_return);
  if (from >= end) return LineSweep{end, false};
  return LineSweep{end, holds_specials(bytes.data() + from, end - from)};
}

}  // namespace dbk
