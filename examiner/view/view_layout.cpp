// Where the parts of the reader's screen stand, worked out from its state.
#include "view_layout.h"

#include <algorithm>

namespace dbk::viewer {

std::vector<BarTitle> bar_titles(const ViewState& state) {
  std::vector<BarTitle> titles;
  if (!state.has_menus()) return titles;
  std::size_t column = 0;
  for (const MenuView& view : state.guide().menus) {
    titles.push_back({column, U" " + trimmed_display_characters(view.title) + U" "});
    column += titles.back().text.size();
  }
  return titles;
}

PullDown pull_down(const ViewState& state) {
  PullDown box;
  const MenuView& view = state.guide().menus[state.menu.menu];
  std::size_t width = 0;
  for (const StoredText& prompt : view.prompts) {
    box.prompts.push_back(trimmed_display_characters(prompt));
    width = std::max(width, box.prompts.back().size());
  }
  box.left = bar_titles(state)[state.menu.menu].column;
  box.right = box.left + width + 3;
  return box;
}

// The names follow the label; where they are more than the bar holds,
// they move left so that the chosen one is in view, and a column at each
// end is kept for the mark of names out of view.
SeeAlsoBar see_also_bar(const ViewState& state) {
  SeeAlsoBar bar;
  const std::vector<SeeAlsoLink>& see_also = state.page.see_also;
  if (see_also.empty()) return bar;
  std::size_t column = see_also_label_width;
  for (std::size_t k = 0; k < see_also.size(); ++k) {
    const SeeAlsoLink& link = see_also[k];
    const std::u32string name = (link.record == nowhere ? U"\u00D7" : U"") + link.name;
    bar.slots.push_back({k == state.place.cursor ? U"[" + name + U"]" : U" " + name + U" ", column, false});
    column += bar.slots.back().text.size() + 1;
  }
  const std::size_t columns = state.columns;
  const SeeAlsoSlot& chosen = bar.slots[std::min(state.place.cursor, bar.slots.size() - 1)];
  const bool fits = column - 1 <= columns;
  const std::size_t right = fits ? columns : columns > 0 ? columns - 1 : 0;
  const std::size_t chosen_end = chosen.column + chosen.text.size();
  const std::size_t shift = chosen_end > right ? chosen_end - right : 0;
  const std::size_t left = see_also_label_width + (shift > 0 ? 1 : 0);
  for (SeeAlsoSlot& slot : bar.slots) {
    slot.column -= std::min(slot.column, shift);
    const bool before = slot.column < left;
    const bool after = slot.column + slot.text.size() > right;
    slot.shown = (!before && !after) || &slot == &chosen;
    bar.more_before = bar.more_before || (before && !slot.shown);
    bar.more_after = bar.more_after || (after && !slot.shown);
  }
  return bar;
}

namespace {

struct KeyHint {
  std::u32string_view text;
  ViewKeyKind key;
  std::size_t gap;   // blanks after it
  std::size_t rank;  // the keys of the lowest ranks stay where the line is short
};

constexpr KeyHint all_keys[] = {
    {U"F1 help", ViewKeyKind::help, 2, 0},    {U"Tab menu", ViewKeyKind::menu, 2, 3},
    {U"/", ViewKeyKind::search, 1, 2},        {U"? search", ViewKeyKind::search_all, 2, 2},
    {U"Esc back", ViewKeyKind::escape, 2, 2}, {U"q quit", ViewKeyKind::quit, 1, 1},
};
constexpr std::size_t help_width = 9;  // "F1 help" and its gap

// The keys up to a rank laid out to end at the right edge, or nothing
// where they do not fit beside `used` columns.
std::vector<StatusKey> keys_at_right(std::size_t rank, std::size_t columns, std::size_t used) {
  std::size_t width = 0;
  for (const KeyHint& hint : all_keys)
    if (hint.rank <= rank) width += hint.text.size() + hint.gap;
  std::vector<StatusKey> keys;
  if (used + width + 1 > columns) return keys;
  std::size_t column = columns - width;
  for (const KeyHint& hint : all_keys) {
    if (hint.rank > rank) continue;
    keys.push_back({std::u32string(hint.text), hint.key, column});
    column += hint.text.size() + hint.gap;
  }
  return keys;
}

std::u32string prompt_label(const ViewState& state) {
  switch (state.prompt.kind) {
    case PromptKind::entry: return U" Search this entry: ";
    case PromptKind::all: return U" Search every guide: ";
    case PromptKind::save_as: return U" Save this entry as: ";
    case PromptKind::replace: return U" " + screen_text(state.saving.path) + U" exists; replace it? (y/n) ";
  }
  return {};
}

std::u32string position_text(const ViewState& state) {
  const std::size_t lines = state.page.lines.size();
  if (lines == 0) return {};
  if (state.is_list()) return number_text(state.place.cursor + 1) + U" of " + number_text(lines);
  return U"line " + number_text(state.place.top + 1) + U" of " + number_text(lines);
}

}  // namespace

StatusLine status_line(const ViewState& state) {
  StatusLine status;
  const std::size_t columns = state.columns;
  status.text_width = columns;
  if (state.overlay == Overlay::prompt) {
    status.prompt = true;
    status.text = prompt_label(state) + state.prompt.text + U"_";
    // A long name shows its end, where the typing is.
    if (status.text.size() > columns && columns > 1)
      status.text = U"\u2026" + status.text.substr(status.text.size() - (columns - 1));
    return status;
  }
  const bool in_guide = state.in_guide();
  const std::u32string title = in_guide ? state.guide().title : std::u32string();
  std::u32string here = state.page.where;
  std::u32string position = position_text(state);
  if (state.overlay == Overlay::menu) {
    const MenuView& view = state.guide().menus[state.menu.menu];
    const std::size_t item = state.menu.item;
    here = trimmed_display_characters(view.title);
    if (item < view.prompts.size()) here += U": " + trimmed_display_characters(view.prompts[item]);
    position = U"item " + number_text(item + 1) + U" of " + number_text(view.prompts.size());
  }
  std::u32string note = state.message;
  if (note.empty() && in_guide) note = screen_text(state.guide().problem);
  // F1 help keeps its place at the right end; the rest of the line is the
  // whole of it where it fits beside that, else without the guide's title,
  // then without where one is, so that a message is read whole.
  const std::size_t room = columns >= 2 * help_width ? columns - help_width - 1 : columns;
  const std::vector<std::vector<std::u32string>> layouts = {
      {title, here, position, note}, {here, position, note}, {position, note}, {note}};
  for (const std::vector<std::u32string>& parts : layouts) {
    status.text = U" ";
    for (const std::u32string& part : parts) {
      if (part.empty()) continue;
      if (status.text.size() > 1) status.text += U" | ";
      status.text += part;
    }
    if (status.text.size() < room) break;
  }
  for (std::size_t rank = note.empty() ? 3 : 0; status.keys.empty() && rank > 0; --rank)
    status.keys = keys_at_right(rank, columns, status.text.size() + 1);
  if (status.keys.empty() && room < columns) status.keys = keys_at_right(0, columns, 0);
  status.text_width = status.keys.empty() ? columns : status.keys.front().column - 1;
  if (status.text.size() > status.text_width && status.text_width > 0) {
    status.text.resize(status.text_width - 1);
    status.text += U'\u2026';
  }
  return status;
}

}  // namespace dbk::viewer
