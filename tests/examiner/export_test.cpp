// dbkd html, markdown and text as a user runs them: the real binary in a
// temporary directory, its exit code, what it says, and every file it
// leaves; the Markdown and text of the example guide byte for byte; the
// links of whole sites checked (the Markdown's, as code hosts render it,
// in export_markdown_test.cpp); the HTML checked by tidy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "export_support.h"
#include "file_snapshot.h"

namespace dbk::testing {
namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, so the comparison with real output then fails.
std::string expected_file(const std::string& name) {
  std::ifstream in(fs::path(DBK_EXPECTED_DIR) / name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The files under out/ and whether any temporary one is left anywhere.
std::set<std::string> files_in(const TempDir& dir, const std::string& folder) {
  std::set<std::string> names;
  // A folder that was not created gives the same empty set as an empty one, so a case that expects
  // {} accepts both.
  if (!fs::is_directory(dir / folder)) return names;
  for (const auto& entry : fs::directory_iterator(dir / folder)) names.insert(entry.path().filename().string());
  return names;
}

// Looks through the whole temporary directory and not just out/, since a partial file could also
// be left beside it.
bool temporary_left(const TempDir& dir) {
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    if (entry.path().extension() == ".part") return true;
  return false;
}

// The site of small.ng: its pages named by the offsets of its records
// (@436 the short list, @484 and @553 the long entries), and its search
// index: the table, the pages' part and a part for the first two letters
// of each word.
const std::set<std::string> small_site = {
    "e0000484.html",  "e0000553.html",  "index.html",     "s0000436.html",  "search-fi-1.js",    "search-index.js",
    "search-li-1.js", "search-of-1.js", "search-on-1.js", "search-se-1.js", "search-pages-0.js", "search-te-1.js",
    "search-tw-1.js", "search.html",    "search.js",      "style.css"};

// "d/d/.../d", `levels` folders deep.
std::string deep_folder(std::size_t levels) {
  std::string path = "d";
  for (std::size_t level = 1; level < levels; ++level) path += "/d";
  return path;
}

TEST(ExportCommand, ExitCodesMessagesAndTheFilesLeft) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> before;
    std::vector<std::string> arguments;
    int exit_code;
    std::string err;  // the start of standard error
    std::string out;  // the start of standard output
    std::set<std::string> in_out;  // the files in out/ afterwards
    std::string kept;              // out/keep.txt afterwards, "" when absent
  } cases[] = {
      {"html into a new folder", [](const TempDir&) {}, {"html", "small.ng", "-o", "out"}, 0, "",
       "out: 16 files written; open out/index.html\n", small_site, ""},
      {"html into an empty folder", [](const TempDir& dir) { fs::create_directory(dir / "out"); },
       {"html", "small.ng", "-o", "out/"}, 0, "", "out: 16 files written; open out/index.html\n", small_site, ""},
      {"html into a folder that holds a file",
       [](const TempDir& dir) {
         fs::create_directory(dir / "out");
         dir.write("out/keep.txt", "mine");
       },
       {"html", "small.ng", "-o", "out"}, 2, "out: error: the folder is not empty (--force replaces it)\n", "",
       {"keep.txt"}, "mine"},
      // The old folder goes whole, with what else it held.
      {"html --force over an old site",
       [](const TempDir& dir) {
         fs::create_directory(dir / "out");
         dir.write("out/keep.txt", "mine");
         dir.write("out/index.html", "old");
       },
       {"html", "small.ng", "-o", "out", "--force"}, 0, "", "", small_site, ""},
      // A link to a folder is written through, file by file, index.html
      // last.
      {"html --force through a link to a folder where a page's name is a folder",
       [](const TempDir& dir) {
         fs::create_directories(dir / "real" / "index.html");
         fs::create_directory_symlink(dir / "real", dir / "out");
       },
       {"html", "small.ng", "-o", "out", "--force"}, 2, "out/index.html: error: cannot write: is a folder\n", "",
       small_site, ""},
      {"html of a file that is not there", [](const TempDir&) {}, {"html", "missing.ng", "-o", "out"}, 2,
       "missing.ng: error: cannot read: No such file or directory\n", "", {}, ""},
      {"html without a folder", [](const TempDir&) {}, {"html", "small.ng"}, 2, "--output is required", "", {}, ""},
      {"html of a text, not a database", [](const TempDir& dir) { dir.write("plain.ng", "just text\n"); },
       {"html", "plain.ng", "-o", "out"}, 1, "plain.ng: @0: error: neither a database nor an object file", "", {},
       ""},
      // A database cut inside its last record: the rest is exported, the
      // see-also name of the lost entry shown as leading nowhere, and no
      // part of the index for the words of that entry alone ("Two").
      {"html of a damaged database", [](const TempDir& dir) { dir.write("cut.ng", dir.read("small.ng").substr(0, 585)); },
       {"html", "cut.ng", "-o", "out"}, 1,
       "cut.ng: @555: error: body of 12 bytes runs past the end of the file (6 bytes left) (in \"Two\")\n", "",
       {"e0000484.html", "index.html", "s0000436.html", "search-fi-1.js", "search-index.js", "search-li-1.js",
        "search-of-1.js", "search-on-1.js", "search-se-1.js", "search-pages-0.js", "search-te-1.js", "search.html",
        "search.js", "style.css"},
       ""},
      {"markdown to standard output", [](const TempDir&) {}, {"markdown", "small.ng"}, 0, "", "# Small\n", {}, ""},
      {"markdown into a file that it replaces",
       [](const TempDir& dir) {
         fs::create_directory(dir / "out");
         dir.write("out/keep.txt", "mine");
       },
       {"markdown", "small.ng", "-o", "out/keep.txt"}, 0, "", "", {"keep.txt"}, "# Small\n"},
      {"markdown into a folder that is not there", [](const TempDir&) {}, {"markdown", "small.ng", "-o", "out/a.md"},
       2, "out/a.md: error: cannot write: No such file or directory\n", "", {}, ""},
      {"markdown of a damaged database", [](const TempDir& dir) { dir.write("cut.ng", dir.read("small.ng").substr(0, 585)); },
       {"markdown", "cut.ng"}, 1, "cut.ng: @555: error: body of 12 bytes", "# Small\n", {}, ""},
      {"text", [](const TempDir&) {}, {"text", "small.ng"}, 0, "", "=== @0: Small\n\n=== @436: First\n One\n Two\n", {},
       ""},
      {"text of a damaged database", [](const TempDir& dir) { dir.write("cut.ng", dir.read("small.ng").substr(0, 585)); },
       {"text", "cut.ng"}, 1, "cut.ng: @555: error: body of 12 bytes",
       "=== @0: Small\n\n=== @436: First\n One\n Two (no entry)\n\n=== @484: One\nText of one\nSecond line\n"
       "See also: Two (no entry), One\n",
       {}, ""},
      {"text of a folder", [](const TempDir&) {}, {"text", "."}, 2, ".: error: cannot read: is a directory\n", "", {},
       ""},
      // A folder is searched through its subfolders, links to folders not
      // followed (one leads back up, one to the database's folder again).
      {"html of a nested folder that holds one database",
       [](const TempDir& dir) {
         fs::create_directories(dir / "lib/a/b");
         fs::create_directories(dir / "lib/c");
         fs::copy_file(dir / "small.ng", dir / "lib/a/b/small.ng");
         dir.write("lib/notes.txt", "not a guide\n");
         fs::create_directory_symlink(dir / "lib", dir / "lib/a/loop");
         fs::create_directory_symlink(dir / "lib/a/b", dir / "lib/c/again");
       },
       {"html", "lib/", "-o", "out"}, 0, "", "out: 16 files written; open out/index.html\n", small_site, ""},
      {"html of a folder whose tree holds two databases: a library",
       [](const TempDir& dir) {
         fs::create_directories(dir / "lib/a");
         fs::create_directories(dir / "lib/b");
         fs::copy_file(dir / "small.ng", dir / "lib/a/small.ng");
         fs::copy_file(dir / "small.ng", dir / "lib/b/small.ng");
       },
       {"html", "lib", "-o", "out"}, 0, "", "out: a library of 2 guides, 37 files written; open out/index.html\n",
       {"guides.js", "index.html", "search.html", "search.js", "small", "small-2", "style.css"}, ""},
      {"html of a folder without a database",
       [](const TempDir& dir) {
         fs::create_directories(dir / "lib/a");
         dir.write("lib/a/notes.txt", "not a guide\n");
       },
       {"html", "lib", "-o", "out"}, 2, "lib: error: no database in the folder\n", "", {}, ""},
      // The search goes 32 levels of subfolders down: the database there is
      // the one, the one a level below is not searched, with a warning.
      {"html of a folder deeper than the search goes",
       [](const TempDir& dir) {
         const fs::path deepest = dir / "lib" / deep_folder(32);
         fs::create_directories(deepest / "d");
         fs::copy_file(dir / "small.ng", deepest / "small.ng");
         fs::copy_file(dir / "small.ng", deepest / "d/small.ng");
       },
       {"html", "lib", "-o", "out"}, 0,
       "lib/" + deep_folder(32) + "/d: warning: not searched: more than 32 folders deep\n",
       "out: 16 files written; open out/index.html\n", small_site, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    build_small_database(dir);
    test.before(dir);
    const DbkdRun run = run_dbkd(dir, test.arguments);
    EXPECT_EQ(test.exit_code, run.exit_code);
    EXPECT_EQ(0u, run.err.find(test.err)) << run.err;
    if (test.err.empty()) {
      EXPECT_EQ("", run.err);
    }
    EXPECT_EQ(0u, run.out.find(test.out)) << run.out;
    EXPECT_EQ(test.in_out, files_in(dir, "out"));
    EXPECT_EQ(test.kept, dir.exists("out/keep.txt") ? dir.read("out/keep.txt").substr(0, test.kept.size()) : "");
    EXPECT_FALSE(temporary_left(dir));
    EXPECT_EQ(dir.read("small.ng").size(), 591u) << "the input changed";
  }
}

// A subfolder that cannot be read is passed over with a warning, and the
// rest of the tree is searched. Root reads every folder, so the case needs
// another user.
TEST(ExportCommand, HtmlOfAFolderPassesOverASubfolderItCannotRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a folder without read permission";
  TempDir dir;
  build_small_database(dir);
  fs::create_directories(dir / "lib/a");
  fs::create_directories(dir / "lib/b");
  fs::copy_file(dir / "small.ng", dir / "lib/b/small.ng");
  fs::permissions(dir / "lib/a", fs::perms::none);
  const DbkdRun run = run_dbkd(dir, {"html", "lib", "-o", "out"});
  fs::permissions(dir / "lib/a", fs::perms::owner_all);
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ("lib/a: warning: cannot read the folder\n", run.err);
  EXPECT_EQ(small_site, files_in(dir, "out"));
}

// The table above checks the names that --force leaves; this test checks that the content behind
// them is new.
TEST(ExportCommand, ForceReplacesAnOldPageAndALinkWithoutFollowingIt) {
  TempDir dir;
  build_small_database(dir);
  fs::create_directory(dir / "out");
  dir.write("outside.html", "outside");
  // If the export wrote through this link, it would overwrite outside.html, a file beyond the
  // folder that the user named.
  fs::create_symlink(dir / "outside.html", dir / "out" / "index.html");
  dir.write("out/s0000436.html", "old");
  const DbkdRun run = run_dbkd(dir, {"html", "small.ng", "-o", "out", "--force"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("outside", dir.read("outside.html"));
  // symlink_status looks at the link itself. Plain is_regular_file(path) would follow it and be
  // true even with the link still in place.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out" / "index.html")));
  EXPECT_EQ(0u, dir.read("out/s0000436.html").find("<!DOCTYPE html>"));
}

TEST(ExportOutput, MarkdownAndTextOfTheExampleGuideAreAsExpected) {
  TempDir dir;
  const std::string database = build_example_guide(dir);
  ASSERT_FALSE(database.empty());
  // Built after the guide, because the rows take the database's name from it.
  const struct {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      {{"markdown", database}, "guide.md"},
      {{"text", database}, "guide.txt"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.expected);
    const DbkdRun run = run_dbkd(dir, test.arguments);
    EXPECT_EQ(0, run.exit_code);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(expected_file(test.expected), run.out);
  }
  // Written to a file, the Markdown is the same.
  ASSERT_EQ(0, run_dbkd(dir, {"markdown", database, "-o", "guide.md"}).exit_code);
  // Both files are called guide.md, but the first is read from DBK_EXPECTED_DIR and the second
  // from the temporary directory, where the run has just written it.
  EXPECT_EQ(expected_file("guide.md"), dir.read("guide.md"));
}

TEST(ExportOutput, MarkdownKeepsEveryTextOutOfItsMarkup) {
  const struct {
    const char* name;
    std::string source;    // one guide source, a.txt
    std::string fragment;  // found in the Markdown
  } cases[] = {
      {"a fence longer than the longest run of backticks in the block",
       "!short: Code\r\n```\r\nx ```` y\r\n", "`````text\n```\nx ```` y\n`````\n"},
      {"markup characters of a heading escaped", "!short: *a* _b_ [c] <d> & #e\r\nText\r\n",
       "### \\*a\\* \\_b\\_ \\[c\\] \\<d> \\& \\#e\n"},
      {"markup characters of a link escaped", "!short: [x](y)\r\nText\r\n", "- [\\[x\\](y)](#xy)\n"},
      {"looks dropped, codes read", "!short: Looks\r\n^bbold^b ^c41 ^^ ^a1Fx^n ^z\r\n", "bold A ^ x ^z\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    build_database(dir, {{"a.txt", test.source}}, "!name: M\r\n!menu: Menu\r\n  First  a.ngo\r\n");
    const DbkdRun run = run_dbkd(dir, {"markdown", "fixture.ng"});
    EXPECT_EQ(0, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, run.out.find(test.fragment)) << run.out;
  }
}

// Menus that dbkl would have cut: every page would repeat them in full.
// They are shown as dbkl stores them, said once, and every page stays
// small, whatever the menus hold.
TEST(ExportOutput, OversizedMenusAreShownAsDbklStoresThemAndEveryPageStaysSmall) {
  const struct {
    const char* name;
    std::size_t menus, items, text_size;
    int exit_code;
    std::string warning;
    std::size_t shown_items;  // of the first menu, on the index page
  } cases[] = {
      {"9 menus of 8 prompts of 7,000 bytes", 9, 8, 7000, 0,
       "fat.ng: warning: menus are shown as dbkl stores them: titles and prompts cut to 41 characters\n", 8},
      {"a menu of 12 items", 1, 12, 12, 1,
       "fat.ng: warning: menus are shown as dbkl stores them: only the first 8 items\n", 8},
      {"both", 2, 9, 100, 1,
       "fat.ng: warning: menus are shown as dbkl stores them: titles and prompts cut to 41 characters, only the "
       "first 8 items\n",
       8},
  };
  constexpr std::size_t entries = 100;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    dir.write("fat.ng", database_of_oversized_menus(test.menus, test.items, test.text_size, entries));
    const DbkdRun html = run_dbkd(dir, {"html", "fat.ng", "-o", "site"});
    EXPECT_EQ(test.exit_code, html.exit_code);
    // The warning once, behind what the reader found.
    EXPECT_EQ(test.warning, html.err.substr(std::min(html.err.size(), html.err.find("fat.ng: warning:"))));
    std::size_t pages = 0;
    for (const auto& entry : fs::directory_iterator(dir / "site")) {
      pages += entry.path().extension() == ".html" ? 1 : 0;
      // The search script is the same in every site, whatever its menus.
      if (entry.path().filename() == "search.js") continue;
      EXPECT_LT(fs::file_size(entry.path()), 16'000u) << entry.path().filename();
    }
    EXPECT_EQ(entries + 2, pages);
    EXPECT_EQ(std::vector<std::string>{}, broken_links(dir / "site"));
    // The first 41 bytes of a long text, no more.
    const std::string index = dir.read("site/index.html");
    const std::string prompt = std::string("Prompt 1-1").append(test.text_size - 10, '.').substr(0, 41);
    EXPECT_NE(std::string::npos, index.find(">" + prompt + "</a>"));
    const std::string first_menu = between(index, "<section class=\"menu\">", "</section>");
    EXPECT_EQ(test.shown_items, attribute_values(first_menu, "href").size());
    for (const std::string command : {"markdown", "text"}) {
      SCOPED_TRACE(command);
      const DbkdRun run = run_dbkd(dir, {command, "fat.ng"});
      EXPECT_EQ(test.exit_code, run.exit_code);
      EXPECT_EQ(test.warning, run.err.substr(std::min(run.err.size(), run.err.find("fat.ng: warning:"))));
      EXPECT_LT(run.out.size(), 24'000u);
      EXPECT_EQ(std::string::npos, run.out.find(prompt + "."));
    }
  }
}

TEST(ExportOutput, EveryLinkOfTheSiteLeadsToAFileAndAnchorThatExistAndEveryPageIsValidHtml) {
  for (const auto& database : whole_export_databases) {
    SCOPED_TRACE(database.name);
    TempDir dir;
    const std::string name = database.build(dir);
    ASSERT_FALSE(name.empty());
    const DbkdRun run = run_dbkd(dir, {"html", name, "-o", "site"});
    ASSERT_EQ(0, run.exit_code) << run.err;
    EXPECT_EQ(std::vector<std::string>{}, broken_links(dir / "site"));
    // Every page reached: the pages are as many as the lists and entries
    // that info counts.
    const std::vector<std::string> info = lines_of(run_dbkd(dir, {"info", name}).out);
    std::size_t records = 0;
    for (const std::string& line : info) {
      if (line.rfind("short lists:", 0) == 0 || line.rfind("long entries:", 0) == 0)
        records += std::stoul(line.substr(line.find(':') + 1));
    }
    std::size_t pages = 0;
    for (const auto& entry : fs::directory_iterator(dir / "site"))
      pages += entry.path().extension() == ".html" && entry.path().filename().string().size() == 13 ? 1 : 0;
    EXPECT_EQ(records, pages);
    // Every page says its language and holds one search box: in its
    // header, or the search page's own form.
    for (const auto& entry : fs::directory_iterator(dir / "site")) {
      if (entry.path().extension() != ".html") continue;
      SCOPED_TRACE(entry.path().filename().string());
      const std::string page = dir.read("site/" + entry.path().filename().string());
      EXPECT_EQ(0u, page.find("<!DOCTYPE html>\n<html lang=\"en\">\n"));
      const std::vector<std::string> types = attribute_values(page, "type");
      EXPECT_EQ(1, std::count(types.begin(), types.end(), "search"));
    }
    // tidy knows HTML5: no error and no warning on any page.
    const RunResult tidy = run_tool("/bin/sh", {"-c", "tidy -q -e *.html 2>&1"}, dir / "site");
    EXPECT_EQ(0, tidy.exit_code) << tidy.output;
    EXPECT_EQ("", tidy.output);
  }
}

}  // namespace
}  // namespace dbk::testing
