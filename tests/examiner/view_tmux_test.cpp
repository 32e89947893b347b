// dbkd view in a real terminal: the real program runs inside tmux on a
// socket of its own, keys go in with send-keys, and the screen that
// capture-pane reads is compared with the expected screens kept in
// tests/examiner/screens/. Each step waits until the pane shows what it
// expects or a time-out passes, and a failure names the file and shows the
// screen there was; that screen is also written under the build folder
// (screens-seen/) to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "named_cases.h"
#include "view_tmux_session.h"

namespace dbk::testing {
namespace {

namespace fs = std::filesystem;

struct Step {
  std::vector<std::string> keys;  // tmux key names, sent first
  std::string typed;              // then these characters as typed
  std::string screen;             // the expected screen's file
  bool attributes = false;        // compared with its attributes
  std::string resize;             // "COLUMNSxROWS": the window resized first
  std::vector<std::string> mouse;  // bytes of mouse events, in hex, sent before the keys
};

struct ViewCase {
  const char* name;
  void (*build)(const TempDir&);
  std::vector<std::string> arguments;
  std::size_t columns;
  std::size_t rows;
  bool no_color;
  std::vector<Step> steps;
};


// The steps of a case: keys and the screen after them; keys, typed
// characters and the screen; the same with attributes; a resize.
Step show(std::vector<std::string> keys, std::string screen) { return {std::move(keys), "", std::move(screen), false, "", {}}; }
Step type(std::vector<std::string> keys, std::string typed, std::string screen) {
  return {std::move(keys), std::move(typed), std::move(screen), false, "", {}};
}
Step looks(std::vector<std::string> keys, std::string screen) { return {std::move(keys), "", std::move(screen), true, "", {}}; }
Step resize(std::string size, std::string screen) { return {{}, "", std::move(screen), false, std::move(size), {}}; }

// The mouse as the terminal reports it under TERM=tmux-256color (whose
// kmous is the X10 form, ESC [ M and three bytes: the button, the column
// and the row, each plus 32, counted from 1): a press of the left button
// and its release at a cell, and a turn of the wheel down.
std::string hex_byte(std::size_t value) {
  static constexpr char digits[] = "0123456789abcdef";
  return {digits[(value >> 4) & 15], digits[value & 15]};
}
std::vector<std::string> mouse_event(std::size_t button, std::size_t row, std::size_t column) {
  return {"1b", "5b", "4d", hex_byte(32 + button), hex_byte(33 + column), hex_byte(33 + row)};
}
Step click(std::size_t row, std::size_t column, std::string screen) {
  std::vector<std::string> bytes = mouse_event(0, row, column);
  const std::vector<std::string> release = mouse_event(3, row, column);
  bytes.insert(bytes.end(), release.begin(), release.end());
  return {{}, "", std::move(screen), false, "", std::move(bytes)};
}
Step wheel_down(std::size_t row, std::size_t column, std::string screen) {
  return {{}, "", std::move(screen), false, "", mouse_event(65, row, column)};
}

const ViewCase view_cases[] = {
    {"first screen of the example guide", example, {"guide.ng"}, 80, 25, true,
     {show({}, "example-first-80x25.txt")}},
    {"first screen at 132x43", example, {"guide.ng"}, 132, 43, true, {show({}, "example-first-132x43.txt")}},
    {"a menu opened and an item chosen", example, {"guide.ng"}, 80, 25, true,
     {show({"Tab"}, "menu-open.txt"),
      show({"Down"}, "menu-second-item.txt"),
      show({"Enter"}, "menu-keywords-list.txt"),
      show({"Right"}, "menu-open-from-keywords.txt"),
      show({"Escape"}, "menu-keywords-list.txt")}},
    {"a short list walked and a page opened", example, {"guide.ng"}, 80, 25, true,
     {show({"Down", "Down"}, "list-third.txt"),
      show({"Enter"}, "list-third-opened.txt"),
      show({"Escape"}, "list-third.txt"),
      show({"End"}, "list-last.txt"),
      show({"Home"}, "example-first-80x25.txt")}},
    {"a see-also followed and the way back", example, {"guide.ng"}, 80, 25, true,
     {show({"Enter"}, "entry-lines.txt"),
      show({"Right"}, "entry-lines-second-link.txt"),
      show({"Enter"}, "entry-two-kinds.txt"),
      show({"BSpace"}, "entry-lines-second-link.txt"),
      show({"Escape"}, "example-first-80x25.txt")}},
    {"next and previous in the chain", example, {"guide.ng"}, 80, 25, true,
     {show({"Enter"}, "entry-lines.txt"),
      show({"+"}, "chain-second.txt"),
      show({"C-Right"}, "chain-third.txt"),
      show({"-"}, "chain-second.txt"),
      show({"C-Left"}, "entry-lines.txt"),
      show({"-"}, "chain-first-has-no-previous.txt"),
      show({"u"}, "example-first-80x25.txt")}},
    {"a search that finds and one that does not", example, {"guide.ng"}, 80, 25, true,
     {show({"Enter"}, "entry-lines.txt"),
      type({"/"}, "CR", "search-prompt.txt"),
      show({"Enter"}, "search-found.txt"),
      show({"n"}, "search-next.txt"),
      type({"/"}, "zebra", "search-prompt-zebra.txt"),
      show({"Enter"}, "search-not-found.txt")}},
    {"the found text stands out", example, {"guide.ng"}, 80, 25, true,
     {type({"Enter", "/"}, "object", ""), looks({"Enter"}, "search-found-attributes.txt")}},
    {"a shelf of three files and a search across them", build_shelf, {"shelf"}, 80, 25, true,
     {show({}, "shelf.txt"),
      type({"?"}, "lantern", "shelf-search-prompt.txt"),
      show({"Enter"}, "shelf-hits.txt"),
      show({"Down", "Enter"}, "shelf-hit-opened.txt"),
      show({"Escape"}, "shelf-hits-second.txt"),
      show({"Escape"}, "shelf.txt"),
      show({"Down", "Enter"}, "shelf-second-guide.txt"),
      type({"?"}, "unicorn", ""),
      show({"Enter"}, "shelf-search-not-found.txt")}},
    {"a see-also of the converted list followed, into the same source and into another", example_list,
     {"zovo.ng"}, 80, 25, true,
     {show({"Down", "Down", "Enter"}, "list-int-21.txt"),
      show({"Down", "Down", "Enter"}, "list-int-21-4c.txt"),
      show({"Enter"}, "list-int-21-00-reached.txt"),
      show({"BSpace", "Right"}, "list-int-21-4c-second-link.txt"),
      show({"Enter"}, "list-int-10-01-reached.txt")}},
    {"a shelf of the databases in a folder's tree", build_nested_shelf, {"library/"}, 80, 25, true,
     {show({}, "shelf-nested.txt"), show({"Down", "Enter"}, "shelf-second-guide.txt")}},
    {"a resize", example, {"guide.ng"}, 80, 25, true,
     {show({"Enter"}, "entry-lines.txt"),
      resize("132x43", "resized-132x43.txt"),
      resize("80x24", "resized-80x24.txt")}},
    {"a damaged database", build_damaged, {"damaged.ng"}, 80, 25, true,
     {show({}, "damaged-first.txt"),
      show({"Down", "Enter"}, "damaged-cut-entry.txt"),
      show({"Up", "Enter"}, "damaged-entry.txt"),
      show({"Enter"}, "damaged-dead-link.txt"),
      show({"Right", "Enter"}, "damaged-live-link.txt"),
      show({"Escape"}, "damaged-entry-second-link.txt")}},
    {"a file holding escape bytes", build_hostile, {"hostile.ng"}, 80, 25, true,
     {show({"Enter"}, "hostile.txt"), looks({}, "hostile-plain-attributes.txt")}},
    {"colours where the terminal has them", build_hostile, {"hostile.ng"}, 80, 25, false,
     {show({"Enter"}, "hostile.txt"), looks({}, "hostile-colour-attributes.txt")}},
    // F1 help on the status line: at 80 columns, 25 rows, the help screen
    // holds every key; in 16 rows it scrolls.
    {"the help screen by F1, by h and by a click", example, {"guide.ng"}, 80, 25, true,
     {show({"F1"}, "help.txt"),
      show({"Escape"}, "example-first-80x25.txt"),
      type({}, "h", "help.txt"),
      type({}, "h", "example-first-80x25.txt"),
      click(24, 64, "help.txt"),
      click(24, 63, "example-first-80x25.txt")}},
    {"the help screen scrolled by the wheel", example, {"guide.ng"}, 80, 16, true,
     {show({"F1"}, "help-80x16.txt"),
      wheel_down(5, 10, "help-80x16-wheel.txt"),
      show({"Down"}, "help-80x16-wheel-down.txt")}},
    {"clicks on a menu title, an item, a line and a see-also name", example, {"guide.ng"}, 80, 25, true,
     {click(0, 3, "menu-open.txt"),
      click(3, 4, "menu-keywords-list.txt"),
      show({"Escape"}, "example-first-80x25.txt"),
      click(3, 10, "list-third-opened.txt"),
      show({"Escape"}, "list-third.txt"),
      click(1, 30, "entry-lines.txt"),
      click(23, 40, "entry-two-kinds.txt")}},
    // t goes to the next line that begins with it, ta goes on, tat finds
    // none and starts again with t, q typed finds none, k goes anew.
    {"typing in a list", example, {"guide.ng"}, 80, 25, true,
     {type({}, "t", "typed-t.txt"),
      type({}, "a", "typed-ta.txt"),
      type({}, "t", "typed-t.txt"),
      type({}, "q", "typed-q.txt"),
      type({}, "k", "typed-k.txt"),
      show({"Enter"}, "chain-second.txt")}},
    {"typing words and numbers in a list of the converted list", example_list, {"zovo.ng"}, 80, 25, true,
     {show({"Down", "Down", "Enter"}, "list-int-21.txt"),
      type({}, "int 21 4", "list-int-21-typed.txt"),
      show({"Enter"}, "list-int-21-4c.txt")}},
};

using dbk::testing::PrintTo;


class ViewInTmux : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewInTmux, ShowsTheExpectedScreens) {
  const ViewCase& view_case = GetParam();
  ASSERT_FALSE(tmux_path().empty()) << "tmux is needed: scripts/install-deps.sh installs it";
  TempDir dir;
  view_case.build(dir);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  TmuxSession session(dir, view_case.columns, view_case.rows, view_case.arguments, view_case.no_color);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_until_drawn(view_case.rows));
  const std::string title_before = session.pane_title();
  std::size_t number = 0;
  for (const Step& step : view_case.steps) {
    SCOPED_TRACE("step " + std::to_string(++number) + ": " + step.screen);
    if (!step.resize.empty()) {
      const std::size_t cross = step.resize.find('x');
      (void)session.tmux({"resize-window", "-t", "view", "-x", step.resize.substr(0, cross), "-y",
                          step.resize.substr(cross + 1)});
    }
    if (!step.mouse.empty()) session.send_bytes(step.mouse);
    if (!step.keys.empty()) session.keys(step.keys);
    if (!step.typed.empty()) session.type(step.typed);
    if (step.screen.empty()) continue;
    if (!shows_screen(session, step.screen, step.attributes)) return;
  }
  // Nothing in the file reached the terminal as a sequence of its own.
  EXPECT_EQ(title_before, session.pane_title());
  session.keys({"q"});
  EXPECT_EQ(0, session.wait_for_exit());
  EXPECT_EQ("", dir.read("view.err"));
}

INSTANTIATE_TEST_SUITE_P(Screens, ViewInTmux, ::testing::ValuesIn(view_cases), dbk::testing::case_name);

// q from a pull-down and from the prompt's neighbour screens ends the
// program at once, and the terminal is given back.
TEST(ViewInTmuxQuit, QuitsFromAPullDown) {
  ASSERT_FALSE(tmux_path().empty());
  TempDir dir;
  build_example_guide(dir);
  TmuxSession session(dir, 80, 25, {"guide.ng"}, true);
  ASSERT_TRUE(session.started());
  const std::string first = read_file(fs::path(DBK_VIEW_SCREEN_DIR) / "example-first-80x25.txt");
  ASSERT_EQ(first, session.wait_for(first, false));
  session.keys({"Tab"});
  const std::string menu = read_file(fs::path(DBK_VIEW_SCREEN_DIR) / "menu-open.txt");
  ASSERT_EQ(menu, session.wait_for(menu, false));
  session.keys({"q"});
  EXPECT_EQ(0, session.wait_for_exit());
}

// s in an entry asks for a name and saves the entry's text there, whole,
// as UTF-8; a name that is taken is asked about first, and no leaves the
// file as it was; a name in a folder that is not there is said not saved.
TEST(ViewInTmuxSave, AsksForANameAndBeforeReplacingAFile) {
  ASSERT_FALSE(tmux_path().empty());
  TempDir dir;
  build_example_guide(dir);
  const std::set<std::string> before = file_names(dir);
  TmuxSession session(dir, 80, 25, {"guide.ng"}, true);
  ASSERT_TRUE(session.started());
  session.keys({"Enter"});
  ASSERT_TRUE(shows_screen(session, "entry-lines.txt", false));
  session.type("s");
  ASSERT_TRUE(shows_screen(session, "save-prompt.txt", false));
  session.type("saved.txt");
  session.keys({"Enter"});
  ASSERT_TRUE(shows_screen(session, "saved.txt", false));
  const std::string entry_text =
      "A guide source is plain text, read line by line. A line ends at\n"
      "CR LF, at a lone CR or at a lone LF, so a source gives the same\n"
      "object file whatever its line ends are. The last line needs no\n"
      "line end.\n"
      "\n"
      "A line is one of three kinds: a keyword line, a comment line or a\n"
      "text line. See \"Kinds of line\" for how each is told apart.\n"
      "See also: Kinds of line, Two kinds of source, Short entries\n";
  EXPECT_EQ(entry_text, dir.read("saved.txt"));

  dir.write("saved.txt", "kept\n");
  session.type("s");
  session.type("saved.txt");
  session.keys({"Enter"});
  ASSERT_TRUE(shows_screen(session, "save-replace.txt", false));
  session.type("n");
  ASSERT_TRUE(shows_screen(session, "save-refused.txt", false));
  EXPECT_EQ("kept\n", dir.read("saved.txt"));

  session.type("s");
  session.type("saved.txt");
  session.keys({"Enter"});
  ASSERT_TRUE(shows_screen(session, "save-replace.txt", false));
  session.type("y");
  ASSERT_TRUE(shows_screen(session, "saved.txt", false));
  EXPECT_EQ(entry_text, dir.read("saved.txt"));

  session.type("s");
  session.type("missing/x.txt");
  session.keys({"Enter"});
  ASSERT_TRUE(shows_screen(session, "save-failed.txt", false));
  session.keys({"q"});
  EXPECT_EQ(0, session.wait_for_exit());
  // The saved file beside the guide's, and no staging left behind.
  std::set<std::string> after = before;
  after.insert({"saved.txt", "view.err", "view.rc"});
  EXPECT_EQ(after, file_names(dir));
}

// What cannot be shown, in a terminal: said on standard error before the
// screen is taken, exit code 2.
struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* error;
};

const RefusedCase refused_cases[] = {
    {"a file that is not there", {"missing.ng"}, "missing.ng: error: cannot read: No such file or directory\n"},
    {"a file that is not a database", {"guide.lnk"}, "guide.lnk: error: not a database: it does not begin as one\n"},
    {"an object file", {"about.ngo"}, "about.ngo: error: not a database: it does not begin as one\n"},
    {"a folder without databases", {"empty"},
     "empty: warning: no database in the folder\ndbkd view: error: no database to show\n"},
    {"one good file and one missing", {"guide.ng", "missing.ng"},
     "missing.ng: error: cannot read: No such file or directory\n"},
};

TEST(ViewInTmuxRefuses, WhatItCannotShow) {
  ASSERT_FALSE(tmux_path().empty());
  TempDir dir;
  build_example_guide(dir);
  fs::create_directories(dir / "empty");
  dir.write("empty/notes.txt", "not a guide\n");
  for (const RefusedCase& refused : refused_cases) {
    SCOPED_TRACE(refused.name);
    fs::remove(dir / "view.rc");
    TmuxSession session(dir, 80, 25, refused.arguments, true);
    ASSERT_TRUE(session.started());
    EXPECT_EQ(2, session.wait_for_exit());
    EXPECT_EQ(refused.error, dir.read("view.err"));
  }
}

// Standard output not a terminal: the command says so and exits 2,
// leaving the pipe empty.
TEST(ViewWithoutTerminal, SaysSoAndExits2) {
  TempDir dir;
  build_example_guide(dir);
  const DbkdRun run = run_dbkd(dir, {"view", "guide.ng"});
  EXPECT_EQ(2, run.exit_code);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("dbkd view: error: standard output is not a terminal; dbkd text writes a guide for a pipe\n", run.err);
}

}  // namespace
}  // namespace dbk::testing
