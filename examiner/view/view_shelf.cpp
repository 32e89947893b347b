// The guides on the reader's shelf and the lines of each place in them.
#include <algorithm>
#include <memory>

#include "view_help.h"
#include "view_state.h"

namespace dbk::viewer {

namespace {

char32_t folded(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

std::vector<TextRun> line_of(std::u32string text) { return {TextRun{{}, std::move(text)}}; }

}  // namespace

std::u32string folded_text(std::u32string_view text) {
  std::u32string out(text);
  for (char32_t& c : out) c = folded(c);
  return out;
}

std::u32string screen_text(std::string_view text) {
  std::u32string out = utf8_characters(text);
  for (char32_t& c : out) c = printable(c);
  return out;
}

std::u32string number_text(std::size_t value) {
  const std::string digits = std::to_string(value);
  return std::u32string(digits.begin(), digits.end());
}

std::u32string plain_text(const std::vector<TextRun>& runs) {
  std::u32string out;
  for (const TextRun& run : runs) out += run.text;
  return out;
}

// --- the shelf ---

Shelf::Shelf(std::vector<ShelfGuide> guides) {
  for (ShelfGuide& shelf : guides) {
    Guide g;
    const std::vector<Byte> header = stored_bytes(*shelf.source, 0, database_header_size);
    const std::optional<DatabaseHeader> fields = guide_file_kind(*shelf.source) == GuideFileKind::database
                                                     ? read_record<DatabaseHeader>(header, 0)
                                                     : std::nullopt;
    if (fields) g.title = trimmed_display_characters(header_line(database_title(*fields)));
    if (g.title.empty()) g.title = screen_text(base_name(shelf.name));
    g.shelf = std::move(shelf);
    guides_.push_back(std::move(g));
  }
  std::stable_sort(guides_.begin(), guides_.end(), [](const Guide& a, const Guide& b) {
    const std::u32string left = folded_text(a.title), right = folded_text(b.title);
    return left != right ? left < right : a.shelf.name < b.shelf.name;
  });
  if (guides_.empty()) {
    holds_nothing_ = true;
    guides_.push_back({ShelfGuide{"", std::make_shared<MemoryBytes>(ConstBytes{})}, U"no guide", {}, {}, {}});
  }
}

Guide& Shelf::indexed(std::size_t number) {
  Guide& g = guides_[number];
  if (g.examination) return g;
  g.examination = examine(g.shelf.name, g.shelf.source);
  const GuideIndex& index = g.examination->index;
  MenuCuts cuts;
  for (std::size_t menu_record = 0; menu_record < index.menu_records; ++menu_record)
    g.menus.push_back(menu_as_shown(menu_as_stored(decode_menu(*g.shelf.source, index, menu_record), cuts)));
  std::size_t errors = 0;
  for (const Finding& finding : index.findings) {
    if (finding.severity != Severity::error) continue;
    if (errors++ == 0) g.problem = "damaged: " + finding.text;
  }
  if (errors > 1) g.problem += " (and " + std::to_string(errors - 1) + " more)";
  // Damage is the graver news; the cut menus are said otherwise.
  if (errors == 0) g.problem = menu_cuts_note(cuts);
  return g;
}

std::size_t Shelf::entry_record(std::size_t number, std::uint32_t position) {
  const std::optional<std::size_t> record = indexed(number).examination->index.entry_at(position);
  return record ? *record : nowhere;
}

Place Shelf::entry_place(std::size_t number, std::size_t record) {
  const GuideIndex& index = indexed(number).examination->index;
  Place to;
  to.guide = number;
  to.record = record;
  to.screen = index.records[record].kind() == block_short_list ? Screen::short_list : Screen::long_entry;
  return to;
}

Place Shelf::first_place(std::size_t number) {
  Guide& g = indexed(number);
  for (const MenuView& view : g.menus) {
    for (const std::uint32_t position : view.item_positions) {
      const std::size_t record = entry_record(number, position);
      if (record != nowhere) return entry_place(number, record);
    }
  }
  const GuideIndex& index = g.examination->index;
  for (std::size_t record = index.menu_records; record < index.records.size(); ++record)
    if (entry_record(number, index.records[record].offset) != nowhere) return entry_place(number, record);
  Place none;
  none.guide = number;
  return none;
}

std::u32string Shelf::title_of(std::size_t number, std::size_t record) {
  const Examination& examination = *indexed(number).examination;
  StoredText title = entry_title(examination, record);
  // An entry that no menu names is called by the list entry above it.
  if (title.empty()) {
    if (const std::optional<std::size_t> owner = examination.index.owning_list(record))
      title = short_text_of(examination.file(), examination.index, *owner,
                            examination.index.records[record].header.parent_index);
  }
  return trimmed_display_characters(title);
}

std::u32string Shelf::label_of(std::size_t number) const {
  const Guide& g = guides_[number];
  const bool shared = std::any_of(guides_.begin(), guides_.end(),
                                  [&](const Guide& other) { return &other != &g && other.title == g.title; });
  return shared ? g.title + U" (" + screen_text(g.shelf.name) + U")" : g.title;
}

std::optional<Place> History::pop() {
  if (places_.empty()) return std::nullopt;
  const Place last = places_.back();
  places_.pop_back();
  return last;
}

// --- the lines of a place ---

namespace {

void load_shelf(const Shelf& shelf, Page& page) {
  for (std::size_t number = 0; number < shelf.size(); ++number) {
    const Guide& g = shelf[number];
    page.lines.push_back(line_of(U" " + g.title + U"  (" + screen_text(g.shelf.name) + U")"));
  }
  page.where = U"shelf of " + number_text(shelf.size()) + U" guides";
}

void load_short_list(Shelf& shelf, const Place& place, Page& page) {
  const Examination& examination = *shelf.indexed(place.guide).examination;
  for (const ShortEntryView& entry : decode_short_list(examination.file(), examination.index, place.record)) {
    page.lines.push_back(display_runs(entry.text));
    page.line_targets.push_back(shelf.entry_record(place.guide, entry.target));
  }
  page.where = shelf.title_of(place.guide, place.record);
}

void load_long_entry(Shelf& shelf, const Place& place, Page& page) {
  const Examination& examination = *shelf.indexed(place.guide).examination;
  const LongEntryView entry = decode_long_entry(examination.file(), examination.index, place.record);
  for (const StoredText& line : entry.lines) page.lines.push_back(display_runs(line));
  if (entry.see_also) {
    const SeeAlsoView& list = *entry.see_also;
    for (std::size_t k = 0; k < list.names.size() && k < max_shown_see_also; ++k) {
      SeeAlsoLink link{trimmed_display_characters(list.names[k]), nowhere};
      if (k < list.targets.size()) link.record = shelf.entry_record(place.guide, list.targets[k]);
      page.see_also.push_back(std::move(link));
    }
  }
  page.where = shelf.title_of(place.guide, place.record);
}

void load_hits(const Search& search, Page& page) {
  for (const SearchHit& found : search.hits) page.lines.push_back(line_of(found.preview));
  page.where = U"hits for \"" + search.hits_query + U"\"";
}

void load_help(Page& page) {
  std::size_t width = 0;
  for (const KeyHelp& row : view_key_help()) width = std::max(width, row.keys.size());
  for (const KeyHelp& row : view_key_help()) {
    std::u32string line = U" " + screen_text(row.keys);
    line.append(width + 3 - line.size(), U' ');
    page.lines.push_back(line_of(line + screen_text(row.does)));
  }
  page.where = U"keys and the mouse";
}

}  // namespace

Page page_of(Shelf& shelf, const Place& place, const Search& search) {
  Page page;
  switch (place.screen) {
    case Screen::shelf: load_shelf(shelf, page); break;
    case Screen::short_list: load_short_list(shelf, place, page); break;
    case Screen::long_entry: load_long_entry(shelf, place, page); break;
    case Screen::hits: load_hits(search, page); break;
    case Screen::help: load_help(page); break;
    case Screen::nothing: page.where = U"nothing to show"; break;
  }
  return page;
}

}  // namespace dbk::viewer
