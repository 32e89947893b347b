// The byte searches, as memchr and loops without a branch per byte, which
// the compiler vectorises for whatever machine it builds for. Where a
// search may run over a whole buffer, it goes in blocks of a fixed size:
// a loop of a known count is vectorised whole, with no scalar rest. The
// figures below are instructions counted by callgrind for whole runs on 50
// guide sources of 200 KB (bench.py's make_guide_sources), x86-64, -O3.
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

// The first CR in the block at `at`, and the first byte there that a text
// line cannot store as it stands (a tab, a zero, three spaces in a row),
// each as `block` when there is none. The block and the two bytes behind
// it must be in the data.
struct BlockSweep {
  Byte cr, special;
};
BlockSweep sweep_block(const Byte* at) {
  constexpr auto none = static_cast<Byte>(block);
  BlockSweep found{none, none};
  for (std::size_t i = 0; i < block; ++i) {
    const Byte c = at[i];
    const Byte special =
        flag(c == tab) | flag(c == 0) | (flag(c == ' ') & flag(at[i + 1] == ' ') & flag(at[i + 2] == ' '));
    found.cr = std::min(found.cr, c == carriage_return ? static_cast<Byte>(i) : none);
    found.special = std::min(found.special, special != 0 ? static_cast<Byte>(i) : none);
  }
  return found;
}

}  // namespace

std::size_t find_byte(ConstBytes bytes, std::size_t from, std::size_t end, Byte wanted) {
  end = std::min(end, bytes.size());
  if (from >= end) return end;
  const void* found = std::memchr(bytes.data() + from, wanted, end - from);
  return found == nullptr ? end : static_cast<std::size_t>(static_cast<const Byte*>(found) - bytes.data());
}

// In blocks: 5.4 M instructions in dbkc's count of CRs, against 29.7 M for
// std::count, which counts in lanes as wide as its result.
std::size_t count_byte(ConstBytes bytes, Byte wanted) {
  std::size_t total = 0, at = 0;
  for (; bytes.size() - at >= block; at += block) total += block_count(bytes.data() + at, wanted);
  for (; at < bytes.size(); ++at) total += flag(bytes[at] == wanted);
  return total;
}

// An object file, read through the same window as a text, has no CR in a
// whole window: the blocks without one are passed from the end. dbkl
// linking the 50 objects ran 39.5 M instructions so, 71.5 M with a plain
// walk back byte by byte.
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

// A block at a time, the CR and the bytes to encode found in one pass:
// dbkc ran 161 M instructions so, 182 M with memchr and a loop behind it.
LineSweep sweep_line(ConstBytes bytes, std::size_t from) {
  std::size_t at = from;
  // A block at a time while the block and the two bytes behind it, which
  // a run of spaces may reach into, are in the data.
  for (; bytes.size() >= block + 2 && at <= bytes.size() - block - 2; at += block) {
    const BlockSweep found = sweep_block(bytes.data() + at);
    // A run of spaces that starts before the CR ends before it too.
    if (found.cr < block) return LineSweep{at + found.cr, found.special < found.cr};
    if (found.special < block) return LineSweep{find_byte(bytes, at + block, bytes.size(), carriage_return), true};
  }
  const std::size_t end = find_byte(bytes, at, bytes.size(), carriage_return);
  Byte found = 0;
  for (; at < end; ++at) {
    found |= flag(bytes[at] == tab) | flag(bytes[at] == 0);
    if (end - at > 2) found |= flag(bytes[at] == ' ') & flag(bytes[at + 1] == ' ') & flag(bytes[at + 2] == ' ');
  }
  return LineSweep{end, found != 0};
}

}  // namespace dbk
