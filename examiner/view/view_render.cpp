// Drawing the reader's screen into a grid of cells.
#include "view_render.h"

#include <algorithm>

namespace dbk::viewer {

namespace {

// Draws into a grid; everything outside it is dropped.
class Painter {
 public:
  explicit Painter(ViewGrid& grid) : grid_(grid) {}

  void cell(std::size_t row, std::size_t column, char32_t c, CellRole role, const TextLook& look = {}) {
    if (row >= grid_.rows || column >= grid_.columns) return;
    grid_.cells[row * grid_.columns + column] = {c, look, role};
  }
  // Text from `column`; the column behind it.
  std::size_t text(std::size_t row, std::size_t column, std::u32string_view text, CellRole role,
                   const TextLook& look = {}) {
    for (const char32_t c : text) cell(row, column++, c, role, look);
    return column;
  }
  void fill(std::size_t row, CellRole role) {
    for (std::size_t column = 0; column < grid_.columns; ++column) cell(row, column, U' ', role);
  }
  void role(std::size_t row, std::size_t from, std::size_t to, CellRole role) {
    if (row >= grid_.rows) return;
    for (std::size_t column = from; column < to && column < grid_.columns; ++column)
      grid_.cells[row * grid_.columns + column].role = role;
  }

 private:
  ViewGrid& grid_;
};

class Renderer {
 public:
  Renderer(const ViewState& state, Painter& paint) : state_(state), place_(state.place), paint_(paint) {}

  void draw() {
    draw_bar();
    draw_lines();
    if (!state_.page.see_also.empty() && state_.rows >= 3) draw_see_also(state_.rows - 2);
    if (state_.overlay == Overlay::menu) draw_menu();
    if (state_.rows >= 2) draw_status(state_.rows - 1);
  }

 private:
  // Where each menu's title starts in the bar.
  std::vector<std::size_t> menu_columns() const {
    std::vector<std::size_t> starts;
    std::size_t column = 1;
    for (const MenuView& view : state_.guide().menus) {
      starts.push_back(column);
      column += trimmed_display_characters(view.title).size() + 2;
    }
    return starts;
  }

  void draw_bar() {
    paint_.fill(0, CellRole::bar);
    if (!state_.has_menus()) {
      const std::u32string title = place_.screen == Screen::shelf ? U"Guides" : U"Search";
      paint_.text(0, 1, title, CellRole::bar);
      return;
    }
    const std::vector<std::size_t> starts = menu_columns();
    for (std::size_t k = 0; k < starts.size(); ++k) {
      const std::u32string title = trimmed_display_characters(state_.guide().menus[k].title);
      const bool open = state_.overlay == Overlay::menu && k == state_.menu.menu;
      paint_.text(0, starts[k] - 1, U" " + title + U" ", open ? CellRole::bar_selected : CellRole::bar);
    }
  }

  void draw_lines() {
    const std::vector<std::vector<TextRun>>& lines = state_.page.lines;
    const std::optional<TextHit>& hit = state_.search.hit;
    const std::size_t height = state_.page_height();
    for (std::size_t row = 0; row < height && place_.top + row < lines.size(); ++row) {
      const std::size_t line = place_.top + row;
      const bool chosen = state_.is_list() && line == place_.cursor;
      if (chosen) paint_.fill(row + 1, CellRole::selected);
      std::size_t column = 0;
      for (const TextRun& run : lines[line])
        column = paint_.text(row + 1, column, run.text, chosen ? CellRole::selected : CellRole::text, run.look);
      if (hit && hit->line == line) paint_.role(row + 1, hit->column, hit->column + hit->length, CellRole::hit);
    }
    if (lines.empty() && height > 0) {
      const std::u32string empty =
          place_.screen == Screen::nothing ? U" Nothing in this guide can be shown." : U" (empty)";
      paint_.text(1, 0, empty, CellRole::text);
    }
  }

  // The see-also names in a bar, each in a slot of its own, the chosen
  // one in brackets, one that leads nowhere marked; moved left so that
  // the chosen one is in view.
  void draw_see_also(std::size_t row) {
    const std::vector<SeeAlsoLink>& see_also = state_.page.see_also;
    paint_.fill(row, CellRole::bar);
    constexpr std::size_t label_width = 10;
    std::vector<std::u32string> slots;
    std::vector<std::size_t> starts;
    std::size_t column = label_width;
    for (std::size_t k = 0; k < see_also.size(); ++k) {
      const SeeAlsoLink& link = see_also[k];
      const std::u32string name = (link.record == nowhere ? U"\u00D7" : U"") + link.name;
      slots.push_back(k == place_.cursor ? U"[" + name + U"]" : U" " + name + U" ");
      starts.push_back(column);
      column += slots.back().size() + 1;
    }
    const std::size_t chosen_end = starts[place_.cursor] + slots[place_.cursor].size();
    const std::size_t shift = chosen_end + 1 > state_.columns ? chosen_end + 1 - state_.columns : 0;
    paint_.text(row, 0, U" See also:", CellRole::bar);
    for (std::size_t k = 0; k < see_also.size(); ++k) {
      if (starts[k] < shift + label_width) continue;
      const CellRole role = k == place_.cursor                 ? CellRole::link_selected
                            : see_also[k].record == nowhere ? CellRole::dead_link
                                                            : CellRole::link;
      paint_.text(row, starts[k] - shift, slots[k], role);
    }
  }

  void draw_menu() {
    const MenuView& view = state_.guide().menus[state_.menu.menu];
    std::vector<std::u32string> prompts;
    std::size_t width = 0;
    for (const StoredText& prompt : view.prompts) {
      prompts.push_back(trimmed_display_characters(prompt));
      width = std::max(width, prompts.back().size());
    }
    const std::size_t left = menu_columns()[state_.menu.menu] - 1;
    const std::size_t right = left + width + 3;
    const std::size_t bottom = prompts.size() + 2;
    for (std::size_t row = 1; row <= bottom; ++row) {
      for (std::size_t column = left; column <= right; ++column) {
        char32_t c = U' ';
        const bool edge_row = row == 1 || row == bottom;
        const bool edge_column = column == left || column == right;
        if (edge_row && edge_column)
          c = row == 1 ? (column == left ? U'\u250C' : U'\u2510') : (column == left ? U'\u2514' : U'\u2518');
        else if (edge_row) c = U'\u2500';
        else if (edge_column) c = U'\u2502';
        paint_.cell(row, column, c, CellRole::menu);
      }
    }
    for (std::size_t k = 0; k < prompts.size(); ++k) {
      const bool chosen = k == state_.menu.item;
      const CellRole role = chosen ? CellRole::menu_selected : CellRole::menu;
      if (chosen) paint_.role(k + 2, left + 1, right, role);
      paint_.text(k + 2, left + 2, prompts[k], role);
    }
  }

  std::u32string position_text() const {
    const std::size_t lines = state_.page.lines.size();
    if (lines == 0) return {};
    if (state_.is_list()) return number_text(place_.cursor + 1) + U" of " + number_text(lines);
    return U"line " + number_text(place_.top + 1) + U" of " + number_text(lines);
  }

  void draw_status(std::size_t row) {
    paint_.fill(row, CellRole::status);
    if (state_.overlay == Overlay::prompt) {
      const std::u32string label =
          state_.prompt.kind == PromptKind::entry ? U" Search this entry: " : U" Search every guide: ";
      const std::size_t column = paint_.text(row, 0, label + state_.prompt.text, CellRole::prompt);
      paint_.cell(row, column, U'_', CellRole::prompt);
      return;
    }
    const bool in_guide = state_.in_guide();
    const std::u32string title = in_guide ? state_.guide().title : std::u32string();
    std::u32string here = state_.page.where;
    std::u32string position = position_text();
    if (state_.overlay == Overlay::menu) {
      const MenuView& view = state_.guide().menus[state_.menu.menu];
      const std::size_t item = state_.menu.item;
      here = trimmed_display_characters(view.title);
      if (item < view.prompts.size()) here += U": " + trimmed_display_characters(view.prompts[item]);
      position = U"item " + number_text(item + 1) + U" of " + number_text(view.prompts.size());
    }
    std::u32string note = state_.message;
    if (note.empty() && in_guide) note = screen_text(state_.guide().problem);
    // The whole line where it fits; else without the guide's title, then
    // without where one is, so that a message is read whole.
    const std::vector<std::vector<std::u32string>> layouts = {
        {title, here, position, note}, {here, position, note}, {position, note}, {note}};
    std::u32string text;
    for (const std::vector<std::u32string>& parts : layouts) {
      text = U" ";
      for (const std::u32string& part : parts) {
        if (part.empty()) continue;
        if (text.size() > 1) text += U" | ";
        text += part;
      }
      if (text.size() < state_.columns) break;
    }
    paint_.text(row, 0, text, CellRole::status);
    const std::u32string keys = U"Tab menu  / ? search  Esc back  q quit ";
    if (note.empty() && text.size() + keys.size() + 2 <= state_.columns)
      paint_.text(row, state_.columns - keys.size(), keys, CellRole::status);
  }

  const ViewState& state_;
  const Place& place_;
  Painter& paint_;
};

}  // namespace

ViewGrid render(const ViewState& state) {
  ViewGrid grid;
  grid.rows = state.rows;
  grid.columns = state.columns;
  grid.cells.assign(state.rows * state.columns, ViewCell{});
  Painter paint(grid);
  Renderer(state, paint).draw();
  return grid;
}

}  // namespace dbk::viewer
