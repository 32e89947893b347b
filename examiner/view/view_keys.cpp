// The reader's keys: on a screen, in a pull-down and in the prompt; typing
// in a list; saving an entry.
#include <algorithm>

#include "view_state.h"

namespace dbk::viewer {

namespace {

bool starts_a_word(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
         (c >= 0xA0 && is_printable(c));
}

// The line without its leading blanks begins with `typed`, in either case.
bool begins_with(const std::vector<TextRun>& line, const std::u32string& typed) {
  const std::u32string text = folded_text(plain_text(line));
  const std::size_t first = text.find_first_not_of(U' ');
  return first != std::u32string::npos && text.compare(first, typed.size(), typed) == 0;
}

}  // namespace

void ViewState::handle(const ViewKey& key) {
  if (done) return;
  message.clear();
  if (overlay == Overlay::prompt) {
    handle_prompt(key);
    return;
  }
  if (overlay == Overlay::none && type_ahead(key)) return;
  typed.clear();
  if (key.kind == ViewKeyKind::quit) {
    done = true;
    return;
  }
  if (key.kind == ViewKeyKind::click) {
    click(key.row, key.column);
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
    case ViewKeyKind::help: toggle_help(); break;
    case ViewKeyKind::save: start_saving(); break;
    case ViewKeyKind::wheel_up: scroll(-static_cast<std::ptrdiff_t>(wheel_lines)); break;
    case ViewKeyKind::wheel_down: scroll(static_cast<std::ptrdiff_t>(wheel_lines)); break;
    default: break;
  }
}

// --- typing in a list ---

// A letter or a digit, and a space after one, goes to the next line that
// begins with what has been typed; where none does, to the next that
// begins with this key alone, and where none does either, typing starts
// again. The letters of commands (h, n, q, u) are typed once a letter has
// been; s, which saves an entry, is always typed in a list.
bool ViewState::type_ahead(const ViewKey& key) {
  if (!is_list() || page.lines.empty()) return false;
  const char32_t c = key.character;
  const bool letter_key = key.kind == ViewKeyKind::character || key.kind == ViewKeyKind::save ||
                          (!typed.empty() && (key.kind == ViewKeyKind::parent || key.kind == ViewKeyKind::search_next ||
                                              key.kind == ViewKeyKind::quit || key.kind == ViewKeyKind::help));
  if (!letter_key || !(starts_a_word(c) || (c == U' ' && !typed.empty()))) return false;
  const std::size_t lines = page.lines.size();
  // From the line itself while typing goes on, so that it stays where it
  // still fits; from the next one for a first key, so that it moves on.
  const auto find = [&](const std::u32string& wanted, std::size_t from) -> std::size_t {
    for (std::size_t step = 0; step < lines; ++step) {
      const std::size_t line = (from + step) % lines;
      if (begins_with(page.lines[line], wanted)) return line;
    }
    return nowhere;
  };
  std::u32string wanted = typed + folded_text(std::u32string(1, c));
  std::size_t line = typed.empty() ? nowhere : find(wanted, place.cursor);
  if (line == nowhere && c != U' ') {
    wanted = folded_text(std::u32string(1, c));
    line = find(wanted, place.cursor + 1);
  }
  if (line == nowhere) {
    typed.clear();
    message = U"no line begins with " + wanted;
    return true;
  }
  typed = wanted;
  place.cursor = line;
  clamp();
  message = U"typed: " + typed;
  return true;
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
    case ViewKeyKind::help:
      overlay = Overlay::none;
      toggle_help();
      break;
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
  if (prompt.kind == PromptKind::replace) {
    answer_replace(key);
    return;
  }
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
      } else if (prompt.kind == PromptKind::all) {
        search_guides(prompt.text);
      } else {
        save_as(prompt.text);
      }
      return;
    default: break;
  }
  const std::size_t longest = prompt.kind == PromptKind::save_as ? max_file_name_length : max_query_length;
  if (is_printable(key.character) && prompt.text.size() < longest) prompt.text += key.character;
}

// --- saving an entry ---

void ViewState::start_saving() {
  if (place.screen != Screen::long_entry) {
    message = U"only an entry can be saved: s in an entry saves its text";
  } else if (!saving.save) {
    message = U"saving is not possible here";
  } else {
    open_prompt(PromptKind::save_as);
  }
}

// The entry's lines as shown, in UTF-8, and its see-also names, as dbkd
// text writes an entry.
void ViewState::save_as(const std::u32string& name) {
  saving.path = utf8_text(name);
  saving.text.clear();
  for (const std::vector<TextRun>& line : page.lines) {
    std::u32string text = plain_text(line);
    while (!text.empty() && text.back() == U' ') text.pop_back();
    saving.text += utf8_text(text) + "\n";
  }
  for (std::size_t k = 0; k < page.see_also.size(); ++k)
    saving.text += (k == 0 ? "See also: " : ", ") + utf8_text(page.see_also[k].name) + (k + 1 == page.see_also.size() ? "\n" : "");
  save_now(false);
}

void ViewState::save_now(bool replace) {
  std::string reason;
  switch (saving.save(saving.path, saving.text, replace, reason)) {
    case SaveOutcome::saved: message = U"saved as " + screen_text(saving.path); break;
    case SaveOutcome::exists: open_prompt(PromptKind::replace); break;
    case SaveOutcome::failed: message = U"not saved: " + screen_text(saving.path) + U": " + screen_text(reason); break;
  }
}

void ViewState::answer_replace(const ViewKey& key) {
  overlay = Overlay::none;
  if (key.character == U'y' || key.character == U'Y') save_now(true);
  else message = U"not saved: " + screen_text(saving.path) + U" exists";
}

}  // namespace dbk::viewer
