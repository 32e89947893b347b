// Where things stand on the reader's screen: the menu titles in the bar,
// the open pull-down, the see-also names and the keys of the status line.
// The renderer draws them from here and a click is told by them, so that
// the two always agree.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "view_state.h"

namespace dbk::viewer {

// A menu's title in the bar, blanks around it, from `column`.
struct BarTitle {
  std::size_t column = 0;
  std::u32string text;
};
std::vector<BarTitle> bar_titles(const ViewState& state);

// The open pull-down: its frame from column `left` to `right` and from
// row 1, and its items' texts, the first on row 2.
struct PullDown {
  std::size_t left = 0;
  std::size_t right = 0;
  std::vector<std::u32string> prompts;
};
PullDown pull_down(const ViewState& state);

// The see-also bar: each name's slot, the chosen one in brackets, where it
// stands and whether it is in view; and whether names are out of view
// before or after those shown, which marks at the bar's ends tell.
constexpr std::size_t see_also_label_width = 10;  // " See also:"
struct SeeAlsoSlot {
  std::u32string text;
  std::size_t column = 0;
  bool shown = false;
};
struct SeeAlsoBar {
  std::vector<SeeAlsoSlot> slots;
  bool more_before = false;
  bool more_after = false;
};
SeeAlsoBar see_also_bar(const ViewState& state);

// The status line: its text, and the keys at its right end, each one a
// place to click.
struct StatusKey {
  std::u32string text;
  ViewKeyKind key = ViewKeyKind::help;
  std::size_t column = 0;
};
struct StatusLine {
  std::u32string text;
  bool prompt = false;  // a prompt, its text typed into
  std::size_t text_width = 0;  // the columns the text may take
  std::vector<StatusKey> keys;
};
StatusLine status_line(const ViewState& state);

}  // namespace dbk::viewer
