#include "input_stream.h"

#include <cstring>

#include <algorithm>

#include "text.h"

namespace dbk::ilcv {
namespace {

// Lines are read in pieces of this size, so any length passes the window.
constexpr std::size_t line_piece = 16384;

}  // namespace

void InputStream::start(Handle handle, std::uint32_t size) {
  window_.reset(handle, size);
  cursor_ = 0;
  open_ = true;
}

void InputStream::close() {
  if (open_) ctx_.platform.close_file(window_.input_handle);
  open_ = false;
  window_.reset(-1, 0);
  cursor_ = 0;
}

ConstBytes InputStream::view() const {
  return ConstBytes(ctx_.window_area).subspan(cursor_, available());
}

Status InputStream::refill() {
  // Until the input is exhausted every fill fills the whole window, so the
  // unconsumed bytes are the window's last ones, as the fill expects.
  window_.window_tail = available();
  if (failed(fill_input_window(ctx_, window_))) return Status::failed;
  cursor_ = 0;
  // The DOS end-of-file mark that closes a text is not part of it.
  if (window_.input_exhausted && window_.window_end > 0 &&
      ctx_.window_area[window_.window_end - 1] == end_of_file_mark)
    --window_.window_end;
  return Status::ok;
}

Status InputStream::ensure(std::size_t count) {
  count = std::min(count, window_size());
  while (available() < count && !exhausted()) {
    if (failed(refill())) return Status::failed;
  }
  return Status::ok;
}

Status scan_line(InputStream& input, std::size_t offset, std::size_t limit, LineScan& line) {
  // One byte more than the limit shows whether an LF follows a last CR.
  if (failed(input.ensure(offset + limit + 1))) return Status::failed;
  const ConstBytes bytes = input.view();
  const std::size_t stop = std::min(bytes.size(), offset + limit);
  // The first CR or LF: the LF bounds the search for a CR, so a line is
  // looked at about twice by memchr and never byte by byte.
  const Byte* base = bytes.data();
  const std::size_t from = std::min(offset, stop);
  const void* lf = std::memchr(base + from, line_feed, stop - from);
  const std::size_t lf_at = lf != nullptr ? static_cast<std::size_t>(static_cast<const Byte*>(lf) - base) : stop;
  const void* cr = std::memchr(base + from, carriage_return, lf_at - from);
  const std::size_t at = cr != nullptr ? static_cast<std::size_t>(static_cast<const Byte*>(cr) - base) : lf_at;
  if (at < stop) {
    const Byte c = bytes[at];
    line.content = at - offset;
    line.end_length =
        (c == carriage_return && at + 1 < bytes.size() && bytes[at + 1] == line_feed) ? 2 : 1;
    line.complete = true;
    return Status::ok;
  }
  line.end_length = 0;
  line.complete = input.exhausted() && bytes.size() <= offset + limit;
  line.content = (line.complete ? bytes.size() : stop) - std::min(offset, stop);
  return Status::ok;
}

Status read_line(InputStream& input, std::string& content, bool& had_line_end) {
  content.clear();
  for (;;) {
    LineScan line;
    if (failed(scan_line(input, 0, line_piece, line))) return Status::failed;
    const ConstBytes bytes = input.view().first(line.content);
    content.append(bytes.begin(), bytes.end());
    input.consume(line.content + line.end_length);
    if (line.complete) {
      had_line_end = line.end_length != 0;
      return Status::ok;
    }
  }
}

Status skip_line(InputStream& input) {
  for (;;) {
    LineScan line;
    if (failed(scan_line(input, 0, line_piece, line))) return Status::failed;
    input.consume(line.content + line.end_length);
    if (line.complete) return Status::ok;
  }
}

}  // namespace dbk::ilcv
