// The reader's state, in the pieces that the keys change: the guides on
// the shelf as they are opened, where the user is and has been, the lines
// of the place on screen, the open menu or prompt, and the searches.
// The keys change it (view_keys.cpp, view_search.cpp); the renderer
// (view_render.cpp) only reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "examiner.h"
#include "view_model.h"

namespace dbk::viewer {

constexpr std::size_t nowhere = static_cast<std::size_t>(-1);
// A whole-guide search lists at most this many hits, so that a word found
// on every line of a big guide costs no more memory than a page of them.
constexpr std::size_t max_hits = 500;
constexpr std::size_t max_query_length = 60;
constexpr std::size_t max_file_name_length = 255;
// The part of a line a hit shows, and how much of the line before the
// match it keeps, so that the match stands near the middle of a line of
// 80 columns.
constexpr std::size_t hit_preview_length = 200;
constexpr std::size_t hit_context = 24;
// The lines the mouse's wheel scrolls by.
constexpr std::size_t wheel_lines = 3;

enum class Screen : std::uint8_t { shelf, short_list, long_entry, hits, help, nothing };

// Where the user is: a screen of a guide and the position on it. The
// history holds these, so that going back finds the cursor where it was.
struct Place {
  Screen screen = Screen::nothing;
  std::size_t guide = 0;
  std::size_t record = nowhere;
  std::size_t cursor = 0;  // a list's chosen line, an entry's chosen see-also name
  std::size_t top = 0;     // the first line shown
};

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

struct SearchHit {
  std::size_t guide = 0;
  std::size_t record = 0;
  std::size_t line = 0;
  std::u32string preview;
  std::size_t match = 0;  // where the words stand in the preview
  std::size_t match_length = 0;
};

// The place of a text search in the lines on screen.
struct TextHit {
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t length = 0;
};

// Letters folded for a search that ignores case.
std::u32string folded_text(std::u32string_view text);
// A text from outside the guide (a file name, a message) as characters
// for the screen: printable, one column wide.
std::u32string screen_text(std::string_view text);
std::u32string number_text(std::size_t value);
std::u32string plain_text(const std::vector<TextRun>& runs);

// The guides on the shelf, sorted by title, then by name. Each is indexed
// when it is first opened or searched.
class Shelf {
 public:
  explicit Shelf(std::vector<ShelfGuide> guides);

  std::size_t size() const { return guides_.size(); }
  // Whether no guide was given: the shelf then holds a stand-in, so that
  // every screen has a guide to name.
  bool holds_nothing() const { return holds_nothing_; }
  const Guide& operator[](std::size_t number) const { return guides_[number]; }
  Guide& indexed(std::size_t number);
  // The record at a position, when it is an entry one can show; else
  // nowhere.
  std::size_t entry_record(std::size_t number, std::uint32_t position);
  Place entry_place(std::size_t number, std::size_t record);
  // Where a guide opens: the first item of its first menu, else its first
  // entry.
  Place first_place(std::size_t number);
  // What an entry is called, as shown.
  std::u32string title_of(std::size_t number, std::size_t record);
  // A guide's title, with its file's name where another guide has the
  // same title.
  std::u32string label_of(std::size_t number) const;

 private:
  std::vector<Guide> guides_;
  bool holds_nothing_ = false;
};

// Where the user has been, for going back.
class History {
 public:
  void push(const Place& place) { places_.push_back(place); }
  std::optional<Place> pop();

 private:
  std::vector<Place> places_;
};

// What a place shows: the lines of the list or the entry, a short list's
// targets, an entry's see-also names, and the words of the status line
// for it.
struct Page {
  std::vector<std::vector<TextRun>> lines;
  std::vector<std::size_t> line_targets;
  std::vector<SeeAlsoLink> see_also;
  std::u32string where;
};

// The searches: the last search of the text on screen and its hit, and
// the hits of the last search of every guide.
struct Search {
  std::u32string query;
  std::optional<TextHit> hit;
  std::vector<SearchHit> hits;
  std::u32string hits_query;
};

// The lines of a place.
Page page_of(Shelf& shelf, const Place& place, const Search& search);

enum class Overlay : std::uint8_t { none, menu, prompt };
// The prompt's questions: a search of the entry or of every guide, the
// name to save the entry as, and whether to replace the file of that name.
enum class PromptKind : std::uint8_t { entry, all, save_as, replace };

// The pull-down open in the menu bar and its chosen item.
struct OpenMenu {
  std::size_t menu = 0;
  std::size_t item = 0;
};

// The prompt and what has been typed into it.
struct Prompt {
  PromptKind kind = PromptKind::entry;
  std::u32string text;
};

// Saving an entry: how, and the text and name waiting for the answer to
// whether to replace the file.
struct Saving {
  SaveText save;
  std::string path;
  std::string text;
};

struct ViewState {
  ViewState(std::vector<ShelfGuide> guides, bool shelf_first, SaveText save);

  Shelf shelf;
  Place place;
  History history;
  Page page;
  Overlay overlay = Overlay::none;
  OpenMenu menu;
  Prompt prompt;
  Search search;
  Saving saving;
  // What has been typed in a list to go to the line it begins; any other
  // key empties it.
  std::u32string typed;
  std::u32string message;  // for the one key that caused it
  bool done = false;
  std::size_t rows = 25;
  std::size_t columns = 80;

  // --- what the place is (view_state.cpp) ---
  const Guide& guide() const { return shelf[place.guide]; }
  bool is_list() const;
  bool in_guide() const;
  bool has_menus() const;
  // The rows the lines have.
  std::size_t page_height() const;

  // --- places (view_state.cpp) ---
  void load();
  // Keeps the cursor on a line and in view, and the top where a page ends
  // no further than the last line.
  void clamp();
  void move_by(std::ptrdiff_t lines_down);
  void go(const Place& to);
  void go_back();
  void go_to_record(std::size_t record, std::u32string_view what);
  void enter();
  void chain(bool forward);
  void up_to_parent();
  // The help screen, or back from it.
  void toggle_help();
  // The top line moved by lines, a list's cursor kept in view.
  void scroll(std::ptrdiff_t lines_down);

  // --- keys (view_keys.cpp) ---
  void handle(const ViewKey& key);
  void handle_menu(const ViewKey& key);
  void handle_prompt(const ViewKey& key);
  void open_menu(std::size_t number);
  std::size_t current_menu() const;
  void open_prompt(PromptKind kind);
  // Whether a typed key goes to the line that begins with it; if so, goes.
  bool type_ahead(const ViewKey& key);

  // --- the mouse (view_mouse.cpp) ---
  void click(std::size_t row, std::size_t column);

  // --- saving (view_keys.cpp) ---
  void start_saving();
  void save_as(const std::u32string& name);
  void answer_replace(const ViewKey& key);
  void save_now(bool replace);

  // --- searching (view_search.cpp) ---
  void search_lines();
  void show_line(std::size_t line);
  void search_guides(const std::u32string& text);
  SearchHit hit_of(std::size_t number, std::size_t record, std::size_t line, const std::u32string& text,
                   std::size_t at, std::size_t length);
  void open_hit(const SearchHit& found);
};

}  // namespace dbk::viewer
