// The means of the tests of dbkd view in tmux (view_tmux_session.h).
#include "view_tmux_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace dbk::testing {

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


// Whether the pane comes to show the kept screen `name`; a failure where
// it does not. A screen not kept yet fails too but lets the case go on
// (true), so that one run shows every new screen of it.
bool shows_screen(const TmuxSession& session, const std::string& name, bool attributes) {
  const fs::path expected_file = fs::path(DBK_VIEW_SCREEN_DIR) / name;
  const std::string expected = fs::exists(expected_file) ? read_file(expected_file) : std::string();
  const std::string seen = expected.empty() ? session.settled(attributes) : session.wait_for(expected, attributes);
  if (seen != expected) {
    const fs::path seen_dir = fs::path(DBK_BINARY_DIR) / "screens-seen";
    fs::create_directories(seen_dir);
    std::ofstream(seen_dir / name, std::ios::binary) << seen;
  }
  if (expected.empty()) {
    ADD_FAILURE() << "no expected screen " << expected_file << "; this one was seen:\n" << seen;
    return true;
  }
  EXPECT_EQ(expected, seen) << "expected screen " << expected_file;
  return seen == expected;
}

std::set<std::string> file_names(const TempDir& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename());
  return names;
}


// The example guide, built as the README builds it, as guide.ng.
void build_example_guide(const TempDir& dir, const std::string& into) {
  fs::create_directories(dir / into);
  const fs::path work = dir / into;
  fs::copy(DBK_EXAMPLE_GUIDE_DIR, work, fs::copy_options::recursive);
  ASSERT_EQ(0, run_tool(tool_path("dbkc"), {"about.txt", "format.txt", "keywords.txt"}, work).exit_code);
  ASSERT_EQ(0, run_tool(tool_path("dbkl"), {"guide.lnk"}, work).exit_code);
}

// A database of one short list from a source and a title, as NAME in
// `folder`.
static void build_guide(const TempDir& dir, const std::string& folder, const std::string& name, const std::string& title,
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

void example(const TempDir& dir) { build_example_guide(dir); }
// The example interrupt list, converted with its links on, as zovo.ng.
void example_list(const TempDir& dir) {
  fs::copy(DBK_INTERRUPT_EXAMPLE_DIR, dir.path(), fs::copy_options::recursive);
  ASSERT_EQ(0, run_tool(tool_path("ilcv"), {}, dir.path()).exit_code);
  ASSERT_EQ(0, run_tool(tool_path("dbkc"), {"*.asc"}, dir.path()).exit_code);
  ASSERT_EQ(0, run_tool(tool_path("dbkl"), {"zovo.lcf"}, dir.path()).exit_code);
}

}  // namespace dbk::testing
