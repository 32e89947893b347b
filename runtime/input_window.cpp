#include "input_window.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include "byte_vector.h"
#include "messages.h"
#include "text.h"

namespace dbk {

namespace {

// Whether an LF without a CR in front of it is among the bytes from `at`
// on, where at > 0; the few bytes left over after a whole step.
bool lone_line_feed_in_rest(ConstBytes bytes, std::size_t at) {
  Byte found = 0;
  for (; at < bytes.size(); ++at)
    found |= flag(bytes[at] == line_feed) & flag(bytes[at - 1] != carriage_return);
  return found != 0;
}

// Each byte from the second on against the one in front of it, sixty-four
// at a time.
bool lone_line_feed_narrow(ConstBytes bytes) {
  const ByteVector line_feeds = ByteVector{} + line_feed, carriage_returns = ByteVector{} + carriage_return;
  const auto lone_in = [&](std::size_t at) {
    const ByteVector here = load_vector(bytes.data() + at), before = load_vector(bytes.data() + at - 1);
    return reinterpret_cast<ByteVector>((here == line_feeds) & (before != carriage_returns));
  };
  constexpr std::size_t step = 4 * byte_vector_size;
  std::size_t at = 1;
  for (; bytes.size() - at >= step; at += step) {
    const ByteVector lone = lone_in(at) | lone_in(at + 16) | lone_in(at + 32) | lone_in(at + 48);
    if (lane_mask(lone) != 0) return true;
  }
  return lone_line_feed_in_rest(bytes, at);
}

#if defined(__x86_64__)
// The same in two steps of thirty-two bytes, for machines with AVX2. No
// wide vector leaves this function.
[[gnu::target("avx2")]] WideByteVector lone_line_feeds_wide(const Byte* at) {
  const WideByteVector here = load_wide_vector(at), before = load_wide_vector(at - 1);
  return reinterpret_cast<WideByteVector>((here == line_feed) & (before != carriage_return));
}

[[gnu::target("avx2")]] bool lone_line_feed_wide(ConstBytes bytes) {
  constexpr std::size_t step = 2 * sizeof(WideByteVector);
  std::size_t at = 1;
  for (; bytes.size() - at >= step; at += step) {
    const Byte* const from = bytes.data() + at;
    if (wide_lane_mask(lone_line_feeds_wide(from) | lone_line_feeds_wide(from + sizeof(WideByteVector))) != 0)
      return true;
  }
  return lone_line_feed_in_rest(bytes, at);
}
#endif

// The position of the last CR in the bytes. Sixteen bytes a step from the
// end: an object file, read through the same window, may have none in the
// whole window.
std::optional<std::size_t> last_carriage_return(ConstBytes bytes) {
  const ByteVector carriage_returns = ByteVector{} + carriage_return;
  std::size_t end = bytes.size();
  for (; end >= byte_vector_size; end -= byte_vector_size) {
    const std::size_t start = end - byte_vector_size;
    const ByteVector lanes = reinterpret_cast<ByteVector>(load_vector(bytes.data() + start) == carriage_returns);
    if (const std::uint32_t found = lane_mask(lanes); found != 0)
      return start + static_cast<std::size_t>(31 - std::countl_zero(found));
  }
  while (end > 0)
    if (bytes[--end] == carriage_return) return end;
  return std::nullopt;
}

}  // namespace

// Whether an LF without a CR in front of it is among the bytes; a CR LF
// text has none, and this read-only sweep is all it costs.
bool has_lone_line_feed(ConstBytes bytes, Byte byte_before) {
  if (bytes.empty()) return false;
  if (bytes[0] == line_feed && byte_before != carriage_return) return true;
#if defined(__x86_64__)
  if (wide_vectors()) return lone_line_feed_wide(bytes);
#endif
  return lone_line_feed_narrow(bytes);
}

// An LF rewritten to CR was an LF for the one behind it, so every byte is
// compared with the original one in front of it. A copy of each block
// keeps the originals, which lets the compiler vectorise the loop.
bool normalise_line_ends(Bytes bytes, Byte& byte_before) {
  if (!has_lone_line_feed(bytes, byte_before)) {
    if (!bytes.empty()) byte_before = bytes.back();
    return false;
  }
  constexpr std::size_t block = 256;
  std::array<Byte, block + 1> original;
  for (std::size_t start = 0; start < bytes.size(); start += block) {
    const std::size_t length = std::min(block, bytes.size() - start);
    Byte* const data = bytes.data() + start;
    original[0] = byte_before;
    std::memcpy(original.data() + 1, data, length);
    for (std::size_t i = 0; i < length; ++i) {
      const Byte c = original[i + 1];
      const Byte lone = flag(c == line_feed) & flag(original[i] != carriage_return);
      data[i] = static_cast<Byte>(c ^ (lone * (line_feed ^ carriage_return)));
    }
    byte_before = original[length];
  }
  return true;
}

Status fill_input_window(RunContext& ctx, InputWindow& window) {
  Bytes area(ctx.window_area);
  const std::size_t size = area.size();
  const std::size_t tail = std::min(window.window_tail, size == 0 ? 0 : size - 1);
  std::copy(area.end() - static_cast<std::ptrdiff_t>(tail), area.end(), area.begin());

  Bytes free_part = area.subspan(tail);
  std::optional<std::size_t> got = ctx.platform.read_file(window.input_handle, free_part);
  if (!got || *got > free_part.size()) {
    message_line(ctx, "Error on input.");
    return Status::failed;
  }
  window.window_end = tail + *got;
  Bytes fresh = area.subspan(tail, *got);
  if (window.mode == WindowMode::unscrambled)
    for (Byte& c : fresh) c ^= 0x1A;
  if (window.mode == WindowMode::text && !window.known_without_lone_line_feeds &&
      normalise_line_ends(fresh, window.byte_before))
    window.lone_line_feeds_seen = true;

  if (*got < free_part.size()) {
    window.input_exhausted = true;
  } else {
    std::optional<std::uint32_t> position = ctx.platform.tell(window.input_handle);
    if (!position) {
      message_line(ctx, "Error on input.");
      return Status::failed;
    }
    if (*position >= window.file_size) window.input_exhausted = true;
  }
  // The DOS end-of-file mark closes a text; it is not part of it.
  if (window.mode == WindowMode::text && window.input_exhausted && window.window_end > tail &&
      area[window.window_end - 1] == end_of_file_mark)
    --window.window_end;

  window.last_line_end = last_carriage_return(ConstBytes(area).first(window.window_end)).value_or(0);
  return Status::ok;
}

}  // namespace dbk
