#include "input_stream.h"

#include <cstring>

#include <algorithm>

#include "text.h"

namespace dbk {
namespace {

// Lines are read in pieces of this size, so any length passes the window.
// The first piece is shorter: most lines are, and the window then need not
// hold as much ahead of them (each refill carries less).
constexpr std::size_t line_piece = 16384;
constexpr std::size_t first_line_piece = 512;

// The first CR or LF in [from, stop), or `stop`. Each is looked for by
// memchr, the LF first and the CR only before it, a stretch of 256 bytes
// at a time: where the lines end with CR alone, the search for an LF
// must not run to `stop` on every line.
std::size_t find_line_end(ConstBytes bytes, std::size_t from, std::size_t stop) {
  constexpr std::size_t stretch = 256;
  const Byte* base = bytes.data();
  for (std::size_t start = from; start < stop; start += stretch) {
    const std::size_t end = std::min(stop, start + stretch);
    const void* lf = std::memchr(base + start, line_feed, end - start);
    const std::size_t lf_at = lf != nullptr ? static_cast<std::size_t>(static_cast<const Byte*>(lf) - base) : end;
    const void* cr = std::memchr(base + start, carriage_return, lf_at - start);
    if (cr != nullptr) return static_cast<std::size_t>(static_cast<const Byte*>(cr) - base);
    if (lf != nullptr) return lf_at;
  }
  return stop;
}

}  // namespace

void InputStream::start(Handle handle) {
  window_.reset(handle);
  cursor_ = 0;
  open_ = true;
}

void InputStream::close() {
  if (open_) run_.platform.close_file(window_.input_handle);
  open_ = false;
  window_.reset(-1);
  cursor_ = 0;
}

Status InputStream::refill() {
  // Until the input is exhausted every fill fills the whole window, so the
  // unconsumed bytes are the window's last ones, as the fill expects.
  window_.window_tail = available();
  if (failed(fill_input_window(run_, window_))) return Status::failed;
  cursor_ = 0;
  // The DOS end-of-file mark that closes a text is not part of it.
  if (window_.input_exhausted && window_.window_end > 0 &&
      run_.window_area[window_.window_end - 1] == end_of_file_mark)
    --window_.window_end;
  return Status::ok;
}

Status InputStream::fill_for(std::size_t count) {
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
  const std::size_t at = find_line_end(bytes, std::min(offset, stop), stop);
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
  for (std::size_t piece = first_line_piece;; piece = line_piece) {
    LineScan line;
    if (failed(scan_line(input, 0, piece, line))) return Status::failed;
    content.append(as_text(input.view().first(line.content)));
    input.consume(line.content + line.end_length);
    if (line.complete) {
      had_line_end = line.end_length != 0;
      return Status::ok;
    }
  }
}

Status skip_line(InputStream& input) {
  for (std::size_t piece = first_line_piece;; piece = line_piece) {
    LineScan line;
    if (failed(scan_line(input, 0, piece, line))) return Status::failed;
    input.consume(line.content + line.end_length);
    if (line.complete) return Status::ok;
  }
}

}  // namespace dbk
