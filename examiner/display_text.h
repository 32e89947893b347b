// A stored line of a long entry or a short text as a reader shows it: space
// runs expanded, each byte through code page 437, the display codes turned
// into looks. The exports and the viewer all draw from this one reading, so
// that a guide looks the same in a browser, in Markdown and on a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code_page.h"
#include "database_reader.h"

namespace dbk {

// How a run of text looks. ^b, ^u and ^r switch bold, underline and
// reverse on and off; ^aXX sets the colour attribute of the display (low
// four bits the foreground, high four the background, of the 16 colours);
// ^n returns to the normal look, colour included.
struct TextLook {
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool coloured = false;
  std::uint8_t attribute = 0;  // when coloured

  bool plain() const { return !bold && !underline && !reverse && !coloured; }
  std::uint8_t foreground() const { return attribute & 0x0F; }
  std::uint8_t background() const { return attribute >> 4; }
  friend bool operator==(const TextLook&, const TextLook&) = default;
};

// Characters of one look. No run is empty, and two runs in a row differ in
// their look.
struct TextRun {
  TextLook look;
  std::u32string text;
};

// A line as shown: ^cXX gives the character of code XX, ^^ a caret, and a
// code that readers do not know stays as written. Every character is a
// printable one: control bytes show as their code page 437 glyphs.
std::vector<TextRun> display_runs(const StoredText& text);

// The same line's characters without their looks.
std::u32string display_characters(const StoredText& text);

// Characters without the spaces before and after them.
std::u32string trimmed_characters(std::u32string_view text);
// A title, a prompt or a name as shown on one line: its characters,
// trimmed.
std::u32string trimmed_display_characters(const StoredText& text);

// The length of the display code at `at` (a caret), or 0 when readers do
// not know it: ^aXX and ^cXX with two hex digits, ^b ^n ^r ^u, ^^.
std::size_t display_code_length(std::string_view text, std::size_t at);

}  // namespace dbk
