// An input file read through the input window, seen as a stream of bytes
// with a cursor. Callers ask for as many bytes ahead as they need (never
// more than the window holds); the unconsumed rest is carried by each
// refill, so what they see never depends on where the refills fall.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "input_window.h"
#include "run_context.h"
#include "status.h"

namespace dbk {

class InputStream {
 public:
  explicit InputStream(RunContext& run) : run_(run) { window_.mode = WindowMode::raw; }

  // Starts reading an open file, to where a read gives nothing.
  void start(Handle handle);
  void close();
  bool is_open() const { return open_; }

  // Makes at least `count` bytes available from the cursor, fewer only when
  // the file ends first. A count above the window size is taken as that size.
  Status ensure(std::size_t count) {
    // Most calls find the bytes there already.
    return available() >= std::min(count, window_size()) ? Status::ok : fill_for(count);
  }
  std::size_t available() const { return window_.window_end - cursor_; }
  bool exhausted() const { return window_.input_exhausted; }
  bool at_end() const { return exhausted() && available() == 0; }
  ConstBytes view() const { return ConstBytes(run_.window_area).subspan(cursor_, available()); }
  Byte byte(std::size_t offset) const { return view()[offset]; }
  void consume(std::size_t count) { cursor_ += std::min(count, available()); }
  std::size_t window_size() const { return run_.window_area.size(); }

 private:
  Status refill();
  Status fill_for(std::size_t count);

  RunContext& run_;
  InputWindow window_;
  std::size_t cursor_ = 0;
  bool open_ = false;
};

// One line as far as a scan looked at it. A line ends at CR LF, a lone CR
// or a lone LF; the last line of a file needs no line end.
struct LineScan {
  std::size_t content = 0;     // bytes before the line end (or looked at)
  std::size_t end_length = 0;  // 0, 1 or 2
  bool complete = false;       // false: the line goes on past `limit`
};

// Scans the line that begins `offset` bytes after the cursor, looking at
// no more than `limit` bytes of it.
Status scan_line(InputStream& input, std::size_t offset, std::size_t limit, LineScan& line);
// Reads the line at the cursor, of any length, and moves past its line end.
Status read_line(InputStream& input, std::string& content, bool& had_line_end);
Status skip_line(InputStream& input);

}  // namespace dbk
