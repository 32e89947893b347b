#include "input_window.h"

#include <algorithm>
#include <array>
#include <optional>

#include "byte_scan.h"
#include "messages.h"
#include "text.h"

namespace dbk {

// Every LF without a CR in front of it becomes a CR; a CR LF text has no
// such LF and is only read. An LF rewritten to CR was an LF for the one
// behind it, so every byte is compared with the original one in front of
// it: a copy of each block keeps the originals, and the loop over the
// block has no branch, so that it is vectorised. On 50 sources of 200 KB
// with LF line ends, this took 19 M of dbkc's 186 M instructions
// (callgrind), and 138 M as a loop that carries the byte in front along.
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
    std::copy_n(data, length, original.begin() + 1);
    for (std::size_t i = 0; i < length; ++i) {
      const Byte c = original[i + 1];
      const Byte lone = flag(c == line_feed) & flag(original[i] != carriage_return);
      data[i] = static_cast<Byte>(c ^ (lone * (line_feed ^ carriage_return)));
    }
    byte_before = original[length];
  }
  return true;
}

namespace {

Status input_failure(RunContext& run) {
  message_line(run, "Error on input.");
  return Status::failed;
}

// Whether a byte follows the full window; the file stays where it was.
Status look_past_full_window(RunContext& run, const InputWindow& window, bool& at_end) {
  const std::optional<std::uint32_t> position = run.platform.tell(window.input_handle);
  if (!position) return input_failure(run);
  std::array<Byte, 1> next{};
  const std::optional<std::size_t> got = run.platform.read_file(window.input_handle, next);
  if (!got || *got > next.size()) return input_failure(run);
  at_end = *got == 0;
  if (!at_end && !run.platform.seek_start(window.input_handle, *position)) return input_failure(run);
  return Status::ok;
}

}  // namespace

// Reads until the free part of the window is full or a read gives nothing.
// A full window is followed by a read of one byte more: if there is one,
// the input goes on and the file is moved back to it. So the end of the
// input is where a read gives nothing, and a file that grew after it was
// listed is read to its real end. Where the size the file had when it was
// opened is known, it spares calls: before that size, more bytes follow a
// full window; at that size or past it, a read that gives less than asked
// has met the end. A file that shrank meanwhile ends at the next read,
// which gives nothing. dbkc knows the size of each source: on 10 of
// bench.py's guide sources of 200 KB it made 64 reads and 30 seeks so,
// against 124 and 110.
Status fill_input_window(RunContext& run, InputWindow& window) {
  Bytes area(run.window_area);
  const std::size_t size = area.size();
  const std::size_t tail = std::min(window.window_tail, size == 0 ? 0 : size - 1);
  std::copy(area.end() - static_cast<std::ptrdiff_t>(tail), area.end(), area.begin());

  // Whether the bytes read so far are known to be fewer than the file has.
  const auto more_known = [&] {
    return window.size_when_opened && window.bytes_read < *window.size_when_opened;
  };
  std::size_t filled = tail;
  bool at_end = false;
  while (filled < size && !at_end) {
    const Bytes free_part = area.subspan(filled);
    const std::optional<std::size_t> got = run.platform.read_file(window.input_handle, free_part);
    if (!got || *got > free_part.size()) return input_failure(run);
    window.bytes_read += *got;
    filled += *got;
    at_end = *got == 0 || (*got < free_part.size() && window.size_when_opened && !more_known());
  }
  if (!at_end && !more_known() && failed(look_past_full_window(run, window, at_end))) return Status::failed;
  window.input_exhausted = at_end;

  window.window_end = filled;
  Bytes fresh = area.subspan(tail, filled - tail);
  if (window.mode == WindowMode::unscrambled)
    for (Byte& c : fresh) c ^= 0x1A;
  if (window.mode == WindowMode::text && !window.known_without_lone_line_feeds &&
      normalise_line_ends(fresh, window.byte_before))
    window.lone_line_feeds_seen = true;

  // The DOS end-of-file mark closes a text; it is not part of it.
  if (window.mode == WindowMode::text && window.input_exhausted && window.window_end > tail &&
      area[window.window_end - 1] == end_of_file_mark)
    --window.window_end;

  window.last_line_end = find_last_byte(ConstBytes(area).first(window.window_end), carriage_return).value_or(0);
  return Status::ok;
}

}  // namespace dbk
