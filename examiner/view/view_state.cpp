// Where the reader is and how it moves: the place, its lines and paging,
// and going to other places and back.
#include <algorithm>

#include "view_state.h"

namespace dbk::viewer {

ViewState::ViewState(std::vector<ShelfGuide> guides, bool shelf_first, SaveText save) : shelf(std::move(guides)) {
  saving.save = std::move(save);
  if (shelf.holds_nothing()) {
    place.screen = Screen::nothing;
  } else if (shelf_first || shelf.size() > 1) {
    place.screen = Screen::shelf;
  } else {
    place = shelf.first_place(0);
  }
  load();
}

bool ViewState::is_list() const {
  return place.screen == Screen::shelf || place.screen == Screen::short_list || place.screen == Screen::hits;
}

bool ViewState::in_guide() const {
  return place.screen != Screen::shelf && place.screen != Screen::hits && place.screen != Screen::help;
}

bool ViewState::has_menus() const { return in_guide() && !guide().menus.empty(); }

std::size_t ViewState::page_height() const {
  const std::size_t fixed = 2 + (page.see_also.empty() ? 0 : 1);
  return rows > fixed ? rows - fixed : 0;
}

// --- the lines of the place, paging ---

void ViewState::load() {
  page = page_of(shelf, place, search);
  clamp();
}

void ViewState::clamp() {
  const std::size_t height = std::max<std::size_t>(page_height(), 1);
  const std::size_t lines = page.lines.size();
  if (is_list()) {
    if (lines == 0) place.cursor = 0;
    else place.cursor = std::min(place.cursor, lines - 1);
    if (place.cursor < place.top) place.top = place.cursor;
    if (place.cursor >= place.top + height) place.top = place.cursor + 1 - height;
  } else if (place.screen == Screen::long_entry && !page.see_also.empty()) {
    place.cursor = std::min(place.cursor, page.see_also.size() - 1);
  } else {
    place.cursor = 0;
  }
  const std::size_t last_top = lines > height ? lines - height : 0;
  place.top = std::min(place.top, last_top);
}

void ViewState::move_by(std::ptrdiff_t lines_down) {
  std::size_t& value = is_list() ? place.cursor : place.top;
  if (lines_down < 0) {
    const auto up = static_cast<std::size_t>(-lines_down);
    value = value > up ? value - up : 0;
  } else {
    value += static_cast<std::size_t>(lines_down);
    if (!is_list()) value = std::min(value, page.lines.size());
  }
  clamp();
}

void ViewState::scroll(std::ptrdiff_t lines_down) {
  const std::size_t height = std::max<std::size_t>(page_height(), 1);
  if (lines_down < 0) {
    const auto up = static_cast<std::size_t>(-lines_down);
    place.top = place.top > up ? place.top - up : 0;
  } else {
    place.top += static_cast<std::size_t>(lines_down);
    const std::size_t lines = page.lines.size();
    place.top = std::min(place.top, lines > height ? lines - height : 0);
  }
  if (is_list()) place.cursor = std::clamp(place.cursor, place.top, place.top + height - 1);
  clamp();
}

// --- going places ---

void ViewState::go(const Place& to) {
  history.push(place);
  place = to;
  search.hit.reset();
  load();
}

void ViewState::go_back() {
  const std::optional<Place> last = history.pop();
  if (!last) {
    message = U"nowhere further back; q quits";
    return;
  }
  place = *last;
  search.hit.reset();
  load();
}

void ViewState::go_to_record(std::size_t record, std::u32string_view what) {
  if (record == nowhere) {
    message = std::u32string(what) + U" leads nowhere";
    return;
  }
  go(shelf.entry_place(place.guide, record));
}

void ViewState::enter() {
  switch (place.screen) {
    case Screen::shelf:
      if (place.cursor < shelf.size()) go(shelf.first_place(place.cursor));
      break;
    case Screen::short_list:
      if (place.cursor < page.line_targets.size()) go_to_record(page.line_targets[place.cursor], U"this entry");
      break;
    case Screen::long_entry:
      if (place.cursor < page.see_also.size()) go_to_record(page.see_also[place.cursor].record, U"this see-also name");
      break;
    case Screen::hits:
      if (place.cursor < search.hits.size()) open_hit(search.hits[place.cursor]);
      break;
    case Screen::help:
    case Screen::nothing: break;
  }
}

void ViewState::toggle_help() {
  if (place.screen == Screen::help) go_back();
  else go(Place{Screen::help, place.guide, nowhere, 0, 0});
}

void ViewState::chain(bool forward) {
  if (place.screen != Screen::long_entry) {
    message = U"only an entry has a next and a previous one";
    return;
  }
  const GuideIndex& index = guide().examination->index;
  const BlockHeader& header = index.records[place.record].header;
  const std::size_t record = shelf.entry_record(place.guide, forward ? header.next_position : header.previous_position);
  if (record == nowhere || index.records[record].kind() != block_long_entry) {
    message = forward ? U"the last entry of its chain" : U"the first entry of its chain";
    return;
  }
  go(shelf.entry_place(place.guide, record));
}

void ViewState::up_to_parent() {
  if (place.screen != Screen::long_entry && place.screen != Screen::short_list) {
    message = U"no parent list here";
    return;
  }
  const GuideIndex& index = guide().examination->index;
  const BlockHeader& header = index.records[place.record].header;
  const std::size_t record = shelf.entry_record(place.guide, header.parent_position);
  if (record == nowhere || index.records[record].kind() != block_short_list) {
    message = U"no parent list";
    return;
  }
  Place to = shelf.entry_place(place.guide, record);
  to.cursor = header.parent_index;
  go(to);
}

}  // namespace dbk::viewer
