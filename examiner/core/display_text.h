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

// A title or credit line made a line that display_runs shows as readers
// show the header: its bytes as stored, an FFh as its own character
// rather than the marker of a space run.
StoredText header_line(const StoredText& text);

// A menu text as readers show it, which display_runs then shows: each
// space run as one space.
StoredText menu_line(const StoredText& text);
// A menu with its title and prompts so.
MenuView menu_as_shown(MenuView menu);

// What was cut of menus longer than dbkl stores them.
struct MenuCuts {
  bool texts = false;  // a title or prompt of more than max_menu_text_length bytes
  bool items = false;  // more than max_menu_items items

  bool any() const { return texts || items; }
};

// A menu as dbkl stores one, which is what readers show: at most
// max_menu_items items, its title and each prompt at most
// max_menu_text_length bytes. Every page of an export and every screen of
// the viewer shows the menus, so a file made otherwise would repeat texts
// of any length there; what is cut is noted in `cuts`.
MenuView menu_as_stored(MenuView menu, MenuCuts& cuts);

// The one warning about what was cut, without the file's name; empty when
// nothing was.
std::string menu_cuts_note(const MenuCuts& cuts);

}  // namespace dbk
