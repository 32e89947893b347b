// The reader's terminal layer on ncursesw: keys in, cells out. It draws
// only the characters of the model's cells, so what reaches the terminal
// is text and the sequences ncurses itself makes.
#define NCURSES_WIDECHAR 1
#include "view_terminal.h"

#include <curses.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace dbk {

namespace {

// Keys ncurses has no constant for, given codes of our own past its last.
constexpr int key_control_right = KEY_MAX + 1;
constexpr int key_control_left = KEY_MAX + 2;

// The colour pairs of the roles; the pairs of the guide's colours follow.
enum RolePair : short {
  pair_bar = 1,
  pair_bar_selected,
  pair_menu,
  pair_menu_selected,
  pair_selected,
  pair_dead_link,
  pair_hit,
  pair_status,
  first_text_pair,
};

class Terminal {
 public:
  bool start(std::string& reason) {
    std::setlocale(LC_ALL, "");
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
      const char* term = std::getenv("TERM");
      reason = std::string("cannot use the terminal (TERM=") + (term != nullptr ? term : "") + ")";
      return false;
    }
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    // Clicks and the wheel, each told at once rather than gathered into
    // double clicks; the terminal's own selection stays on Shift.
    mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
    mouseinterval(0);
    set_escdelay(25);
    curs_set(0);
    control_right_ = control_arrow("\033[1;5C", key_control_right);
    control_left_ = control_arrow("\033[1;5D", key_control_left);
    const char* no_color = std::getenv("NO_COLOR");
    colours_ = has_colors() && (no_color == nullptr || no_color[0] == '\0');
    if (colours_) start_colours();
    return true;
  }

  ~Terminal() {
    if (screen_ == nullptr) return;
    endwin();
    delscreen(screen_);
  }

  void run(ViewModel& model) {
    int failures = 0;
    while (!model.finished()) {
      int rows = 0, columns = 0;
      getmaxyx(stdscr, rows, columns);
      draw(model.render(static_cast<std::size_t>(std::max(rows, 0)), static_cast<std::size_t>(std::max(columns, 0))));
      wint_t code = 0;
      const int kind = wget_wch(stdscr, &code);
      // Input that has ended gives errors without end: stop rather than spin.
      if (kind == ERR) {
        if (++failures >= 3) return;
        continue;
      }
      failures = 0;
      const std::optional<ViewKey> key = kind == KEY_CODE_YES ? function_key(static_cast<int>(code))
                                                              : character_key(static_cast<char32_t>(code));
      if (key) model.handle(*key);
    }
  }

 private:
  // The code ncurses gives for the sequence: the terminal description's
  // own where it has one, else ours.
  static int control_arrow(const char* sequence, int ours) {
    const int known = key_defined(sequence);
    if (known > 0) return known;
    define_key(sequence, ours);
    return ours;
  }

  void start_colours() {
    start_color();
    use_default_colors();
    init_pair(pair_bar, COLOR_BLACK, COLOR_CYAN);
    init_pair(pair_bar_selected, COLOR_WHITE, COLOR_BLUE);
    init_pair(pair_menu, COLOR_BLACK, COLOR_CYAN);
    init_pair(pair_menu_selected, COLOR_WHITE, COLOR_BLUE);
    init_pair(pair_selected, COLOR_WHITE, COLOR_BLUE);
    init_pair(pair_dead_link, COLOR_RED, COLOR_CYAN);
    init_pair(pair_hit, COLOR_BLACK, COLOR_YELLOW);
    init_pair(pair_status, COLOR_BLACK, COLOR_WHITE);
    next_pair_ = first_text_pair;
  }

  std::optional<ViewKey> function_key(int code) const {
    if (code == control_right_) return ViewKey{ViewKeyKind::next};
    if (code == control_left_) return ViewKey{ViewKeyKind::previous};
    switch (code) {
      case KEY_UP: return ViewKey{ViewKeyKind::up};
      case KEY_DOWN: return ViewKey{ViewKeyKind::down};
      case KEY_LEFT: return ViewKey{ViewKeyKind::left};
      case KEY_RIGHT: return ViewKey{ViewKeyKind::right};
      case KEY_PPAGE: return ViewKey{ViewKeyKind::page_up};
      case KEY_NPAGE: return ViewKey{ViewKeyKind::page_down};
      case KEY_HOME: return ViewKey{ViewKeyKind::home};
      case KEY_END: return ViewKey{ViewKeyKind::end};
      case KEY_ENTER: return ViewKey{ViewKeyKind::enter};
      case KEY_BACKSPACE: return ViewKey{ViewKeyKind::backspace};
      case KEY_F(10): return ViewKey{ViewKeyKind::menu};
      case KEY_F(1): return ViewKey{ViewKeyKind::help};
      case KEY_MOUSE: return mouse_key();
      default: return std::nullopt;  // KEY_RESIZE among them: the loop redraws
    }
  }

  static std::optional<ViewKey> mouse_key() {
    MEVENT event{};
    if (getmouse(&event) != OK || event.x < 0 || event.y < 0) return std::nullopt;
    if ((event.bstate & BUTTON4_PRESSED) != 0) return ViewKey{ViewKeyKind::wheel_up};
    if ((event.bstate & BUTTON5_PRESSED) != 0) return ViewKey{ViewKeyKind::wheel_down};
    if ((event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) == 0) return std::nullopt;
    return ViewKey{ViewKeyKind::click, 0, static_cast<std::size_t>(event.y), static_cast<std::size_t>(event.x)};
  }

  static std::optional<ViewKey> character_key(char32_t code) {
    switch (code) {
      case U'\r':
      case U'\n': return ViewKey{ViewKeyKind::enter};
      case 0x1B: return ViewKey{ViewKeyKind::escape};
      case 0x08:
      case 0x7F: return ViewKey{ViewKeyKind::backspace};
      case U'\t': return ViewKey{ViewKeyKind::menu};
      case 0x03: return ViewKey{ViewKeyKind::quit};  // Ctrl-C, which raw mode hands over
      default: return key_of_character(code);
    }
  }

  // DOS colour numbers in curses' order; the bright eight follow where
  // the terminal has sixteen colours.
  short curses_colour(std::uint8_t dos) const {
    static constexpr std::array<short, 8> order = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    const short base = order[dos & 7];
    return (dos & 8) != 0 && COLORS >= 16 ? static_cast<short>(base + 8) : base;
  }

  short text_pair(std::uint8_t attribute) {
    short& pair = text_pairs_[attribute];
    if (pair == 0 && next_pair_ < COLOR_PAIRS && next_pair_ < 0x7FFF) {
      pair = static_cast<short>(next_pair_++);
      init_pair(pair, curses_colour(attribute & 0x0F), curses_colour(attribute >> 4));
    }
    return pair;
  }

  void look_of(const ViewCell& cell, attr_t& attributes, short& pair) {
    attributes = A_NORMAL;
    pair = 0;
    bool reverse = cell.look.reverse;
    if (cell.look.bold) attributes |= A_BOLD;
    if (cell.look.underline) attributes |= A_UNDERLINE;
    if (colours_) {
      switch (cell.role) {
        case CellRole::text:
          if (cell.look.coloured) {
            pair = text_pair(cell.look.attribute);
            if ((cell.look.attribute & 0x08) != 0 && COLORS < 16) attributes |= A_BOLD;
          }
          break;
        case CellRole::bar:
        case CellRole::link: pair = pair_bar; break;
        case CellRole::bar_selected:
        case CellRole::link_selected: pair = pair_bar_selected; attributes |= A_BOLD; break;
        case CellRole::menu: pair = pair_menu; break;
        case CellRole::menu_selected: pair = pair_menu_selected; attributes |= A_BOLD; break;
        case CellRole::selected: pair = pair_selected; break;
        case CellRole::dead_link: pair = pair_dead_link; break;
        case CellRole::hit: pair = pair_hit; break;
        case CellRole::status:
        case CellRole::prompt: pair = pair_status; break;
      }
    } else {
      // Without colours the roles are told apart by reverse video: the
      // bars reversed and their chosen part not, a list's cursor reversed.
      switch (cell.role) {
        case CellRole::text:
        case CellRole::menu: break;
        case CellRole::bar:
        case CellRole::link:
        case CellRole::status:
        case CellRole::prompt:
        case CellRole::selected:
        case CellRole::menu_selected:
        case CellRole::hit: reverse = !reverse; break;
        case CellRole::bar_selected:
        case CellRole::link_selected: attributes |= A_BOLD; break;
        case CellRole::dead_link: reverse = !reverse; attributes |= A_DIM; break;
      }
    }
    if (reverse) attributes |= A_REVERSE;
  }

  void draw(const ViewGrid& grid) {
    erase();
    for (std::size_t row = 0; row < grid.rows; ++row) {
      for (std::size_t column = 0; column < grid.columns; ++column) {
        const ViewCell& cell = grid.at(row, column);
        attr_t attributes = A_NORMAL;
        short pair = 0;
        look_of(cell, attributes, pair);
        const wchar_t text[2] = {static_cast<wchar_t>(cell.character), L'\0'};
        cchar_t shown{};
        if (setcchar(&shown, text, attributes, pair, nullptr) == OK)
          (void)mvadd_wch(static_cast<int>(row), static_cast<int>(column), &shown);
      }
    }
    refresh();
  }

  SCREEN* screen_ = nullptr;
  bool colours_ = false;
  int control_right_ = key_control_right;
  int control_left_ = key_control_left;
  int next_pair_ = first_text_pair;
  std::array<short, 256> text_pairs_{};
};

}  // namespace

bool run_view_terminal(ViewModel& model, std::string& reason) {
  Terminal terminal;
  if (!terminal.start(reason)) return false;
  terminal.run(model);
  return true;
}

}  // namespace dbk
