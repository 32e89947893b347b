// The written form of the lines of data and plain files, and the short
// lines that begin their entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bytes.h"

namespace dbk {

// Turns one line into its written form, in as many pieces as it comes in:
// a leading apostrophe is doubled (so the compiler keeps it as text), every
// other '^' is doubled and every TAB expanded to the next multiple of 8.
class TextLineCopier {
 public:
  void feed(ConstBytes piece, std::string& out);

 private:
  std::size_t column_ = 0;
  bool at_start_ = true;
};

std::string copy_text_line(std::string_view line);

// "!short: " and the title line up to 76 columns, TABs expanded and every
// '^' doubled (one column), then an empty line.
std::string titled_short(std::string_view title_line);
// The same, appended to `out`.
void append_titled_short(std::string& out, std::string_view title_line);
// What titled_short's text takes compiled, from what its text behind the
// colon takes: that text is never empty and holds no TAB and no line end,
// so "!short" and the colon take a byte each, and each line end one.
constexpr std::size_t titled_short_compiled(std::size_t after_colon_compiled) { return 7 + after_colon_compiled + 1; }

// Where the line that holds `from` ends: its first CR or LF from there,
// or the end of the text. A short line is walked byte by byte, cheaper
// than a search per byte for either of the two.
std::size_t line_end_at(std::string_view text, std::size_t from);

// A title as it is written for the reader to show it: every '^' doubled,
// since a lone one begins an attribute.
std::string escaped_title(std::string_view title);
// The same, appended to `out`.
void append_escaped_title(std::string& out, std::string_view title);
// The bytes of a written title that make its first `columns` columns; a
// doubled '^' is one column and is never cut in two.
std::size_t title_bytes_for_columns(std::string_view written, std::size_t columns);

// Interrupt text in its written form: every '^' doubled, and an apostrophe
// that begins a line doubled, so that the compiler keeps the line as text.
// TABs stay. The text begins at a line start.
void escape_interrupt_text(ConstBytes text, std::string& out);
// How many bytes the written form adds to the text.
std::size_t interrupt_text_growth(ConstBytes text);
// The longest start of the text whose written form takes at most `budget`
// bytes.
std::size_t interrupt_text_within(ConstBytes text, std::size_t budget);

// Titles of untitled entries: the file name before its first '.', a blank
// and the entry number, three digits or as many as it needs.
class GeneratedTitles {
 public:
  void start(std::string_view file_name);
  void next_entry_number();
  std::string title() const;
  // The short line and the header of an untitled entry.
  std::string generated_short() const;

 private:
  std::string base_;
  std::uint32_t entry_number_ = 1;
};

// A number with leading zeros to three digits, more when it needs them.
std::string three_digits(std::uint32_t number);

}  // namespace dbk
