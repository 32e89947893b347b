// The reader's keys and what they do.
#include "view_help.h"

#include <algorithm>
#include <array>

namespace dbk {

namespace {

// Each text fits beside the keys on a screen of 80 columns.
constexpr std::array<KeyHelp, 23> key_table = {{
    {"F1, h", "this list of keys; Esc, F1 or h again leaves it"},
    {"Up, Down", "the line above or below; an entry scrolls"},
    {"Page Up, Page Down", "a screen up or down"},
    {"Home, End", "the first or the last line"},
    {"Enter", "open the chosen line or follow the chosen see-also name"},
    {"Left, Right", "choose a see-also name; elsewhere open the menu bar"},
    {"Tab, F10", "the menu bar: Left and Right between menus, Enter opens"},
    {"Esc, Backspace", "back to the place before"},
    {"+, Ctrl-Right", "the next entry of the chain"},
    {"-, Ctrl-Left", "the previous entry of the chain"},
    {"u", "up to the short list that holds the entry"},
    {"/", "search the text on screen"},
    {"n", "the next place of that search"},
    {"?", "search every guide given, into a list of hits"},
    {"s", "save the entry's text as UTF-8 into a file you name"},
    {"letters, digits", "in a list: the next line that begins with those typed"},
    {"", "(case ignored; a space goes on, any other key starts again;"},
    {"", "h, n, q and u are keys until a letter is typed: type them"},
    {"", "as capitals to look for them)"},
    {"q, Ctrl-C", "quit"},
    {"mouse click", "a menu title, a line, a see-also name or a key of the"},
    {"", "status line: as Enter on it; the wheel scrolls"},
    {"Shift+mouse", "the terminal's own selection, to copy text"},
}};

}  // namespace

std::span<const KeyHelp> view_key_help() { return key_table; }

std::string view_keys_text() {
  std::size_t width = 0;
  for (const KeyHelp& row : key_table) width = std::max(width, row.keys.size());
  std::string text;
  for (const KeyHelp& row : key_table) {
    text += "  " + std::string(row.keys) + std::string(width - row.keys.size() + 2, ' ');
    text += std::string(row.does) + "\n";
  }
  return text;
}

}  // namespace dbk
