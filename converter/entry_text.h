// The text of an interrupt entry at the input's cursor: where it ends (at
// the next separator line or the end of the file), and the portions it is
// written in when it is too long for one entry.
#pragma once

#include <cstddef>

#include "input_stream.h"
#include "setup_file.h"
#include "status.h"

namespace dbk {

// Whether the line `offset` bytes after the cursor is a separator line. It
// must have a whole pattern's worth of bytes left in the file.
Status is_separator_at(InputStream& input, const Setup& setup, std::size_t offset, bool& separator);

// What the next `limit` bytes of entry text hold: where the text ends (the
// next separator or the end of the file), if it ends within them, and the
// end of the last line whose line end begins within them.
struct TextScan {
  std::size_t length = 0;
  bool ends_text = false;
  std::size_t last_line_end = 0;
};

Status scan_text(InputStream& input, const Setup& setup, std::size_t limit, TextScan& scan);

// scan_text for a budget of written bytes (carets and leading apostrophes
// take two): `limit` is set to the bytes of text that the scan looked at,
// which the budget's portion is cut within.
Status scan_written(InputStream& input, const Setup& setup, std::size_t budget, TextScan& scan,
                    std::size_t& limit);

// The portion that a budget gives: the rest of the text when it fits,
// else up to the last line end within the budget, else the budget.
std::size_t portion_of(const TextScan& scan, std::size_t budget, bool& rest_fits);

// Whether `overhead` compiled bytes and the first `length` bytes of `text`,
// written with carets and leading apostrophes doubled, make an entry that
// the compiler takes.
bool compiles(ConstBytes text, std::size_t overhead, std::size_t length);

// The next portion of the text: the portion of the entry limit (in written
// bytes), cut further
// back only where the compiler would refuse it (tabs widen when they are
// expanded). Then it is the portion of the largest budget whose portion
// compiles, 1 when none does. `scan` is the scan of the budget chosen.
Status choose_portion(InputStream& input, const Setup& setup, std::size_t overhead, TextScan& scan,
                      std::size_t& portion, bool& rest_fits);

}  // namespace dbk
