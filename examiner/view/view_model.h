// The reader of guides on a terminal, without the terminal: the shelf of
// guides, the screen the user is on, the history of where they have been
// and the status line. `handle` takes one key at a time; `render` gives the
// screen as a grid of cells, which the terminal layer only draws. Every
// character in a cell comes from display_runs or from the viewer's own
// texts, whatever comes from outside them made printable, so none is a
// control character and no byte of a guide can reach the terminal as one.
// The model keeps each guide's index and the one entry on screen; a search
// of a whole guide reads its entries one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display_text.h"

namespace dbk {

namespace viewer {
struct ViewState;
}

// The keys the reader knows, the mouse's among them. `character` carries
// a typed character, for a prompt and for going to a line in a list.
enum class ViewKeyKind : std::uint8_t {
  up,
  down,
  left,
  right,
  page_up,
  page_down,
  home,
  end,
  enter,
  escape,     // back, or out of a pull-down or the prompt
  backspace,  // back, or one character less in the prompt
  next,       // + or Ctrl-Right: the next entry of the chain
  previous,   // - or Ctrl-Left
  parent,     // u
  menu,       // Tab or F10: the menu bar
  search,     // /
  search_next,  // n
  search_all,   // ?
  quit,       // q
  help,       // F1 or h: the list of keys
  save,       // s: the entry's text into a file
  click,      // the left button at `row`, `column`
  wheel_up,
  wheel_down,
  character,
};

struct ViewKey {
  ViewKeyKind kind = ViewKeyKind::character;
  char32_t character = 0;
  std::size_t row = 0;  // of a click
  std::size_t column = 0;
};

// The key of a typed character as the terminal hands it over: the command
// keys by their letters (which keep the character, for the prompt),
// anything else as a character.
ViewKey key_of_character(char32_t character);

// Whether a file can go on the shelf: a database by the reader's test of
// its first bytes, with the whole of its header.
bool is_shelf_database(const GuideBytes& file);

// What a cell is part of, which the terminal shows by colour or attribute.
enum class CellRole : std::uint8_t {
  text,           // a guide's text, in its own look
  bar,            // the menu bar
  bar_selected,   // the open menu's title in the bar
  menu,           // a pull-down and its frame
  menu_selected,  // the chosen item of a pull-down
  selected,       // the cursor line of a list
  link,           // a see-also name
  link_selected,  // the chosen see-also name
  dead_link,      // a see-also name that leads nowhere
  hit,            // a search hit in the text
  status,         // the status line
  prompt,         // the search prompt
};

struct ViewCell {
  char32_t character = U' ';
  TextLook look;
  CellRole role = CellRole::text;
  friend bool operator==(const ViewCell&, const ViewCell&) = default;
};

struct ViewGrid {
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<ViewCell> cells;  // row after row

  const ViewCell& at(std::size_t row, std::size_t column) const { return cells[row * columns + column]; }
  // A row's characters, trailing spaces kept, as UTF-8.
  std::string row_text(std::size_t row) const;
};

// A guide on the shelf: its name and where its bytes come from. It is
// indexed when it is first opened or searched.
struct ShelfGuide {
  std::string name;
  std::shared_ptr<const GuideBytes> source;
};

// How `s` saves an entry's text: into the file at `path` (a name the
// user typed), complete or not at all. A file already there is left as it
// is and `exists` given unless `replace`.
enum class SaveOutcome : std::uint8_t { saved, exists, failed };
using SaveText = std::function<SaveOutcome(const std::string& path, std::string_view text, bool replace,
                                           std::string& reason)>;

class ViewModel {
 public:
  // One guide opens at its first menu's first item; several, or a folder
  // (`shelf_first`), open at the shelf. Without `save`, `s` says that it
  // cannot save.
  ViewModel(std::vector<ShelfGuide> guides, bool shelf_first, SaveText save = {});
  ~ViewModel();
  ViewModel(const ViewModel&) = delete;
  ViewModel& operator=(const ViewModel&) = delete;

  void handle(const ViewKey& key);
  // The screen at this size; it also becomes the size that paging uses.
  ViewGrid render(std::size_t rows, std::size_t columns);
  bool finished() const;

 private:
  std::unique_ptr<viewer::ViewState> state_;
};

}  // namespace dbk
