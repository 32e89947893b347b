// The reader's screens and their keys, without a terminal.
#include "view_model.h"

#include <algorithm>
#include <array>

#include "examiner.h"
#include "object_records.h"

namespace dbk {

namespace {

// The largest std::size_t, which no record number reaches. Code that gets a record from
// entry_record must compare it with this before using it as an index into index.records.
constexpr std::size_t nowhere = static_cast<std::size_t>(-1);
// A whole-guide search lists at most this many hits, so that a word found
// on every line of a big guide costs no more memory than a page of them.
constexpr std::size_t max_hits = 500;
// Counted in characters, not bytes. handle_prompt drops what is typed beyond it and keeps the
// prompt open.
constexpr std::size_t max_query_length = 60;
// The part of a line a hit shows.
constexpr std::size_t hit_preview_length = 200;

// The shelf and the hits belong to no single guide, so has_menus and current_menu leave them out.
// The value nothing stands for a guide without an entry that can be shown; its menus still work.
enum class Screen : std::uint8_t { shelf, short_list, long_entry, hits, nothing };

// Where the user is: a screen of a guide and the position on it. The
// history holds these, so that going back finds the cursor where it was.
struct Place {
  Screen screen = Screen::nothing;
  // An index into State::guides. It stays valid because the constructor sorts that vector before
  // it makes a place from it, and nothing adds or removes guides later.
  std::size_t guide = 0;
  std::size_t record = nowhere;
  std::size_t cursor = 0;  // a list's chosen line, an entry's chosen see-also name
  std::size_t top = 0;     // the first line shown
};

// The constructor fills shelf and title. The examination, the menus and the problem stay empty
// until indexed() is first called for the guide, so a long shelf opens without examining each
// guide.
struct Guide {
  ShelfGuide shelf;
  std::u32string title;
  std::optional<Examination> examination;
  std::vector<MenuView> menus;
  std::string problem;  // what the reader found wrong, for the status line
};

struct SeeAlsoLink {
  std::u32string name;
  std::size_t record = nowhere;  // nowhere: the name leads nowhere
};

// The line counts the decoded lines of the record, or the entries of a short list, in the order in
// which load_long_entry and load_short_list push them. That is why open_hit can use it as a cursor
// or a top line.
struct SearchHit {
  std::size_t guide = 0;
  std::size_t record = 0;
  std::size_t line = 0;
  std::u32string preview;
};

// The place of a text search in the lines on screen.
struct TextHit {
  // Line is an index into State::lines, so a hit means something only until the next load().
  // Column and length count characters, which are also screen columns, since each character fills
  // one cell.
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t length = 0;
};

// One overlay is open at a time. A prompt takes each key, the quit key included; an open menu
// takes what is left after quit.
enum class Overlay : std::uint8_t { none, menu, prompt };
enum class PromptKind : std::uint8_t { entry, all };

// Folds A to Z alone and leaves other letters as they are. One character stays one character, so a
// position found in folded text is also valid in the text it came from.
char32_t folded(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

std::u32string folded_text(std::u32string_view text) {
  std::u32string out(text);
  for (char32_t& c : out) c = folded(c);
  return out;
}

// A character for the screen from outside the guide's text (a file name,
// a message): printable, one column wide.
char32_t printable(char32_t c) {
  // Control characters, DEL, the range 0x80 to 0x9F and everything from U+0370 up become U+FFFD. A
  // Greek letter in a file name is replaced too, even when its UTF-8 is well formed.
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c >= 0x0370) return U'\uFFFD';
  return c;
}

// UTF-8 as characters for the screen; a byte that is not part of a
// well-formed character shows as the replacement character.
std::u32string screen_text(std::string_view text) {
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The top bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A length of 0
    // marks a byte that cannot start a character, such as a continuation byte.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    // The length is checked against the end of the text before the loop reads on, so a character
    // cut off at the end is never read past it.
    bool whole = length > 0 && at + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[at + k]);
      whole = (next >> 6) == 2;
      // Each continuation byte adds six bits. For C3 A9 the code starts as 3 and becomes 3 * 64 +
      // 0x29 = 0xE9.
      code = (code << 6) | (next & 0x3F);
    }
    if (!whole) {
      out += U'\uFFFD';
      // Only one byte is skipped, so that what follows gets its own try: C3 41 shows as a
      // replacement character and then A.
      ++at;
      continue;
    }
    out += printable(code);
    at += length;
  }
  return out;
}

std::u32string number_text(std::size_t value) {
  const std::string digits = std::to_string(value);
  return std::u32string(digits.begin(), digits.end());
}

// The runs are joined without gaps, just as draw_lines paints them from column 0. A position found
// in this text is therefore the column on screen.
std::u32string plain_text(const std::vector<TextRun>& runs) {
  std::u32string out;
  for (const TextRun& run : runs) out += run.text;
  return out;
}

// Strips spaces only, no tabs. Text of nothing but spaces comes back empty, which lets callers
// test for a missing title with empty().
std::u32string trimmed(std::u32string text) {
  const std::size_t first = text.find_first_not_of(U' ');
  if (first == std::u32string::npos) return {};
  const std::size_t last = text.find_last_not_of(U' ');
  return text.substr(first, last - first + 1);
}

// Draws into a grid; everything outside it is dropped.
class Painter {
 public:
  // Keeps a reference, so the grid must outlive the painter. Since writes are checked against the
  // grid's size, the drawing methods may compute places beyond the edge of a small window.
  explicit Painter(ViewGrid& grid) : grid_(grid) {}

  void cell(std::size_t row, std::size_t column, char32_t c, CellRole role, const TextLook& look = {}) {
    if (row >= grid_.rows || column >= grid_.columns) return;
    grid_.cells[row * grid_.columns + column] = {c, look, role};
  }
  // Text from `column`; the column behind it.
  std::size_t text(std::size_t row, std::size_t column, std::u32string_view text, CellRole role,
                   const TextLook& look = {}) {
    // The column goes on counting past the right edge, so the returned value tells the full width
    // of the text and not how much of it was visible.
    for (const char32_t c : text) cell(row, column++, c, role, look);
    return column;
  }
  // Writes blanks with the default look, so whatever was in the row is gone. Call it before
  // painting text there.
  void fill(std::size_t row, CellRole role) {
    for (std::size_t column = 0; column < grid_.columns; ++column) cell(row, column, U' ', role);
  }
  // Changes the role alone and keeps characters and looks, so it can mark text that is already
  // painted. The column `to` is not included.
  void role(std::size_t row, std::size_t from, std::size_t to, CellRole role) {
    if (row >= grid_.rows) return;
    for (std::size_t column = from; column < to && column < grid_.columns; ++column)
      grid_.cells[row * grid_.columns + column].role = role;
  }

 private:
  ViewGrid& grid_;
};

}  // namespace

// The character travels along even when the key is a command. A prompt looks at the character and
// not the command, so + or q can be typed into a query.
ViewKey key_of_character(char32_t character) {
  switch (character) {
    case U'+': return {ViewKeyKind::next, character};
    case U'-': return {ViewKeyKind::previous, character};
    case U'u': return {ViewKeyKind::parent, character};
    case U'/': return {ViewKeyKind::search, character};
    case U'n': return {ViewKeyKind::search_next, character};
    case U'?': return {ViewKeyKind::search_all, character};
    case U'q': return {ViewKeyKind::quit, character};
    default: return {ViewKeyKind::character, character};
  }
}

bool looks_like_database(const GuideBytes& file) {
  if (file.size() < database_header_size) return false;
  const std::vector<Byte> start = stored_bytes(file, 0, 2);
  return start.size() == 2 && database_family(start[0], start[1]).has_value();
}

std::string ViewGrid::row_text(std::size_t row) const {
  std::u32string text;
  // A row outside the grid ends the loop at once and gives an empty string.
  for (std::size_t column = 0; column < columns && row < rows; ++column) text += at(row, column).character;
  return utf8_text(text);
}

struct ViewModel::State {
  std::vector<Guide> guides;
  Place place;
  std::vector<Place> history;
  bool done = false;
  // The size given to the last render(). Keys that page or scroll use it, so before the first
  // render they work with 25 by 80.
  std::size_t rows = 25;
  std::size_t columns = 80;

  // What the place shows: the lines of the list or the entry, a short
  // list's targets, an entry's see-also names, and the words of the status
  // line for it.
  std::vector<std::vector<TextRun>> lines;
  // Runs parallel to lines on a short list, with nowhere for a line that leads to no entry that
  // can be shown. Empty on the other screens.
  std::vector<std::size_t> line_targets;
  // Filled for long entries only. When it isn't empty, a row is given up for its bar and page()
  // shrinks by one.
  std::vector<SeeAlsoLink> see_also;
  std::u32string where;

  Overlay overlay = Overlay::none;
  // Valid only while the overlay is a menu; open_menu keeps it below the number of the guide's
  // menus.
  std::size_t menu = 0;
  std::size_t menu_item = 0;
  PromptKind prompt_kind = PromptKind::entry;
  std::u32string prompt_text;

  // Survives a change of place, unlike hit, so search_next can look for the same words in another
  // entry.
  std::u32string query;  // the last search of the text on screen
  std::optional<TextHit> hit;
  // Kept outside Place, so that opening a hit and going back lists the hits again without another
  // search.
  std::vector<SearchHit> hits;
  std::u32string hits_query;

  // handle() clears it before it acts on a key, so a message lasts until the next key and is drawn
  // by the renders in between.
  std::u32string message;  // for the one key that caused it

  // --- guides ---

  Guide& guide() { return guides[place.guide]; }

  Guide& indexed(std::size_t number) {
    Guide& g = guides[number];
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

  // The record at a position, when it is an entry one can show.
  std::size_t entry_record(std::size_t number, std::uint32_t position) {
    const GuideIndex& index = indexed(number).examination->index;
    // The marker for "no position" is sorted out before the lookup, so links that are absent and
    // links that lead to no record end the same way.
    if (position == no_position) return nowhere;
    const std::optional<std::size_t> record = index.record_at(position);
    // A position inside the menu records is refused, because a menu has no screen of its own.
    if (!record || *record < index.menu_records) return nowhere;
    const RecordEntry& entry = index.records[*record];
    // Records that are not whole, or are neither a short list nor a long entry, count as nowhere.
    // The load methods decode place.record without asking again, so this filter must come before a
    // place is made.
    if (!entry.whole || (entry.kind() != block_short_list && entry.kind() != block_long_entry)) return nowhere;
    return *record;
  }

  // The record must have passed entry_record or an equal check: here everything that is not a
  // short list becomes a long entry. Cursor and top start at 0; callers set them afterwards if
  // they want another line.
  Place entry_place(std::size_t number, std::size_t record) {
    const GuideIndex& index = indexed(number).examination->index;
    Place to;
    to.guide = number;
    to.record = record;
    to.screen = index.records[record].kind() == block_short_list ? Screen::short_list : Screen::long_entry;
    return to;
  }

  // Where a guide opens: the first item of its first menu, else its first
  // entry.
  Place first_place(std::size_t number) {
    Guide& g = indexed(number);
    for (const MenuView& view : g.menus) {
      for (const std::uint32_t position : view.item_positions) {
        // Items that lead nowhere are skipped, so one damaged link at the head of a menu does not
        // keep the guide from opening.
        const std::size_t record = entry_record(number, position);
        if (record != nowhere) return entry_place(number, record);
      }
    }
    const GuideIndex& index = g.examination->index;
    // The fallback asks entry_record for each record by its own offset, so it applies the same
    // conditions as the links do.
    for (std::size_t record = index.menu_records; record < index.records.size(); ++record)
      if (entry_record(number, index.records[record].offset) != nowhere) return entry_place(number, record);
    // The screen stays at nothing, but the guide is set, so that the status line can still name
    // the guide and its problem.
    Place none;
    none.guide = number;
    return none;
  }

  // --- the lines of a place ---

  void load() {
    // The load methods only append, so the old contents must go first or two places would be shown
    // as one.
    lines.clear();
    line_targets.clear();
    see_also.clear();
    where.clear();
    switch (place.screen) {
      case Screen::shelf: load_shelf(); break;
      case Screen::short_list: load_short_list(); break;
      case Screen::long_entry: load_long_entry(); break;
      case Screen::hits: load_hits(); break;
      case Screen::nothing: where = U"nothing to show"; break;
    }
    // Has to come after loading, because the limits depend on the number of lines and see-also
    // names just read.
    clamp();
  }

  // One line for each guide, in the order of guides, so enter() can take the cursor as the guide's
  // number.
  void load_shelf() {
    for (const Guide& g : guides) {
      std::u32string line = U" " + g.title + U"  (" + screen_text(g.shelf.name) + U")";
      lines.push_back({TextRun{{}, line}});
    }
    where = U"shelf of " + number_text(guides.size()) + U" guides";
  }

  std::u32string title_of(std::size_t record) { return title_of(place.guide, record); }

  std::u32string title_of(std::size_t number, std::size_t record) {
    const Examination& examination = *indexed(number).examination;
    // The entry's own title comes first. If it has none, the text of the line in its parent list
    // that the header points back to serves instead. The result may still be empty.
    StoredText title = entry_title(examination, record);
    const RecordEntry& entry = examination.index.records[record];
    if (title.empty() && entry.header.parent_position != no_position) {
      const std::optional<std::size_t> owner = examination.index.record_at(entry.header.parent_position);
      if (owner) title = short_text_of(examination.file(), examination.index, *owner, entry.header.parent_index);
    }
    return trimmed(display_characters(title));
  }

  void load_short_list() {
    const Examination& examination = *guide().examination;
    for (const ShortEntryView& entry : decode_short_list(examination.file(), examination.index, place.record)) {
      // A line and its target are pushed together, also when the target is nowhere; leaving one
      // out would shift the targets of all later lines.
      lines.push_back(display_runs(entry.text));
      line_targets.push_back(entry_record(place.guide, entry.target));
    }
    where = title_of(place.record);
  }

  void load_long_entry() {
    const Examination& examination = *guide().examination;
    const LongEntryView entry = decode_long_entry(examination.file(), examination.index, place.record);
    for (const StoredText& line : entry.lines) lines.push_back(display_runs(line));
    if (entry.see_also) {
      const SeeAlsoView& list = *entry.see_also;
      for (std::size_t k = 0; k < list.names.size() && k < max_shown_see_also; ++k) {
        SeeAlsoLink link{trimmed(display_characters(list.names[k])), nowhere};
        // There may be fewer targets than names. A name without a target stays in the list as
        // nowhere, so the reader sees it marked as dead.
        if (k < list.targets.size()) link.record = entry_record(place.guide, list.targets[k]);
        see_also.push_back(std::move(link));
      }
    }
    where = title_of(place.record);
  }

  void load_hits() {
    for (const SearchHit& found : hits) lines.push_back({TextRun{{}, found.preview}});
    where = U"hits for \"" + hits_query + U"\"";
  }

  // --- sizes and scrolling ---

  bool is_list() const {
    // On a list the cursor moves and the top follows it. On other screens the top itself moves,
    // and the cursor is free to choose a see-also name.
    return place.screen == Screen::shelf || place.screen == Screen::short_list || place.screen == Screen::hits;
  }

  // The bar and the status line take two rows and the see-also bar a third: 25 rows leave 23
  // lines, or 22 with see-also names. A window too small for that gives 0, so callers that need a
  // step or a divisor-like height raise it to 1.
  std::size_t page() const {
    const std::size_t fixed = 2 + (see_also.empty() ? 0 : 1);
    return rows > fixed ? rows - fixed : 0;
  }

  // Keeps the cursor on a line and in view, and the top where a page ends
  // no further than the last line.
  void clamp() {
    // At least 1 even when no line fits; with 0 the top would be put one line behind the cursor.
    const std::size_t height = std::max<std::size_t>(page(), 1);
    if (is_list()) {
      if (lines.empty()) place.cursor = 0;
      else place.cursor = std::min(place.cursor, lines.size() - 1);
      if (place.cursor < place.top) place.top = place.cursor;
      if (place.cursor >= place.top + height) place.top = place.cursor + 1 - height;
    } else if (place.screen == Screen::long_entry && !see_also.empty()) {
      // draw_see_also indexes its slots with the cursor and does not check it, so it depends on
      // this limit.
      place.cursor = std::min(place.cursor, see_also.size() - 1);
    } else {
      place.cursor = 0;
    }
    // With 100 lines and a height of 23 the top goes no further than 77. Text shorter than a page
    // stays at 0.
    const std::size_t last_top = lines.size() > height ? lines.size() - height : 0;
    place.top = std::min(place.top, last_top);
  }

  // Moves the cursor of a list or the top line of other screens. A distance beyond either end is
  // allowed and stops there, which home and end make use of.
  void move_by(std::ptrdiff_t lines_down) {
    std::size_t& value = is_list() ? place.cursor : place.top;
    if (lines_down < 0) {
      const auto up = static_cast<std::size_t>(-lines_down);
      // Compared before subtracting, since an unsigned value below 0 would wrap to a huge one and
      // land at the end.
      value = value > up ? value - up : 0;
    } else {
      value += static_cast<std::size_t>(lines_down);
      if (!is_list()) value = std::min(value, lines.size());
    }
    clamp();
  }

  // --- going places ---

  void go(const Place& to) {
    // The old place is saved with its cursor and top as they are now. The hit is dropped because
    // its line number belongs to the lines that load() is about to replace.
    history.push_back(place);
    place = to;
    hit.reset();
    load();
  }

  void go_back() {
    // Escape at the first place only says so and does not quit, so pressing it too often cannot
    // close the reader.
    if (history.empty()) {
      message = U"nowhere further back; q quits";
      return;
    }
    place = history.back();
    history.pop_back();
    hit.reset();
    load();
  }

  // The words in `what` begin the message, as in "this menu item leads nowhere". The user stays at
  // the same place then and the history does not grow.
  void go_to_record(std::size_t record, std::u32string_view what) {
    if (record == nowhere) {
      message = std::u32string(what) + U" leads nowhere";
      return;
    }
    go(entry_place(place.guide, record));
  }

  void enter() {
    // Each case compares the cursor with its own list, which also covers an empty one: the cursor
    // is 0 there, the size is 0 too, and the key does nothing.
    switch (place.screen) {
      case Screen::shelf:
        if (place.cursor < guides.size()) go(first_place(place.cursor));
        break;
      case Screen::short_list:
        if (place.cursor < line_targets.size()) go_to_record(line_targets[place.cursor], U"this entry");
        break;
      case Screen::long_entry:
        if (place.cursor < see_also.size()) go_to_record(see_also[place.cursor].record, U"this see-also name");
        break;
      case Screen::hits:
        if (place.cursor < hits.size()) open_hit(hits[place.cursor]);
        break;
      case Screen::nothing: break;
    }
  }

  void chain(bool forward) {
    if (place.screen != Screen::long_entry) {
      message = U"only an entry has a next and a previous one";
      return;
    }
    const BlockHeader& header = guide().examination->index.records[place.record].header;
    const std::size_t record = entry_record(place.guide, forward ? header.next_position : header.previous_position);
    // A neighbour that is missing, damaged or not a long entry counts as the end of the chain. The
    // test for nowhere must stay first, because the second half uses the record as an index.
    if (record == nowhere || guide().examination->index.records[record].kind() != block_long_entry) {
      message = forward ? U"the last entry of its chain" : U"the first entry of its chain";
      return;
    }
    // Each step goes through go(), so escape walks back along the chain one entry at a time.
    go(entry_place(place.guide, record));
  }

  void up_to_parent() {
    if (place.screen != Screen::long_entry && place.screen != Screen::short_list) {
      message = U"no parent list here";
      return;
    }
    const GuideIndex& index = guide().examination->index;
    const BlockHeader& header = index.records[place.record].header;
    const std::size_t record = entry_record(place.guide, header.parent_position);
    if (record == nowhere || index.records[record].kind() != block_short_list) {
      message = U"no parent list";
      return;
    }
    Place to = entry_place(place.guide, record);
    // Puts the cursor on the line the entry was listed under. The index comes from the file and
    // may be too large; clamp() in load() then brings it down to the last line.
    to.cursor = header.parent_index;
    go(to);
  }

  // --- menus ---

  bool has_menus() const {
    return place.screen != Screen::shelf && place.screen != Screen::hits && !guides[place.guide].menus.empty();
  }

  void open_menu(std::size_t number) {
    if (!has_menus()) {
      message = U"no menus here";
      return;
    }
    overlay = Overlay::menu;
    // The remainder makes the menus a ring. Of three menus, left from 0 asks for 0 + 3 - 1 = 2,
    // and right from 2 asks for 3, which becomes 0. has_menus() above rules out a division by
    // zero.
    menu = number % guides[place.guide].menus.size();
    menu_item = 0;
  }

  // Runs only while the menu overlay is open. open_menu opens it only for a guide with menus, so
  // menus[menu] exists here.
  void handle_menu(const ViewKey& key) {
    const std::vector<MenuView>& menus = guide().menus;
    const std::size_t items = menus[menu].prompts.size();
    switch (key.kind) {
      case ViewKeyKind::left: open_menu(menu + menus.size() - 1); break;
      case ViewKeyKind::right: open_menu(menu + 1); break;
      // Adding items - 1 steps back without going below zero: with four items, up from 0 gives 3.
      // An empty menu is handled apart, as the remainder by 0 is undefined.
      case ViewKeyKind::up: menu_item = items == 0 ? 0 : (menu_item + items - 1) % items; break;
      case ViewKeyKind::down: menu_item = items == 0 ? 0 : (menu_item + 1) % items; break;
      case ViewKeyKind::home: menu_item = 0; break;
      case ViewKeyKind::end: menu_item = items == 0 ? 0 : items - 1; break;
      case ViewKeyKind::enter: {
        overlay = Overlay::none;
        const MenuView& view = menus[menu];
        // A menu may have more prompts than positions, and an empty one has neither, so the chosen
        // item is checked against the positions themselves.
        if (menu_item < view.item_positions.size())
          go_to_record(entry_record(place.guide, view.item_positions[menu_item]), U"this menu item");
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

  // --- searching ---

  void handle_prompt(const ViewKey& key) {
    switch (key.kind) {
      case ViewKeyKind::escape: overlay = Overlay::none; return;
      case ViewKeyKind::backspace:
        // Backspace in an empty prompt closes it, so the user can delete a query and leave with
        // the same key.
        if (prompt_text.empty()) overlay = Overlay::none;
        else prompt_text.pop_back();
        return;
      case ViewKeyKind::enter:
        overlay = Overlay::none;
        // An empty prompt starts no search and leaves the earlier query as it was, so search_next
        // still finds it.
        if (prompt_text.empty()) return;
        if (prompt_kind == PromptKind::entry) {
          query = prompt_text;
          // Without a hit the new search starts at the cursor or top line and not behind the place
          // of the previous query.
          hit.reset();
          search_lines();
        } else {
          search_guides(prompt_text);
        }
        return;
      default: break;
    }
    const char32_t c = key.character;
    // Accepts the same range of characters that printable() lets through, so what is typed can
    // also be shown. Other keys with no such character are ignored.
    if (c >= 0x20 && c != 0x7F && c < 0x0370 && !(c >= 0x80 && c < 0xA0) && prompt_text.size() < max_query_length)
      prompt_text += c;
  }

  void open_prompt(PromptKind kind) {
    overlay = Overlay::prompt;
    prompt_kind = kind;
    prompt_text.clear();
  }

  // The next place of the query in the lines on screen, from behind the
  // last hit (or from the cursor or the top line), round to the start.
  void search_lines() {
    if (query.empty()) {
      message = U"no search yet: / searches";
      return;
    }
    const std::u32string needle = folded_text(query);
    // After a hit the search goes on from it, even if the user has scrolled since.
    const std::size_t start_line = hit ? hit->line : is_list() ? place.cursor : place.top;
    // One column further and not the whole length, so overlapping places are found too: "aa" in
    // "aaa" is found at 0 and then at 1.
    const std::size_t start_column = hit ? hit->column + 1 : 0;
    // One step more than there are lines, so the start line is visited twice: first from
    // start_column, last from its beginning. If the only hit is at column 5, the search starts at
    // 6, goes round and finds 5 again.
    for (std::size_t step = 0; step <= lines.size(); ++step) {
      const std::size_t line = lines.empty() ? 0 : (start_line + step) % lines.size();
      if (line >= lines.size()) break;
      const std::u32string text = folded_text(plain_text(lines[line]));
      const std::size_t from = step == 0 ? start_column : 0;
      const std::size_t at = from <= text.size() ? text.find(needle, from) : std::u32string::npos;
      if (at == std::u32string::npos) continue;
      // A hit behind the start on the start line is found last, as a wrap.
      if (step == lines.size() && at >= start_column) break;
      // True when the search passed the end of the lines, including a return to the start line
      // itself. The message then says so, and it counts lines and columns from 1.
      const bool round = line < start_line || (line == start_line && step > 0);
      message = std::u32string(round ? U"round to the top, found" : U"found") + U" on line " +
                number_text(line + 1) + U", column " + number_text(at + 1);
      hit = TextHit{line, at, needle.size()};
      show_line(line);
      return;
    }
    // Dropping the hit makes the next search start from the cursor or top line again.
    hit.reset();
    message = U"not found: " + query;
  }

  void show_line(std::size_t line) {
    if (is_list()) {
      place.cursor = line;
    } else if (line < place.top || line >= place.top + page()) {
      place.top = line;
    }
    clamp();
  }

  void search_guides(const std::u32string& text) {
    const std::u32string needle = folded_text(text);
    std::vector<SearchHit> found;
    bool cut = false;
    for (std::size_t number = 0; number < guides.size() && !cut; ++number) {
      // Examines every guide the search reaches, so the first search of a big shelf does the work
      // that opening each guide would have done.
      const Examination& examination = *indexed(number).examination;
      const GuideIndex& index = examination.index;
      for (std::size_t record = index.menu_records; record < index.records.size() && !cut; ++record) {
        const RecordEntry& entry = index.records[record];
        // Records that are not whole are not decoded. The hits therefore pass the same conditions
        // as entry_record, and open_hit can go to them without a check.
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
          if (folded_text(characters).find(needle) == std::u32string::npos) continue;
          // Tested only when another hit turns up, so exactly 500 hits are not called cut. The
          // flag also ends the two outer loops, which break alone would not.
          if (found.size() == max_hits) {
            cut = true;
            break;
          }
          found.push_back({number, record, line, hit_preview(number, record, characters)});
        }
      }
    }
    // With nothing found the user stays where they are, and an earlier list of hits is kept.
    if (found.empty()) {
      message = U"not found in " + std::u32string(guides.size() > 1 ? U"any guide: " : U"the guide: ") + text;
      return;
    }
    hits = std::move(found);
    hits_query = text;
    go(Place{Screen::hits, place.guide, nowhere, 0, 0});
    // Set after go(), which leaves messages alone; it tells the reader that the list is not
    // complete.
    if (cut) message = U"the first " + number_text(max_hits) + U" hits";
  }

  std::u32string hit_preview(std::size_t number, std::size_t record, const std::u32string& line) {
    const std::u32string title = title_of(number, record);
    std::u32string preview = U" ";
    // The guide is named only when there are several. A line then reads guide, title and text with
    // colons between them.
    if (guides.size() > 1) preview += guides[number].title + U": ";
    preview += (title.empty() ? U"(untitled)" : title) + U": " + trimmed(line);
    // Cuts the preview only. The search looked at the whole line, so the words found may lie
    // beyond the part shown.
    if (preview.size() > hit_preview_length) preview.resize(hit_preview_length);
    return preview;
  }

  void open_hit(const SearchHit& found) {
    // A short list gets the hit as its cursor, a long entry as its top line. Near the end of an
    // entry clamp() pulls the top back, so the hit may stand lower on the page.
    Place to = entry_place(found.guide, found.record);
    if (to.screen == Screen::short_list) to.cursor = found.line;
    else to.top = found.line;
    go(to);
    // The hit in the entry, for n to go on from.
    query = hits_query;
    // Only after go(), which resets the hit and loads the lines searched here. The first place in
    // the line is marked, and search_next goes on one column behind it.
    if (found.line < lines.size()) {
      const std::size_t at = folded_text(plain_text(lines[found.line])).find(folded_text(query));
      if (at != std::u32string::npos) hit = TextHit{found.line, at, query.size()};
    }
  }

  // --- keys ---

  void handle(const ViewKey& key) {
    if (done) return;
    message.clear();
    // The prompt comes before the quit key, so that q can be typed. A menu comes after it, so q
    // quits from an open menu.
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
    const std::size_t height = std::max<std::size_t>(page(), 1);
    switch (key.kind) {
      case ViewKeyKind::up: move_by(-1); break;
      case ViewKeyKind::down: move_by(1); break;
      case ViewKeyKind::page_up: move_by(-static_cast<std::ptrdiff_t>(height)); break;
      case ViewKeyKind::page_down: move_by(static_cast<std::ptrdiff_t>(height)); break;
      // One more than the number of lines is further than any position on the screen, so move_by()
      // stops at the first line, and for the end key at the last.
      case ViewKeyKind::home: move_by(-static_cast<std::ptrdiff_t>(lines.size() + 1)); break;
      case ViewKeyKind::end: move_by(static_cast<std::ptrdiff_t>(lines.size() + 1)); break;
      case ViewKeyKind::left:
      case ViewKeyKind::right: {
        const bool right = key.kind == ViewKeyKind::right;
        if (place.screen == Screen::long_entry && !see_also.empty()) {
          // Stops at the first and last name and does not go round. Only an entry without see-also
          // names uses these two keys to open a menu.
          place.cursor = right ? std::min(place.cursor + 1, see_also.size() - 1) : place.cursor > 0 ? place.cursor - 1 : 0;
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

  // The menu whose item the place belongs to, for the pull-down to open on.
  std::size_t current_menu() {
    // Hits and guides with nothing to show have no record, and nowhere must not be used as an
    // index below.
    if (place.record == nowhere || place.screen == Screen::shelf || place.screen == Screen::hits) return 0;
    const GuideIndex& index = guide().examination->index;
    const std::size_t menu_index = index.records[place.record].header.menu_index;
    // The menu number comes from the file; one that is out of range opens the first menu.
    return menu_index < guide().menus.size() ? menu_index : 0;
  }

  // --- drawing ---

  ViewGrid render() {
    ViewGrid grid;
    grid.rows = rows;
    grid.columns = columns;
    grid.cells.assign(rows * columns, ViewCell{});
    Painter paint(grid);
    // The order matters, since later parts paint over earlier ones: an open menu covers the lines
    // and the see-also bar, and the status line comes last so that a long menu cannot hide it.
    draw_bar(paint);
    draw_lines(paint);
    // Fewer than three rows would put this bar on top of the menu bar or make rows - 2 wrap
    // around.
    if (!see_also.empty() && rows >= 3) draw_see_also(paint, rows - 2);
    if (overlay == Overlay::menu) draw_menu(paint);
    if (rows >= 2) draw_status(paint, rows - 1);
    return grid;
  }

  // Where each menu's title starts in the bar.
  std::vector<std::size_t> menu_columns() const {
    std::vector<std::size_t> starts;
    std::size_t column = 1;
    for (const MenuView& view : guides[place.guide].menus) {
      starts.push_back(column);
      // Each title has a blank on both sides. Titles of four and six characters start at columns 1
      // and 7, and a third one at 15. draw_menu uses the same numbers, so the box hangs under its
      // title.
      column += trimmed(display_characters(view.title)).size() + 2;
    }
    return starts;
  }

  void draw_bar(Painter& paint) {
    paint.fill(0, CellRole::bar);
    if (!has_menus()) {
      const std::u32string title = place.screen == Screen::shelf ? U"Guides" : U"Search";
      paint.text(0, 1, title, CellRole::bar);
      return;
    }
    const std::vector<std::size_t> starts = menu_columns();
    for (std::size_t k = 0; k < starts.size(); ++k) {
      const std::u32string title = trimmed(display_characters(guide().menus[k].title));
      const CellRole role = overlay == Overlay::menu && k == menu ? CellRole::bar_selected : CellRole::bar;
      paint.text(0, starts[k] - 1, U" " + title + U" ", role);
    }
  }

  void draw_lines(Painter& paint) {
    const std::size_t height = page();
    for (std::size_t row = 0; row < height && place.top + row < lines.size(); ++row) {
      const std::size_t line = place.top + row;
      const bool chosen = is_list() && line == place.cursor;
      // The whole row is filled first, so the chosen line is marked to the right edge and not just
      // as far as its text.
      if (chosen) paint.fill(row + 1, CellRole::selected);
      std::size_t column = 0;
      for (const TextRun& run : lines[line])
        column = paint.text(row + 1, column, run.text, chosen ? CellRole::selected : CellRole::text, run.look);
      // Comes after the text, because painting the text would set the roles again. Row 0 is the
      // bar, hence row + 1.
      if (hit && hit->line == line) paint.role(row + 1, hit->column, hit->column + hit->length, CellRole::hit);
    }
    if (lines.empty() && height > 0) {
      const std::u32string empty = place.screen == Screen::nothing ? U" Nothing in this guide can be shown." : U" (empty)";
      paint.text(1, 0, empty, CellRole::text);
    }
  }

  // The see-also names in a bar, each in a slot of its own, the chosen
  // one in brackets, one that leads nowhere marked; moved left so that
  // the chosen one is in view.
  void draw_see_also(Painter& paint, std::size_t row) {
    paint.fill(row, CellRole::bar);
    // The width of the label painted below, " See also:", with its leading blank.
    constexpr std::size_t label_width = 10;
    std::vector<std::u32string> slots;
    std::vector<std::size_t> starts;
    std::size_t column = label_width;
    for (std::size_t k = 0; k < see_also.size(); ++k) {
      const SeeAlsoLink& link = see_also[k];
      const std::u32string name = (link.record == nowhere ? U"\u00D7" : U"") + link.name;
      // Brackets and blanks are equally wide, so choosing another name does not move the others.
      slots.push_back(k == place.cursor ? U"[" + name + U"]" : U" " + name + U" ");
      starts.push_back(column);
      column += slots.back().size() + 1;
    }
    const std::size_t chosen_end = starts[place.cursor] + slots[place.cursor].size();
    // Leaves one free column behind the chosen name. If it ends at 95 in a window of 80 columns,
    // the shift is 16 and it ends at 79.
    const std::size_t shift = chosen_end + 1 > columns ? chosen_end + 1 - columns : 0;
    paint.text(row, 0, U" See also:", CellRole::bar);
    for (std::size_t k = 0; k < see_also.size(); ++k) {
      // A name that would begin under the label after the shift is left out whole, not drawn in
      // part.
      if (starts[k] < shift + label_width) continue;
      const CellRole role = k == place.cursor                 ? CellRole::link_selected
                            : see_also[k].record == nowhere ? CellRole::dead_link
                                                            : CellRole::link;
      paint.text(row, starts[k] - shift, slots[k], role);
    }
  }

  void draw_menu(Painter& paint) {
    const MenuView& view = guide().menus[menu];
    std::vector<std::u32string> prompts;
    std::size_t width = 0;
    for (const StoredText& prompt : view.prompts) {
      prompts.push_back(trimmed(display_characters(prompt)));
      width = std::max(width, prompts.back().size());
    }
    // The box starts at the blank before the title. Columns in the bar begin at 1, so this never
    // goes below 0.
    const std::size_t left = menu_columns()[menu] - 1;
    // Border, blank, widest prompt, blank, border: with left 0 and a width of 8 the prompts take
    // columns 2 to 9 and the right border is column 11.
    const std::size_t right = left + width + 3;
    // The prompts take rows 2 and up, between two borders: three prompts fill rows 2 to 4 and the
    // lower border is row 5.
    const std::size_t bottom = prompts.size() + 2;
    for (std::size_t row = 1; row <= bottom; ++row) {
      for (std::size_t column = left; column <= right; ++column) {
        char32_t c = U' ';
        const bool edge_row = row == 1 || row == bottom;
        const bool edge_column = column == left || column == right;
        if (edge_row && edge_column) c = row == 1 ? (column == left ? U'\u250C' : U'\u2510') : (column == left ? U'\u2514' : U'\u2518');
        else if (edge_row) c = U'\u2500';
        else if (edge_column) c = U'\u2502';
        paint.cell(row, column, c, CellRole::menu);
      }
    }
    for (std::size_t k = 0; k < prompts.size(); ++k) {
      const CellRole role = k == menu_item ? CellRole::menu_selected : CellRole::menu;
      // Marks the row from border to border, so the bar of the chosen item is as wide as the box
      // even for a short prompt.
      if (k == menu_item) paint.role(k + 2, left + 1, right, role);
      paint.text(k + 2, left + 2, prompts[k], role);
    }
  }

  // Counts from 1. A list tells the chosen line, other screens the first line shown.
  std::u32string position_text() const {
    if (lines.empty()) return {};
    if (is_list()) return number_text(place.cursor + 1) + U" of " + number_text(lines.size());
    return U"line " + number_text(place.top + 1) + U" of " + number_text(lines.size());
  }

  void draw_status(Painter& paint, std::size_t row) {
    paint.fill(row, CellRole::status);
    // An open prompt takes the whole line; no message or position is drawn until it is closed.
    if (overlay == Overlay::prompt) {
      const std::u32string label = prompt_kind == PromptKind::entry ? U" Search this entry: " : U" Search every guide: ";
      const std::size_t column = paint.text(row, 0, label + prompt_text, CellRole::prompt);
      paint.cell(row, column, U'_', CellRole::prompt);
      return;
    }
    const bool in_guide = place.screen != Screen::shelf && place.screen != Screen::hits;
    const std::u32string title = in_guide ? guides[place.guide].title : std::u32string();
    std::u32string here = where;
    std::u32string position = position_text();
    if (overlay == Overlay::menu) {
      const MenuView& view = guide().menus[menu];
      here = trimmed(display_characters(view.title));
      if (menu_item < view.prompts.size()) here += U": " + trimmed(display_characters(view.prompts[menu_item]));
      position = U"item " + number_text(menu_item + 1) + U" of " + number_text(view.prompts.size());
    }
    std::u32string note = message;
    // The guide's problem shows only when no message is waiting, so an answer to a key is not
    // hidden by it.
    if (note.empty() && in_guide) note = screen_text(guides[place.guide].problem);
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
      // The first layout that leaves a column free wins. If even the note alone is too long, text
      // still holds it when the loop ends, and the painter cuts it at the edge.
      if (text.size() < columns) break;
    }
    paint.text(row, 0, text, CellRole::status);
    const std::u32string keys = U"Tab menu  / ? search  Esc back  q quit ";
    // The key help needs two blanks before it and gives way to a note. It is 39 characters long,
    // so in 80 columns it shows beside a text of up to 39.
    if (note.empty() && text.size() + keys.size() + 2 <= columns)
      paint.text(row, columns - keys.size(), keys, CellRole::status);
  }
};

ViewModel::ViewModel(std::vector<ShelfGuide> guides, bool shelf_first) : state_(std::make_unique<State>()) {
  State& s = *state_;
  for (ShelfGuide& shelf : guides) {
    Guide g;
    const std::vector<Byte> header = stored_bytes(*shelf.source, 0, database_header_size);
    const std::optional<DatabaseHeader> fields = looks_like_database(*shelf.source)
                                                     ? read_record<DatabaseHeader>(header, 0)
                                                     : std::nullopt;
    if (fields) g.title = trimmed(display_characters(header_line(database_title(*fields))));
    if (g.title.empty()) g.title = screen_text(shelf.name.substr(shelf.name.find_last_of('/') + 1));
    g.shelf = std::move(shelf);
    s.guides.push_back(std::move(g));
  }
  // The shelf by title, then by name.
  std::stable_sort(s.guides.begin(), s.guides.end(), [](const Guide& a, const Guide& b) {
    const std::u32string left = folded_text(a.title), right = folded_text(b.title);
    return left != right ? left < right : a.shelf.name < b.shelf.name;
  });
  if (s.guides.empty()) {
    s.place.screen = Screen::nothing;
    s.guides.push_back({ShelfGuide{"", std::make_shared<MemoryBytes>(ConstBytes{})}, U"no guide", {}, {}, {}});
  } else if (shelf_first || s.guides.size() > 1) {
    s.place.screen = Screen::shelf;
  } else {
    s.place = s.first_place(0);
  }
  s.load();
}

// Defined here because the unique_ptr needs the complete State to delete it.
ViewModel::~ViewModel() = default;

void ViewModel::handle(const ViewKey& key) { state_->handle(key); }

ViewGrid ViewModel::render(std::size_t rows, std::size_t columns) {
  State& s = *state_;
  s.rows = rows;
  s.columns = columns;
  // A smaller window can leave the cursor out of view or the top too far down, so both are fitted
  // to the new size before drawing.
  s.clamp();
  return s.render();
}

bool ViewModel::finished() const { return state_->done; }

// Runs the model on arbitrary bytes, one part as a guide and one as keys, and throws the pictures
// away; what counts is that each step completes.
void drive_view(ConstBytes file, ConstBytes keys) {
  std::vector<ShelfGuide> guides;
  guides.push_back({"fuzz.ng", std::make_shared<MemoryBytes>(file)});
  ViewModel model(std::move(guides), false);
  constexpr std::array<std::pair<std::size_t, std::size_t>, 4> sizes{{{25, 80}, {43, 132}, {3, 10}, {1, 1}}};
  (void)model.render(25, 80);
  // The last keys alone, so that a large input costs no more than a small.
  constexpr std::size_t max_keys = 64;
  keys = keys.last(std::min(keys.size(), max_keys));
  for (std::size_t k = 0; k < keys.size() && !model.finished(); ++k) {
    const Byte byte = keys[k];
    // Most of the byte values pick a key; the rest are typed characters.
    // Quitting would end the run early, so it types a character instead.
    const auto kind = static_cast<ViewKeyKind>(byte % 24);
    // Relies on the order of ViewKeyKind: the kinds before character are commands. A byte of 50
    // gives kind number 2; if it has to be typed instead, 50 % 26 = 24 makes it a y.
    const ViewKey key = kind < ViewKeyKind::character && kind != ViewKeyKind::quit
                            ? ViewKey{kind, byte}
                            : ViewKey{ViewKeyKind::character, static_cast<char32_t>(U'a' + byte % 26)};
    model.handle(key);
    // The size changes after each key, so cursor and top are fitted again and again, also to
    // windows with no room for a single line.
    const auto& [rows, columns] = sizes[k % sizes.size()];
    (void)model.render(rows, columns);
  }
}

}  // namespace dbk
