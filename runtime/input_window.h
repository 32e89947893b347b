// The input window: files are read in large blocks, the unconsumed tail of
// one block carried to the start of the window for the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "run_context.h"
#include "status.h"

namespace dbk {

enum class WindowMode {
  // Guide sources, link files, the converter's lists: a lone LF ends a line
  // as CR LF and a lone CR do, and a final Ctrl-Z is not text.
  text,
  // Object files: every byte read is unscrambled.
  unscrambled,
  // Bytes as they are.
  raw,
};

struct InputWindow {
  WindowMode mode = WindowMode::text;
  Handle input_handle = -1;
  std::size_t window_tail = 0;   // unconsumed bytes at the end of the full window
  std::size_t window_end = 0;    // valid bytes after a fill
  std::size_t last_line_end = 0; // position of the last CR, 0 when none
  bool input_exhausted = false;
  Byte byte_before = 0;          // last byte of the previous read, for line ends
  bool lone_line_feeds_seen = false;  // a text fill rewrote an LF
  // A second reading of a text whose first one met no lone LF need not
  // look for them again.
  bool known_without_lone_line_feeds = false;

  // The size the file had when it was opened, where the program knows it,
  // and the bytes read since the reset: while fewer have been read, more
  // follow, and no read of one byte more need tell so.
  std::optional<std::uint64_t> size_when_opened = std::nullopt;
  std::uint64_t bytes_read = 0;

  // Starts a new file, read from its start: nothing carried, not
  // exhausted. The input ends where a read gives nothing, or gives less
  // than asked once the size the file had when it was opened is reached;
  // a file that grew after it was listed is read to its real end.
  void reset(Handle handle, std::optional<std::uint64_t> size = std::nullopt) {
    input_handle = handle;
    window_tail = 0;
    window_end = 0;
    last_line_end = 0;
    input_exhausted = false;
    byte_before = 0;
    lone_line_feeds_seen = false;
    known_without_lone_line_feeds = false;
    size_when_opened = size;
    bytes_read = 0;
  }
};

Status fill_input_window(RunContext& run, InputWindow& window);

// Rewrites text so that every line ends with CR or CR LF: an LF that has
// no CR before it becomes a CR. `byte_before` carries across calls. The
// result tells whether an LF was rewritten.
bool normalise_line_ends(Bytes bytes, Byte& byte_before);

}  // namespace dbk
