// dbkd view in a real terminal: the real program runs inside tmux on a
// socket of its own, keys go in with send-keys, and the screen that
// capture-pane reads is compared with the expected screens kept in
// tests/examiner/screens/. Each step waits until the pane shows what it
// expects or a time-out passes, and a failure names the file and shows the
// screen there was; that screen is also written under the build folder
// (screens-seen/) to look at.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "dbkd_runner.h"
#include "named_cases.h"

namespace dbk::testing {
namespace {

namespace fs = std::filesystem;

std::string tmux_path() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / "tmux";
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A capture without the blank rows below the last line that shows
// anything, each row ending in a line end.
std::string without_blank_tail(const std::string& capture) {
  std::string text = capture;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text + "\n";
}

// The escape bytes of an attribute capture written as \e, so that the
// expected files are text.
std::string visible_escapes(const std::string& capture) {
  std::string out;
  for (const char c : capture) out += c == '\x1b' ? std::string("\\e") : std::string(1, c);
  return out;
}

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// One tmux server with one window running dbkd view in `dir`.
class TmuxSession {
 public:
  TmuxSession(const TempDir& dir, std::size_t columns, std::size_t rows, const std::vector<std::string>& arguments,
              bool no_color)
      : dir_(dir) {
    static std::atomic<int> sessions{0};
    socket_ = "dbkd-view-" + std::to_string(::getpid()) + "-" + std::to_string(sessions++);
    std::string command = no_color ? "env NO_COLOR=1" : "env -u NO_COLOR";
    command += " TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8";
    command += " " + shell_quoted(tool_path("dbkd")) + " view";
    for (const std::string& argument : arguments) command += " " + shell_quoted(argument);
    command += " 2>view.err; echo $? >view.rc";
    started_ = tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columns), "-y",
                     std::to_string(rows), "-s", "view", "/bin/sh -c " + shell_quoted(command)})
                   .exit_code == 0;
  }
  ~TmuxSession() { (void)tmux({"kill-server"}); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }

  RunResult tmux(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-u", "-L", socket_});
    return run_tool(tmux_path(), arguments, dir_.path());
  }
  void keys(const std::vector<std::string>& names) const {
    std::vector<std::string> arguments = {"send-keys", "-t", "view"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    (void)tmux(arguments);
  }
  void type(const std::string& text) const { (void)tmux({"send-keys", "-t", "view", "-l", text}); }
  std::string capture(bool attributes) const {
    std::vector<std::string> arguments = {"capture-pane", "-p", "-t", "view"};
    if (attributes) arguments.push_back("-e");
    const std::string text = without_blank_tail(tmux(arguments).output);
    return attributes ? visible_escapes(text) : text;
  }
  std::string pane_title() const { return tmux({"display-message", "-p", "-t", "view", "#{pane_title}"}).output; }
  // Polls the pane until it shows `expected` or the time is up; what it
  // showed last.
  std::string wait_for(const std::string& expected, bool attributes) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(sanitized_build ? 20 : 10);
    std::string seen = capture(attributes);
    while (seen != expected && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      seen = capture(attributes);
    }
    return seen;
  }
  // Waits until the program has drawn its first screen, whose last row is
  // the status line: keys sent before it takes the terminal may be lost.
  bool wait_until_drawn(std::size_t rows) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(sanitized_build ? 20 : 10);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string seen = capture(false);
      if (static_cast<std::size_t>(std::count(seen.begin(), seen.end(), '\n')) >= rows) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The screen once it has stayed the same for a while.
  std::string settled(bool attributes) const {
    std::string seen = capture(attributes);
    for (int round = 0; round < 50; ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const std::string again = capture(attributes);
      if (again == seen) break;
      seen = again;
    }
    return seen;
  }
  // Waits for the program to end; its exit code, -1 when it did not.
  int wait_for_exit() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!dir_.exists("view.rc") || dir_.read("view.rc").empty()) {
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return std::atoi(dir_.read("view.rc").c_str());
  }

 private:
  const TempDir& dir_;
  std::string socket_;
  bool started_ = false;
};

// The example guide, built as the README builds it, as guide.ng.
void build_example_guide(const TempDir& dir, const std::string& into = ".") {
  fs::create_directories(dir / into);
  const fs::path work = dir / into;
  fs::copy(DBK_EXAMPLE_GUIDE_DIR, work, fs::copy_options::recursive);
  ASSERT_EQ(0, run_tool(tool_path("dbkc"), {"about.txt", "format.txt", "keywords.txt"}, work).exit_code);
  ASSERT_EQ(0, run_tool(tool_path("dbkl"), {"guide.lnk"}, work).exit_code);
}

// A database of one short list from a source and a title, as NAME in
// `folder`.
void build_guide(const TempDir& dir, const std::string& folder, const std::string& name, const std::string& title,
                 const std::string& source) {
  TempDir work;
  const std::string bytes =
      build_database(work, {{"g.txt", source}}, "!name: " + title + "\r\n!menu: Topics\r\n  All  g.ngo\r\n");
  ASSERT_FALSE(bytes.empty()) << title;
  fs::create_directories(dir / folder);
  dir.write(folder + "/" + name, bytes);
}

// Three guides in shelf/, two of them not named .ng, beside files that
// are not databases and must stay off the shelf.
void build_shelf(const TempDir& dir) {
  build_example_guide(dir, "shelf");
  for (const char* made : {"about.ngo", "format.ngo", "keywords.ngo", "about.txt", "format.txt", "keywords.txt"})
    fs::remove(dir / "shelf" / made);
  build_guide(dir, "shelf", "lamps.dat", "Lamps and lanterns",
              "!short: Oil lamps\r\nA wick in oil.\r\nA lantern keeps the wind off.\r\n"
              "!short: Candles\r\nWax and a wick.\r\n");
  build_guide(dir, "shelf", "weather", "Weather words",
              "!short: Fog\r\nSee the lantern on the quay.\r\n!short: Rain\r\nWater from the sky.\r\n");
}

// The same three guides in a tree of folders, given as "library/": each
// found at its depth and shown with one '/' between folders; the links to
// folders, one back up and one to a guide's folder again, not followed.
void build_nested_shelf(const TempDir& dir) {
  build_shelf(dir);
  fs::create_directories(dir / "library/a");
  fs::create_directories(dir / "library/b/deep/more");
  fs::rename(dir / "shelf/guide.ng", dir / "library/a/guide.ng");
  fs::rename(dir / "shelf/lamps.dat", dir / "library/b/deep/more/lamps.dat");
  fs::rename(dir / "shelf/weather", dir / "library/weather");
  fs::rename(dir / "shelf/guide.lnk", dir / "library/b/guide.lnk");
  fs::create_directory_symlink(dir / "library", dir / "library/b/deep/up");
  fs::create_directory_symlink(dir / "library/a", dir / "library/again");
}

// The small database cut inside its last entry, "Two", so that the short
// entry and the see-also name that lead there lead nowhere.
void build_damaged(const TempDir& dir) {
  StoredFile file = StoredFile::database(build_small_database(dir));
  file.cut(570);
  dir.write("damaged.ng", file.bytes());
}

// A guide whose entry text holds ESC, CSI, BEL and an OSC that would set
// the window's title, beside display codes of every look.
void build_hostile(const TempDir& dir) {
  const std::string bytes = build_database(
      dir,
      {{"esc.txt",
        "!short: Hostile bytes\r\n"
        "Bell \x07 here, clear \x1b[2J done.\r\n"
        "Title \x1b]2;pwned\x07 and csi \x9b" "1m red.\r\n"
        "A ^bbold^b, ^uunder^u, ^rreverse^r, ^a1Ecolour^n, ^c41 and ^^.\r\n"}},
      "!name: Hostile\r\n!menu: Bytes\r\n  Escapes  esc.ngo\r\n");
  ASSERT_FALSE(bytes.empty());
  dir.write("hostile.ng", bytes);
}

struct Step {
  std::vector<std::string> keys;  // tmux key names, sent first
  std::string typed;              // then these characters as typed
  std::string screen;             // the expected screen's file
  bool attributes = false;        // compared with its attributes
  std::string resize;             // "COLUMNSxROWS": the window resized first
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

void example(const TempDir& dir) { build_example_guide(dir); }
// The example interrupt list, converted with its links on, as zovo.ng.
void example_list(const TempDir& dir) {
  fs::copy(DBK_INTERRUPT_EXAMPLE_DIR, dir.path(), fs::copy_options::recursive);
  ASSERT_EQ(0, run_tool(tool_path("ilcv"), {}, dir.path()).exit_code);
  ASSERT_EQ(0, run_tool(tool_path("dbkc"), {"*.asc"}, dir.path()).exit_code);
  ASSERT_EQ(0, run_tool(tool_path("dbkl"), {"zovo.lcf"}, dir.path()).exit_code);
}

// The steps of a case: keys and the screen after them; keys, typed
// characters and the screen; the same with attributes; a resize.
Step show(std::vector<std::string> keys, std::string screen) { return {std::move(keys), "", std::move(screen), false, ""}; }
Step type(std::vector<std::string> keys, std::string typed, std::string screen) {
  return {std::move(keys), std::move(typed), std::move(screen), false, ""};
}
Step looks(std::vector<std::string> keys, std::string screen) { return {std::move(keys), "", std::move(screen), true, ""}; }
Step resize(std::string size, std::string screen) { return {{}, "", std::move(screen), false, std::move(size)}; }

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
    if (!step.keys.empty()) session.keys(step.keys);
    if (!step.typed.empty()) session.type(step.typed);
    if (step.screen.empty()) continue;
    const fs::path expected_file = fs::path(DBK_VIEW_SCREEN_DIR) / step.screen;
    const std::string expected = fs::exists(expected_file) ? read_file(expected_file) : std::string();
    const std::string seen = expected.empty() ? session.settled(step.attributes)
                                              : session.wait_for(expected, step.attributes);
    if (seen != expected) {
      const fs::path seen_dir = fs::path(DBK_BINARY_DIR) / "screens-seen";
      fs::create_directories(seen_dir);
      std::ofstream(seen_dir / step.screen, std::ios::binary) << seen;
    }
    // A screen not kept yet fails the case but lets it go on, so that one
    // run shows every new screen of it.
    if (expected.empty()) {
      ADD_FAILURE() << "no expected screen " << expected_file << "; this one was seen:\n" << seen;
      continue;
    }
    ASSERT_EQ(expected, seen) << "expected screen " << expected_file;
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
