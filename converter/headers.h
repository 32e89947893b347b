// The exact lines that begin and continue the entries of interrupt files.
// Positions of a line that lie beyond its end read as blanks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "setup_file.h"

namespace dbk {

struct EntryHeader {
  std::string text;
  std::size_t short_length = 0;  // the short line with "!short: ", without its CR LF
};

// The character at a position of a line, a blank beyond its end.
inline char char_at(std::string_view line, std::size_t position) {
  return position < line.size() ? line[position] : ' ';
}

EntryHeader build_section_header(std::string_view separator, const Setup& setup);
EntryHeader build_interrupt_header(std::string_view separator, std::string_view first_line,
                                   const Setup& setup);
// The header's first line alone, its short line ("!short: " and the short
// text, without its line end), appended to `out`; it gives the size of the
// whole header. The index run needs no more of most entries.
std::size_t append_interrupt_short_line(std::string& out, std::string_view separator, std::string_view first_line,
                                        const Setup& setup);
// Built from the header's first line, its short line.
std::string build_continuation_header(std::string_view header);

}  // namespace dbk
