// The reader's searches: of the lines on screen, and of every guide on the
// shelf into a list of hits.
#include <algorithm>

#include "view_state.h"

namespace dbk::viewer {

// The next place of the query in the lines on screen, from behind the
// last hit (or from the cursor or the top line), round to the start.
void ViewState::search_lines() {
  if (search.query.empty()) {
    message = U"no search yet: / searches";
    return;
  }
  const std::vector<std::vector<TextRun>>& lines = page.lines;
  const std::u32string needle = folded_text(search.query);
  const std::optional<TextHit>& hit = search.hit;
  const std::size_t start_line = hit ? hit->line : is_list() ? place.cursor : place.top;
  const std::size_t start_column = hit ? hit->column + 1 : 0;
  for (std::size_t step = 0; step <= lines.size(); ++step) {
    const std::size_t line = lines.empty() ? 0 : (start_line + step) % lines.size();
    if (line >= lines.size()) break;
    const std::u32string text = folded_text(plain_text(lines[line]));
    const std::size_t from = step == 0 ? start_column : 0;
    const std::size_t at = from <= text.size() ? text.find(needle, from) : std::u32string::npos;
    if (at == std::u32string::npos) continue;
    // A hit behind the start on the start line is found last, as a wrap.
    if (step == lines.size() && at >= start_column) break;
    const bool round = line < start_line || (line == start_line && step > 0);
    message = std::u32string(round ? U"round to the top, found" : U"found") + U" on line " + number_text(line + 1) +
              U", column " + number_text(at + 1);
    search.hit = TextHit{line, at, needle.size()};
    show_line(line);
    return;
  }
  search.hit.reset();
  message = U"not found: " + search.query;
}

void ViewState::show_line(std::size_t line) {
  if (is_list()) {
    place.cursor = line;
  } else if (line < place.top || line >= place.top + page_height()) {
    place.top = line;
  }
  clamp();
}

void ViewState::search_guides(const std::u32string& text) {
  const std::u32string needle = folded_text(text);
  std::vector<SearchHit> found;
  bool cut = false;
  for (std::size_t number = 0; number < shelf.size() && !cut; ++number) {
    const Examination& examination = *shelf.indexed(number).examination;
    const GuideIndex& index = examination.index;
    for (std::size_t record = index.menu_records; record < index.records.size() && !cut; ++record) {
      const RecordEntry& entry = index.records[record];
      if (!entry.whole) continue;
      std::vector<StoredText> texts;
      if (entry.kind() == block_short_list) {
        for (ShortEntryView& short_entry : decode_short_list(examination.file(), index, record))
          texts.push_back(std::move(short_entry.text));
      } else if (entry.kind() == block_long_entry) {
        texts = decode_long_entry(examination.file(), index, record).lines;
      }
      for (std::size_t line = 0; line < texts.size(); ++line) {
        const std::u32string characters = display_characters(texts[line]);
        const std::size_t at = folded_text(characters).find(needle);
        if (at == std::u32string::npos) continue;
        if (found.size() == max_hits) {
          cut = true;
          break;
        }
        found.push_back(hit_of(number, record, line, characters, at, needle.size()));
      }
    }
  }
  if (found.empty()) {
    message = U"not found in " + std::u32string(shelf.size() > 1 ? U"any guide: " : U"the guide: ") + text;
    return;
  }
  search.hits = std::move(found);
  search.hits_query = text;
  go(Place{Screen::hits, place.guide, nowhere, 0, 0});
  if (cut) message = U"the first " + number_text(max_hits) + U" hits";
}

// A hit as a line of the list: the guide (where there are several), the
// entry's title and the line from a little before the match, cut where
// it is long, so that the words show whatever the length of the line.
SearchHit ViewState::hit_of(std::size_t number, std::size_t record, std::size_t line, const std::u32string& text,
                            std::size_t at, std::size_t length) {
  SearchHit found{number, record, line, U" ", 0, 0};
  if (shelf.size() > 1) found.preview += shelf.label_of(number) + U": ";
  const std::u32string title = shelf.title_of(number, record);
  found.preview += (title.empty() ? U"(untitled)" : title) + U": ";
  const std::size_t first = std::min(text.find_first_not_of(U' '), at);
  std::size_t from = first;
  if (at > first + hit_context) {
    from = at - hit_context;
    found.preview += U'\u2026';
  }
  found.match = found.preview.size() + (at - from);
  std::u32string_view rest(text);
  rest = rest.substr(from);
  while (!rest.empty() && rest.back() == U' ') rest.remove_suffix(1);
  found.preview += rest;
  if (found.preview.size() > hit_preview_length) {
    found.preview.resize(hit_preview_length - 1);
    found.preview += U'\u2026';
  }
  found.match = std::min(found.match, found.preview.size());
  found.match_length = std::min(length, found.preview.size() - found.match);
  return found;
}

void ViewState::open_hit(const SearchHit& found) {
  Place to = shelf.entry_place(found.guide, found.record);
  if (to.screen == Screen::short_list) to.cursor = found.line;
  else to.top = found.line;
  go(to);
  // The hit in the entry, for n to go on from.
  search.query = search.hits_query;
  if (found.line < page.lines.size()) {
    const std::size_t at = folded_text(plain_text(page.lines[found.line])).find(folded_text(search.query));
    if (at != std::u32string::npos) search.hit = TextHit{found.line, at, search.query.size()};
  }
}

}  // namespace dbk::viewer
