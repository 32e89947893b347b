// The reader's keys: on a screen, in a pull-down and in the search prompt.
#include <algorithm>

#include "view_state.h"

namespace dbk::viewer {

void ViewState::handle(const ViewKey& key) {
  if (done) return;
  message.clear();
  if (overlay == Overlay::prompt) {
    handle_prompt(key);
    return;
  }
  if (key.kind == ViewKeyKind::quit) {
    done = true;
    return;
  }
  if (overlay == Overlay::menu) {
    handle_menu(key);
    return;
  }
  const std::size_t height = std::max<std::size_t>(page_height(), 1);
  switch (key.kind) {
    case ViewKeyKind::up: move_by(-1); break;
    case ViewKeyKind::down: move_by(1); break;
    case ViewKeyKind::page_up: move_by(-static_cast<std::ptrdiff_t>(height)); break;
    case ViewKeyKind::page_down: move_by(static_cast<std::ptrdiff_t>(height)); break;
    case ViewKeyKind::home: move_by(-static_cast<std::ptrdiff_t>(page.lines.size() + 1)); break;
    case ViewKeyKind::end: move_by(static_cast<std::ptrdiff_t>(page.lines.size() + 1)); break;
    case ViewKeyKind::left:
    case ViewKeyKind::right: {
      const bool right = key.kind == ViewKeyKind::right;
      if (place.screen == Screen::long_entry && !page.see_also.empty()) {
        place.cursor = right ? std::min(place.cursor + 1, page.see_also.size() - 1)
                       : place.cursor > 0 ? place.cursor - 1
                                          : 0;
      } else if (has_menus()) {
        open_menu(current_menu());
      }
      break;
    }
    case ViewKeyKind::enter: enter(); break;
    case ViewKeyKind::escape:
    case ViewKeyKind::backspace: go_back(); break;
    case ViewKeyKind::next: chain(true); break;
    case ViewKeyKind::previous: chain(false); break;
    case ViewKeyKind::parent: up_to_parent(); break;
    case ViewKeyKind::menu: open_menu(current_menu()); break;
    case ViewKeyKind::search: open_prompt(PromptKind::entry); break;
    case ViewKeyKind::search_next: search_lines(); break;
    case ViewKeyKind::search_all: open_prompt(PromptKind::all); break;
    default: break;
  }
}

// --- menus ---

// The menu whose item the place belongs to, for the pull-down to open on.
std::size_t ViewState::current_menu() const {
  if (place.record == nowhere || !in_guide()) return 0;
  const std::size_t menu_index = guide().examination->index.records[place.record].header.menu_index;
  return menu_index < guide().menus.size() ? menu_index : 0;
}

void ViewState::open_menu(std::size_t number) {
  if (!has_menus()) {
    message = U"no menus here";
    return;
  }
  overlay = Overlay::menu;
  menu.menu = number % guide().menus.size();
  menu.item = 0;
}

void ViewState::handle_menu(const ViewKey& key) {
  const std::vector<MenuView>& menus = guide().menus;
  const std::size_t items = menus[menu.menu].prompts.size();
  switch (key.kind) {
    case ViewKeyKind::left: open_menu(menu.menu + menus.size() - 1); break;
    case ViewKeyKind::right: open_menu(menu.menu + 1); break;
    case ViewKeyKind::up: menu.item = items == 0 ? 0 : (menu.item + items - 1) % items; break;
    case ViewKeyKind::down: menu.item = items == 0 ? 0 : (menu.item + 1) % items; break;
    case ViewKeyKind::home: menu.item = 0; break;
    case ViewKeyKind::end: menu.item = items == 0 ? 0 : items - 1; break;
    case ViewKeyKind::enter: {
      overlay = Overlay::none;
      const MenuView& view = menus[menu.menu];
      if (menu.item < view.item_positions.size())
        go_to_record(shelf.entry_record(place.guide, view.item_positions[menu.item]), U"this menu item");
      else
        message = U"this menu item leads nowhere";
      break;
    }
    case ViewKeyKind::escape:
    case ViewKeyKind::backspace:
    case ViewKeyKind::menu: overlay = Overlay::none; break;
    default: break;
  }
}

// --- the search prompt ---

void ViewState::open_prompt(PromptKind kind) {
  overlay = Overlay::prompt;
  prompt.kind = kind;
  prompt.text.clear();
}

void ViewState::handle_prompt(const ViewKey& key) {
  switch (key.kind) {
    case ViewKeyKind::escape: overlay = Overlay::none; return;
    case ViewKeyKind::backspace:
      if (prompt.text.empty()) overlay = Overlay::none;
      else prompt.text.pop_back();
      return;
    case ViewKeyKind::enter:
      overlay = Overlay::none;
      if (prompt.text.empty()) return;
      if (prompt.kind == PromptKind::entry) {
        search.query = prompt.text;
        search.hit.reset();
        search_lines();
      } else {
        search_guides(prompt.text);
      }
      return;
    default: break;
  }
  if (is_printable(key.character) && prompt.text.size() < max_query_length) prompt.text += key.character;
}

}  // namespace dbk::viewer
