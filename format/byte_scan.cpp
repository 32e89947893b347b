// The byte searches, as memchr and loops without a branch per byte, which
// the compiler vectorises for whatever machine it builds for. Where a
// search may run over a whole buffer, it goes in blocks of a fixed size:
// a loop of a known count is vectorised whole, with no scalar rest. The
// figures below are instructions counted by callgrind for whole runs on 50
// guide sources of 200 KB (bench.py's make_guide_sources), x86-64, -O3.
#include "byte_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(DBK_SWEEP_LINE_SSE2)
#include <emmintrin.h>
#endif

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
LineSweep sweep_line_portable(ConstBytes bytes, std::size_t from, Bytes out) {
  const auto copy_line = [&](LineSweep sweep) {
    if (from < sweep.line_end) {
      const std::size_t length = std::min(sweep.line_end - from, out.size());
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), length, out.begin());
    }
    return sweep;
  };
  std::size_t at = from;
  // A block at a time while the block and the two bytes behind it, which
  // a run of spaces may reach into, are in the data.
  for (; bytes.size() >= block + 2 && at <= bytes.size() - block - 2; at += block) {
    const BlockSweep found = sweep_block(bytes.data() + at);
    // A run of spaces that starts before the CR ends before it too.
    if (found.cr < block) return copy_line(LineSweep{at + found.cr, found.special < found.cr});
    if (found.special < block)
      return copy_line(LineSweep{find_byte(bytes, at + block, bytes.size(), carriage_return), true});
  }
  const std::size_t end = find_byte(bytes, at, bytes.size(), carriage_return);
  Byte found = 0;
  for (; at < end; ++at) {
    found |= flag(bytes[at] == tab) | flag(bytes[at] == 0);
    if (end - at > 2) found |= flag(bytes[at] == ' ') & flag(bytes[at + 1] == ' ') & flag(bytes[at + 2] == ' ');
  }
  return copy_line(LineSweep{end, found != 0});
}

#if defined(DBK_SWEEP_LINE_SSE2)
namespace {

// Of `parts` times sixteen bytes at `at`, stored to `out` as they are
// loaded: the lanes that hold a CR, a tab or zero, and a space, as masks.
struct LaneMasks {
  std::uint64_t cr = 0, tab_or_zero = 0, spaces = 0;
};
template <unsigned parts>
LaneMasks sweep_lanes(const Byte* at, Byte* out) {
  LaneMasks masks;
  for (unsigned part = 0; part < parts; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * part), v);
    const auto mask = [&](__m128i lanes) {
      return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(lanes))} << (16 * part);
    };
    masks.cr |= mask(_mm_cmpeq_epi8(v, _mm_set1_epi8(carriage_return)));
    masks.tab_or_zero |=
        mask(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(tab)), _mm_cmpeq_epi8(v, _mm_setzero_si128())));
    masks.spaces |= mask(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
  }
  return masks;
}

// The state of a sweep between steps.
struct SweepState {
  std::size_t at;
  bool seen = false;        // a byte to encode in the steps passed
  std::uint64_t carry = 0;  // spaces in the last two lanes passed: bit 1 the last

  // Takes a step of `width` lanes; true when its masks hold the CR,
  // which leaves `at` on it.
  bool take(const LaneMasks& masks, unsigned width) {
    // A run of three spaces is seen at its first lane; runs that go on
    // past the step are seen in the next one, from the carry.
    const std::uint64_t s = masks.spaces;
    const std::uint64_t runs = s & (s >> 1) & (s >> 2);
    seen = seen || ((carry & (carry >> 1) & s) | ((carry >> 1) & s & (s >> 1))) & 1;
    const std::uint64_t special = masks.tab_or_zero | runs;
    if (masks.cr != 0) {
      const auto lane = static_cast<unsigned>(std::countr_zero(masks.cr));
      // A run that starts before the CR ends before it too.
      seen = seen || (special & ((std::uint64_t{2} << lane) - 1) >> 1) != 0;
      at += lane;
      return true;
    }
    seen = seen || special != 0;
    carry = (s >> (width - 2)) & 3;
    at += width;
    return false;
  }
};

}  // namespace

// Lane masks tell where the CR is and what comes before it without a
// reduction across lanes, runs of spaces are found on the mask, and the
// copy is the store of the bytes loaded. Sixty-four bytes a step while
// they are there, which a line of usual length takes in one, then
// sixteen. MEASURED GAIN
LineSweep sweep_line_sse2(ConstBytes bytes, std::size_t from, Bytes out) {
  SweepState sweep{from};
  const auto fits = [&](std::size_t width) {
    return sweep.at <= bytes.size() && bytes.size() - sweep.at >= width && out.size() >= sweep.at - from + width;
  };
  const auto out_at = [&] { return out.data() + (sweep.at - from); };
  while (fits(64))
    if (sweep.take(sweep_lanes<4>(bytes.data() + sweep.at, out_at()), 64)) return {sweep.at, sweep.seen};
  while (fits(16))
    if (sweep.take(sweep_lanes<1>(bytes.data() + sweep.at, out_at()), 16)) return {sweep.at, sweep.seen};
  // The rest from two bytes back, where a run of spaces may have begun.
  const std::size_t back = sweep.at - std::min<std::size_t>(2, sweep.at - from);
  const LineSweep rest = sweep_line_portable(bytes, back, out.subspan(std::min(back - from, out.size())));
  return LineSweep{rest.line_end, sweep.seen || rest.needs_encoding};
}
#endif

LineSweep sweep_line(ConstBytes bytes, std::size_t from, Bytes out) {
#if defined(DBK_SWEEP_LINE_SSE2)
  return sweep_line_sse2(bytes, from, out);
#else
  return sweep_line_portable(bytes, from, out);
#endif
}

}  // namespace dbk
