// Drawing the reader's screen into a grid of cells.
#include "view_render.h"

#include <algorithm>

#include "view_layout.h"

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
  void draw_bar() {
    paint_.fill(0, CellRole::bar);
    if (!state_.has_menus()) {
      const std::u32string title = place_.screen == Screen::shelf ? U"Guides"
                                   : place_.screen == Screen::help ? U"Keys"
                                                                   : U"Search";
      paint_.text(0, 1, title, CellRole::bar);
      return;
    }
    const std::vector<BarTitle> titles = bar_titles(state_);
    for (std::size_t k = 0; k < titles.size(); ++k) {
      const bool open = state_.overlay == Overlay::menu && k == state_.menu.menu;
      paint_.text(0, titles[k].column, titles[k].text, open ? CellRole::bar_selected : CellRole::bar);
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
      if (place_.screen == Screen::hits && line < state_.search.hits.size()) {
        const SearchHit& found = state_.search.hits[line];
        paint_.role(row + 1, found.match, found.match + found.match_length, CellRole::hit);
      }
    }
    if (lines.empty() && height > 0) {
      const std::u32string empty =
          place_.screen == Screen::nothing ? U" Nothing in this guide can be shown." : U" (empty)";
      paint_.text(1, 0, empty, CellRole::text);
    }
  }

  // The see-also names in a bar, each in a slot of its own, the chosen
  // one in brackets, one that leads nowhere marked.
  void draw_see_also(std::size_t row) {
    const SeeAlsoBar bar = see_also_bar(state_);
    paint_.fill(row, CellRole::bar);
    paint_.text(row, 0, U" See also:", CellRole::bar);
    for (std::size_t k = 0; k < bar.slots.size(); ++k) {
      if (!bar.slots[k].shown) continue;
      const CellRole role = k == place_.cursor                              ? CellRole::link_selected
                            : state_.page.see_also[k].record == nowhere ? CellRole::dead_link
                                                                         : CellRole::link;
      paint_.text(row, bar.slots[k].column, bar.slots[k].text, role);
    }
    if (bar.more_before) paint_.cell(row, see_also_label_width, U'\u00AB', CellRole::bar);
    if (bar.more_after && state_.columns > 0) paint_.cell(row, state_.columns - 1, U'\u00BB', CellRole::bar);
  }

  void draw_menu() {
    const PullDown box = pull_down(state_);
    const std::size_t bottom = box.prompts.size() + 2;
    for (std::size_t row = 1; row <= bottom; ++row) {
      for (std::size_t column = box.left; column <= box.right; ++column) {
        char32_t c = U' ';
        const bool edge_row = row == 1 || row == bottom;
        const bool edge_column = column == box.left || column == box.right;
        if (edge_row && edge_column)
          c = row == 1 ? (column == box.left ? U'\u250C' : U'\u2510') : (column == box.left ? U'\u2514' : U'\u2518');
        else if (edge_row) c = U'\u2500';
        else if (edge_column) c = U'\u2502';
        paint_.cell(row, column, c, CellRole::menu);
      }
    }
    for (std::size_t k = 0; k < box.prompts.size(); ++k) {
      const bool chosen = k == state_.menu.item;
      const CellRole role = chosen ? CellRole::menu_selected : CellRole::menu;
      if (chosen) paint_.role(k + 2, box.left + 1, box.right, role);
      paint_.text(k + 2, box.left + 2, box.prompts[k], role);
    }
  }

  void draw_status(std::size_t row) {
    const StatusLine status = status_line(state_);
    const CellRole role = status.prompt ? CellRole::prompt : CellRole::status;
    paint_.fill(row, CellRole::status);
    paint_.text(row, 0, std::u32string_view(status.text).substr(0, status.text_width), role);
    for (const StatusKey& key : status.keys) paint_.text(row, key.column, key.text, CellRole::status);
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
