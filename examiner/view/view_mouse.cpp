// The mouse: a click does what Enter does on what it falls on, as the
// screen's layout places it (view_layout.h).
#include "view_layout.h"

namespace dbk::viewer {

namespace {

bool within(std::size_t column, std::size_t from, std::size_t width) { return column >= from && column < from + width; }

}  // namespace

void ViewState::click(std::size_t row, std::size_t column) {
  if (rows == 0 || row >= rows) return;
  const std::vector<BarTitle> titles = bar_titles(*this);
  std::size_t title = nowhere;
  if (row == 0)
    for (std::size_t k = 0; k < titles.size(); ++k)
      if (within(column, titles[k].column, titles[k].text.size())) title = k;
  if (overlay == Overlay::menu) {
    const PullDown box = pull_down(*this);
    if (row >= 2 && row < 2 + box.prompts.size() && column > box.left && column < box.right) {
      menu.item = row - 2;
      handle_menu(ViewKey{ViewKeyKind::enter});
    } else if (title != nowhere && title != menu.menu) {
      open_menu(title);
    } else {
      // A click beside the pull-down, or on its own title, closes it.
      overlay = Overlay::none;
    }
    return;
  }
  if (row == 0) {
    if (title != nowhere) open_menu(title);
    return;
  }
  if (row + 1 == rows) {
    for (const StatusKey& key : status_line(*this).keys)
      if (within(column, key.column, key.text.size())) {
        handle(ViewKey{key.key});
        return;
      }
    return;
  }
  if (!page.see_also.empty() && row + 2 == rows) {
    const SeeAlsoBar bar = see_also_bar(*this);
    for (std::size_t k = 0; k < bar.slots.size(); ++k) {
      if (!bar.slots[k].shown || !within(column, bar.slots[k].column, bar.slots[k].text.size())) continue;
      place.cursor = k;
      enter();
      return;
    }
    return;
  }
  const std::size_t line = place.top + row - 1;
  if (is_list() && row <= page_height() && line < page.lines.size()) {
    place.cursor = line;
    enter();
  }
}

}  // namespace dbk::viewer
