// Exported sites in a real browser: headless chromium loads the pages from
// file://, runs their scripts and dumps the DOM, which the tests read as a
// reader would follow the site: from the index to a list, from an entry to
// a see-also name, from the search page to a hit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "export_support.h"

namespace dbk::testing {
namespace {

namespace fs = std::filesystem;

// The href of the first link whose text is `text`, empty when none.
std::string href_of(const std::string& dom, const std::string& text) {
  const std::size_t at = dom.find("\">" + text + "</a>");
  if (at == std::string::npos) return {};
  const std::size_t start = dom.rfind("href=\"", at);
  return start == std::string::npos ? std::string() : dom.substr(start + 6, at - start - 6);
}

class ExportedGuide : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string database = build_example_guide(dir);
    ASSERT_FALSE(database.empty());
    const DbkdRun run = run_dbkd(dir, {"html", database, "-o", "site"});
    ASSERT_EQ(0, run.exit_code) << run.err;
  }
  fs::path page(const std::string& name) const { return dir / "site" / name; }
  TempDir dir;
};

TEST_F(ExportedGuide, TheIndexPageListsTheMenusAndTheirItems) {
  const std::string dom = dumped_dom(page("index.html"));
  ASSERT_NE(std::string::npos, dom.find("<h1>The guide source format</h1>")) << dom;
  EXPECT_NE(std::string::npos, dom.find("An example guide about the guide source format"));
  EXPECT_EQ("Guide sources", between(dom, "<h2 id=\"menu1\">", "</h2>"));
  // Each item leads to the list that its prompt names.
  for (const std::string prompt : {"Lines, kinds and tabs", "Keywords"}) {
    SCOPED_TRACE(prompt);
    const std::string href = href_of(between(dom, "<main>", "</main>"), prompt);
    ASSERT_FALSE(href.empty());
    EXPECT_EQ(prompt, between(dumped_dom(page(href)), "<h1>", "</h1>"));
  }
}

TEST_F(ExportedGuide, ASeeAlsoLinkLeadsToTheEntryItNames) {
  const struct {
    std::string list, entry, see_also, text;  // text: a line of the entry reached
  } cases[] = {
      {"Lines, kinds and tabs", "Lines and line ends", "Kinds of line",
       "Keyword line   an exclamation mark and a keyword with its colon,"},
      // Across object files, resolved by the linker.
      {"Lines, kinds and tabs", "Kinds of line", "See-also lists",
       "Closes a long entry with a list of names. A plain or quoted name"},
      // To the single-entry source behind a "!file:" line.
      {"Keywords", "File references", "About this guide", "It is built from three sources:"},
  };
  const std::string index = dumped_dom(page("index.html"));
  for (const auto& test : cases) {
    SCOPED_TRACE(test.entry + " -> " + test.see_also);
    const std::string list = dumped_dom(page(href_of(between(index, "<main>", "</main>"), test.list)));
    const std::string entry = dumped_dom(page(href_of(between(list, "<pre class=\"list\">", "</pre>"), " " + test.entry)));
    ASSERT_NE(std::string::npos, entry.find("<h1> " + test.entry + "</h1>")) << entry;
    const std::string target = href_of(between(entry, "<nav class=\"see-also\"", "</nav>"), test.see_also);
    ASSERT_FALSE(target.empty()) << entry;
    const std::string reached = dumped_dom(page(target));
    EXPECT_NE(std::string::npos, between(reached, "<pre class=\"text\">", "</pre>").find(test.text)) << reached;
  }
}

TEST_F(ExportedGuide, ASeeAlsoNameThatLeadsNowhereIsMarkedNotLinked) {
  // "Tabs and blanks" names "two kinds", which the linker resolved; a
  // database whose name leads nowhere is built here.
  TempDir other;
  build_database(other, {{"a.txt", "!short: One\r\nText\r\n!seealso: Missing One\r\n"}},
                 "!name: Lost\r\n!menu: Menu\r\n  First  a.ngo\r\n");
  ASSERT_EQ(0, run_dbkd(other, {"html", "fixture.ng", "-o", "site"}).exit_code);
  const std::string list = dumped_dom(other / "site" / href_of(dumped_dom(other / "site" / "index.html"), "First"));
  const std::string entry = dumped_dom(other / "site" / href_of(list, " One"));
  const std::string see_also = between(entry, "<nav class=\"see-also\"", "</nav>");
  EXPECT_NE(std::string::npos, see_also.find("<span class=\"nowhere\">Missing <small>(no entry)</small></span>"))
      << see_also;
  EXPECT_EQ(1u, attribute_values(see_also, "href").size()) << see_also;
}

// The example list converted with its links on: from the entry of INT 21
// function 4Ch each see-also name leads to the entry it names, whether the
// compiler resolved it (the same source) or the linker (another one).
TEST(ExportedList, ASeeAlsoLinkOfTheConvertedListLeadsToTheEntryItNames) {
  TempDir dir;
  const std::string database = build_example_list(dir);
  ASSERT_FALSE(database.empty());
  ASSERT_EQ(0, run_dbkd(dir, {"html", database, "-o", "site"}).exit_code);
  const std::string title = "<h1> Int 21 4C-- [U-] HERON DOS - End the program</h1>";
  fs::path entry_page;
  for (const auto& file : fs::directory_iterator(dir / "site"))
    if (file.path().extension() == ".html" && dir.read("site/" + file.path().filename().string()).find(title) !=
                                                  std::string::npos)
      entry_page = file.path();
  ASSERT_FALSE(entry_page.empty());
  const std::string entry = dumped_dom(entry_page);
  const std::string see_also = between(entry, "<nav class=\"see-also\"", "</nav>");
  const struct {
    std::string name, text;  // text: a line of the entry reached
  } cases[] = {
      {"Int 21 00", "open files are closed first"},
      {"Int 10 01", "DH,DL = row and column of the beak"},
      {"MSR 00000010h", "MSR 00000010h - HERON - TICK COUNTER"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string target = href_of(see_also, test.name);
    ASSERT_FALSE(target.empty()) << see_also;
    const std::string reached = dumped_dom(dir / "site" / target);
    EXPECT_NE(std::string::npos, between(reached, "<pre class=\"text\">", "</pre>").find(test.text)) << reached;
  }
}

TEST(ExportedList, TheSearchPageFindsAnEntryByAWordOfItsText) {
  TempDir dir;
  const std::string database = build_example_list(dir);
  ASSERT_FALSE(database.empty());
  ASSERT_EQ(0, run_dbkd(dir, {"html", database, "-o", "site"}).exit_code);
  const fs::path search = dir / "site" / "search.html";
  const struct {
    std::string query;
    std::string summary;
    std::string text;  // found in the text of the first hit
  } cases[] = {
      {"boiling", "1 entry holds \u201cboiling\u201d.", "the kettle keeps boiling"},
      // Every word before some, and those with some counted apart.
      {"Kettle BOIL", "1 entry holds \u201cKettle BOIL\u201d; 4 more hold some of its words.",
       "the kettle keeps boiling"},
      {"kettle zzz", "No entry holds every word of \u201ckettle zzz\u201d; 5 hold some of its words.",
       "kettle controller"},
      {"exclusive", "1 entry holds \u201cexclusive\u201d.", "means exclusive-or"},
      {"nosuchword", "No entry holds \u201cnosuchword\u201d.", ""},
      // A word that names a property every script object has.
      {"constructor", "No entry holds \u201cconstructor\u201d.", ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.query);
    std::string query = test.query;
    for (std::size_t at = query.find(' '); at != std::string::npos; at = query.find(' ')) query.replace(at, 1, "+");
    const std::string dom = dumped_dom(search, "?q=" + query);
    const std::string summary = between(dom, "<p id=\"summary\">", "</p>");
    if (!test.summary.empty()) {
      EXPECT_EQ(test.summary, summary);
    }
    const std::string hits = between(dom, "<ol id=\"hits\"", "</ol>");
    if (test.text.empty()) {
      EXPECT_EQ(">", hits);
      continue;
    }
    const std::vector<std::string> links = attribute_values(hits, "href");
    ASSERT_FALSE(links.empty()) << dom;
    // The hit leads to its page with the words, which it marks.
    const std::string link = links.front();
    ASSERT_NE(std::string::npos, link.find(".html?q=")) << link;
    const std::string reached = dumped_dom(dir / "site" / link.substr(0, link.find('?')));
    EXPECT_NE(std::string::npos, between(reached, "<pre class=\"text\">", "</pre>").find(test.text)) << reached;
  }
}

// The site of the converted example list, written once for the search's
// tests, which only read it.
class SearchedList : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const std::string database = build_example_list(*dir_);
    ASSERT_FALSE(database.empty());
    ASSERT_EQ(0, run_dbkd(*dir_, {"html", database, "-o", "site"}).exit_code);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path site() { return dir_->path() / "site"; }
  // The search page's DOM for a query typed as the user types it.
  static std::string searched(const std::string& query, const std::string& more = "") {
    std::string encoded;
    for (const char c : query) encoded += c == ' ' ? std::string("+") : c == '=' ? std::string("%3D") : std::string(1, c);
    return dumped_dom(site() / "search.html", "?q=" + encoded + more);
  }
  static TempDir* dir_;
};
TempDir* SearchedList::dir_ = nullptr;

// A text without its tags: what the reader sees of it.
std::string shown_text(const std::string& html) {
  std::string out;
  bool in_tag = false;
  for (const char c : html) {
    if (c == '<' || c == '>') in_tag = c == '<';
    else if (!in_tag) out += c;
  }
  return out;
}

// The items of the list of hits.
std::vector<std::string> hit_items(const std::string& dom) {
  std::vector<std::string> items;
  const std::string hits = between(dom, "<ol id=\"hits\"", "</ol>");
  for (std::size_t at = hits.find("<li>"); at != std::string::npos; at = hits.find("<li>", at + 1))
    items.push_back(between(hits, "<li>", "</li>", at));
  return items;
}

// The first hit of each query is the entry that the user meant: titles
// before texts, whole words before their starts, every word before some,
// and an entry named as its title names it ("INT 21", "4Ch", a register's
// value) before the entries that mention it.
TEST_F(SearchedList, TheFirstHitIsTheEntryTheQueryMeans) {
  const struct {
    std::string query;
    std::string title;    // of the first hit
    std::string snippet;  // under it, with its marks
  } cases[] = {
      // The number as the title writes it (4C--) and as the text does (4Ch).
      {"4Ch", "Int 21 4C-- [U-] HERON DOS - End the program", "AH = <mark>4Ch</mark>"},
      {"4ch", "Int 21 4C-- [U-] HERON DOS - End the program", "AH = <mark>4Ch</mark>"},
      {"4C", "Int 21 4C-- [U-] HERON DOS - End the program", "AH = <mark>4Ch</mark>"},
      {"AH=4Ch", "Int 21 4C-- [U-] HERON DOS - End the program", "<mark>AH</mark> = <mark>4Ch</mark>"},
      // The words of the title one after another, at its start: the list
      // of INT 21, then its entries.
      {"INT 21", "Int 21", ""},
      {"int 33", "Int 33", ""},
      // The snippet is the line of the first match.
      {"INT 21 4Ch", "Int 21 4C-- [U-] HERON DOS - End the program",
       "<mark>INT</mark> <mark>21</mark> - HERON DOS - END THE PROGRAM"},
      // A register's value names the function that it selects, not the
      // entries that load the register with something else.
      {"AX=4A01h", "Int 2F 4A01 [KK] TOASTER - Set the timer", "<mark>AX</mark> = <mark>4A01h</mark>"},
      {"4a01", "Int 2F 4A01 [KK] TOASTER - Set the timer", "AX = <mark>4A01h</mark>"},
      // The text's first line is the title again, which the hit shows
      // already: the snippet is the line behind it.
      {"cmos 33h", "CMOS 33h - HERON - KETTLE SETTINGS", "Size: BYTE"},
      // Every word before some: the one entry with both, though others
      // hold "kettle" in their titles.
      {"kettle boiling", "Int 00 ---- [B-] ROM - Start over",
       "Notes: nothing is saved; the <mark>kettle</mark> keeps <mark>boiling</mark>"},
      // A word of the title before the same word in a text; its start.
      {"trackball", "Int 33 00-- [B-] TRACKBALL - Reset", "INT 33 - <mark>TRACKBALL</mark> - RESET"},
      {"track", "Int 33 00-- [B-] TRACKBALL - Reset", "INT 33 - <mark>TRACKBALL</mark> - RESET"},
      {"spooler loaded", "Int 2F 00-- [UU] PRINT SPOOLER - Installation check",
       "INT 2F U - PRINT <mark>SPOOLER</mark> - INSTALLATION CHECK"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.query);
    const std::vector<std::string> items = hit_items(searched(test.query));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(test.title, shown_text(between(items[0], "\">", "</a>")));
    EXPECT_EQ(test.snippet, between(items[0], "<div class=\"snippet\">", "</div>")) << items[0];
  }
}

TEST_F(SearchedList, TheCountIsSaidAndEveryHitIsOnOnePageOfHits) {
  const std::string first = searched("int");
  const std::string summary = between(first, "<p id=\"summary\">", "</p>");
  ASSERT_NE(std::string::npos, summary.find(" entries hold \u201cint\u201d.")) << summary;
  const std::size_t total = std::stoul(summary);
  ASSERT_GT(total, 20u);  // two pages of 20 at least
  std::set<std::string> seen;
  std::size_t pages = 0;
  for (std::string dom = first, next;; dom = dumped_dom(site() / next.substr(0, next.find('?')),
                                                      next.substr(next.find('?'))), ++pages) {
    SCOPED_TRACE(pages);
    const std::vector<std::string> items = hit_items(dom);
    ASSERT_FALSE(items.empty()) << dom;
    EXPECT_LE(items.size(), 20u);
    // The list numbers its items on from the pages before.
    EXPECT_NE(std::string::npos, dom.find("<ol id=\"hits\" start=\"" + std::to_string(seen.size() + 1) + "\">"));
    for (const std::string& item : items) EXPECT_TRUE(seen.insert(attribute_values(item, "href").at(0)).second) << item;
    const std::string paging = between(dom, "<nav id=\"pages\"", "</nav>");
    EXPECT_NE(std::string::npos, paging.find("Hits " + std::to_string(seen.size() - items.size() + 1) + "\u2013" +
                                             std::to_string(seen.size()) + " of " + std::to_string(total)))
        << paging;
    next = href_of(paging, "Next \u2192");
    if (next.empty()) break;
    ASSERT_EQ(0u, next.rfind("search.html?q=int&amp;p=", 0)) << next;
    next.replace(next.find("&amp;"), 5, "&");
  }
  EXPECT_EQ(total, seen.size());
  EXPECT_EQ((total + 19) / 20, pages + 1);
  // A page number past the last shows the last.
  EXPECT_EQ(hit_items(searched("int", "&p=" + std::to_string(pages + 1))), hit_items(searched("int", "&p=999")));
}

TEST_F(SearchedList, AQueryLoadsOnlyThePartsOfTheIndexItsWordsNeed) {
  const struct {
    std::string query;
    std::set<std::string> scripts;  // of the index
  } cases[] = {
      {"kettle", {"search-index.js", "search-ke-1.js", "search-pages-0.js"}},
      // "4ch" and "4c" are in one part.
      {"4Ch", {"search-index.js", "search-4c-1.js", "search-pages-0.js"}},
      {"int 33", {"search-index.js", "search-in-1.js", "search-33-1.js", "search-pages-0.js"}},
      // No part holds words that begin so: no titles to load either.
      {"zzz", {"search-index.js"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.query);
    std::set<std::string> scripts;
    for (const std::string& source : attribute_values(searched(test.query), "src"))
      if (source != "search.js") scripts.insert(source);
    EXPECT_EQ(test.scripts, scripts);
  }
}

// The page opened from a hit shows the words marked, and the first of
// them in its text is the one brought into view.
TEST_F(SearchedList, TheOpenedPageShowsTheWordsMarked) {
  const struct {
    std::string query;
    std::string heading;  // the page's h1 as marked
    std::string text;     // found in its text as marked
  } cases[] = {
      {"kettle boiling", "<h1> Int 00 ---- [B-] ROM - Start over</h1>",
       "the <mark id=\"found\">kettle</mark> keeps <mark>boiling</mark>"},
      {"4Ch", "<h1> Int 21 <mark>4C</mark>-- [U-] HERON DOS - End the program</h1>",
       "Int 21 <mark id=\"found\">4C</mark>-- [U-]\n\n<b>INT 21 - HERON DOS - END THE PROGRAM</b>\n        AH = <mark>4Ch</mark>\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.query);
    const std::string link = attribute_values(hit_items(searched(test.query)).at(0), "href").at(0);
    const std::size_t question = link.find('?');
    ASSERT_NE(std::string::npos, question) << link;
    const std::string dom = dumped_dom(site() / link.substr(0, question), link.substr(question));
    EXPECT_NE(std::string::npos, dom.find(test.heading)) << dom;
    EXPECT_NE(std::string::npos, between(dom, "<pre class=\"text\">", "</pre>").find(test.text)) << dom;
    EXPECT_EQ(1u, attribute_values(dom, "id").size() - attribute_values(dumped_dom(site() / link.substr(0, question)), "id").size());
  }
}

// A library as the library's writer lays it out: each guide's site in a
// folder of its own, guides.js naming them, and a search page that loads
// search.js and then guides.js. The hits of all guides are ranked together,
// each with its guide's title, and lead into the guide's folder.
TEST(ExportedLibrary, TheSearchRanksTheHitsOfEveryGuideTogether) {
  TempDir dir;
  const std::string list = build_example_list(dir);
  const std::string guide = build_example_guide(dir);
  ASSERT_FALSE(list.empty());
  ASSERT_FALSE(guide.empty());
  ASSERT_EQ(0, run_dbkd(dir, {"html", list, "-o", "library/list"}).exit_code);
  ASSERT_EQ(0, run_dbkd(dir, {"html", guide, "-o", "library/guide"}).exit_code);
  for (const char* file : {"search.js", "style.css"}) fs::copy_file(dir / "library/list" / file, dir / "library" / file);
  dir.write("library/guides.js", "dbkSearch.guides([{folder: \"list\", title: \"List of interrupts\", file: \"zovo.ng\"},"
                                 " {folder: \"guide\", title: \"The guide source format\", file: \"guide.ng\"}]);\n");
  std::string page = dir.read("library/list/search.html");
  const std::string script = "<script src=\"search.js\" defer></script>\n";
  ASSERT_NE(std::string::npos, page.find(script));
  page.insert(page.find(script) + script.size(), "<script src=\"guides.js\" defer></script>\n");
  dir.write("library/search.html", page);
  const struct {
    std::string query, summary, href, title, guide;  // of the first hit
  } cases[] = {
      {"line", "8 entries hold \u201cline\u201d.", "guide/e0000630.html?q=line", "Lines and line ends",
       "The guide source format"},
      {"4Ch", "3 entries hold \u201c4Ch\u201d.", "list/e0018756.html?q=4Ch",
       "Int 21 4C-- [U-] HERON DOS - End the program", "List of interrupts"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.query);
    const std::string dom = dumped_dom(dir / "library/search.html", "?q=" + test.query);
    EXPECT_EQ(test.summary, between(dom, "<p id=\"summary\">", "</p>"));
    const std::vector<std::string> items = hit_items(dom);
    ASSERT_FALSE(items.empty()) << dom;
    EXPECT_EQ(test.href, attribute_values(items[0], "href").at(0));
    EXPECT_EQ(test.title, shown_text(between(items[0], "\">", "</a>")));
    EXPECT_EQ(" \u2014 " + test.guide, between(items[0], "<span class=\"guide\">", "</span>"));
  }
}

// A page as chromium lays it out with a probe script added to a copy of
// it: the probe writes what it measured into the body's data-probe
// attribute, after the page's own scripts ran.
std::string probed(const fs::path& page, const std::string& query, const std::string& probe,
                   const std::vector<std::string>& options = {}) {
  const fs::path copy = page.parent_path() / ("probe-" + page.filename().string());
  std::ifstream in(page, std::ios::binary);
  std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  html.insert(html.rfind("</body>"), "<script>addEventListener(\"load\", function () { " + probe + " });</script>\n");
  std::ofstream(copy, std::ios::binary) << html;
  const std::string dom = dumped_dom(copy, query, options);
  fs::remove(copy);
  return between(dom, "data-probe=\"", "\"");
}

TEST(ExportedSearch, TheFirstWordOfALongPageIsBroughtIntoView) {
  TempDir dir;
  std::string text = "!short: Long\r\n";
  for (int line = 1; line <= 200; ++line) text += line == 150 ? "the needle is here\r\n" : "hay " + std::to_string(line) + "\r\n";
  build_database(dir, {{"a.txt", text}}, "!name: Hay\r\n!menu: Menu\r\n  First  a.ngo\r\n");
  ASSERT_EQ(0, run_dbkd(dir, {"html", "fixture.ng", "-o", "site"}).exit_code);
  const std::string list = dumped_dom(dir / "site" / href_of(dumped_dom(dir / "site" / "index.html"), "First"));
  const fs::path page = dir / "site" / href_of(list, " Long");
  const std::string probe =
      "var m = document.getElementById(\"found\"), r = m ? m.getBoundingClientRect() : null;"
      "document.body.setAttribute(\"data-probe\", r ? [Math.round(scrollY), Math.round(r.top), innerHeight].join(\" \") : \"none\");";
  std::istringstream measured(probed(page, "?q=needle", probe));
  long scrolled = 0, top = -1, height = 0;
  ASSERT_TRUE(measured >> scrolled >> top >> height) << measured.str();
  EXPECT_GT(scrolled, 0);
  EXPECT_GE(top, 0);
  EXPECT_LT(top, height);
  // Opened without words, the page stays at its top.
  EXPECT_EQ("none", probed(page, "", probe));
}

// The menus at a phone's width (a frame of 360 by 640 pixels, narrower
// than the window that headless chromium makes): one open at a time, and
// every one inside the screen, though their prompts are longer than it.
TEST(ExportedMenus, OneMenuIsOpenAtATimeAndEachStaysInsideAPhoneScreen) {
  TempDir dir;
  build_database(dir, {{"a.txt", "!short: One\r\nText one\r\n"}},
                 "!name: Menus\r\n"
                 "!menu: First menu\r\n  A long prompt of the first menu, longer than a phone  a.ngo\r\n"
                 "!menu: Second menu\r\n  Another long prompt of the second menu, longer still  a.ngo\r\n"
                 "!menu: Third menu with a long title\r\n  The third menu's prompt is long too, very long  a.ngo\r\n");
  ASSERT_EQ(0, run_dbkd(dir, {"html", "fixture.ng", "-o", "site"}).exit_code);
  const fs::path site = dir / "site";
  // The probe in the framed page clicks each menu's title in turn and
  // tells, after each, which menus are open and where the open one's list
  // stands; the frame's page passes on what it is told.
  const std::string probe =
      "var s = document.querySelectorAll(\"nav.menus summary\"), out = [], i = 0;"
      "(function next() {"
      "  if (i === s.length) {"
      "    parent.postMessage(out.join(\";\") + \";width \" + document.documentElement.clientWidth, \"*\"); return; }"
      "  s[i++].click();"
      "  setTimeout(function () {"
      "    var open = [];"
      "    document.querySelectorAll(\"nav.menus details\").forEach(function (d, n) {"
      "      if (!d.open) return; var r = d.querySelector(\"ul\").getBoundingClientRect();"
      "      open.push(n + \" \" + Math.round(r.left) + \" \" + Math.round(r.right)); });"
      "    out.push(open.join(\",\")); next(); }, 50);"
      "})();";
  {
    std::ifstream in(site / "index.html", std::ios::binary);
    std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    html.insert(html.rfind("</body>"), "<script>addEventListener(\"load\", function () { " + probe + " });</script>\n");
    std::ofstream(site / "framed.html", std::ios::binary) << html;
  }
  std::ofstream(site / "phone.html", std::ios::binary)
      << "<!DOCTYPE html>\n<html><body style=\"margin:0\"><iframe src=\"framed.html\" width=\"360\" height=\"640\" "
         "style=\"border:0\"></iframe><script>addEventListener(\"message\", function (e) {"
         " document.body.setAttribute(\"data-probe\", e.data); });</script></body></html>\n";
  const std::string measured =
      between(dumped_dom(site / "phone.html", "", {"--virtual-time-budget=5000"}), "data-probe=\"", "\"");
  // Per click: the one menu open, its list's left and right edges.
  std::vector<std::string> steps;
  std::istringstream parts(measured);
  for (std::string step; std::getline(parts, step, ';');) steps.push_back(step);
  ASSERT_EQ(4u, steps.size()) << measured;
  EXPECT_EQ("width 360", steps[3]);
  for (std::size_t menu = 0; menu < 3; ++menu) {
    SCOPED_TRACE(steps[menu]);
    std::istringstream step(steps[menu]);
    std::size_t open = 9;
    long left = -1, right = 999;
    std::string rest;
    ASSERT_TRUE(step >> open >> left >> right);
    EXPECT_EQ(menu, open);
    EXPECT_FALSE(std::getline(step, rest)) << "another menu open: " << rest;
    EXPECT_GE(left, 0);
    EXPECT_LE(right, 360);
  }
}

// Texts that spell markup, in every place a site shows a text of the
// database: each stays text, in the page's bytes and in the browser's DOM.
// The DOM alone would not tell: a browser reads a lone "<&" as text and
// writes it back as "&lt;&amp;".
TEST(ExportedMarkup, TextsThatSpellMarkupStayTextOnEveryPage) {
  TempDir dir;
  build_database(dir,
                 {{"a.txt", "!short: Tag <b>bold</b> <script>x(1)</script>\r\n"
                            "A line with <script>x(2)</script> & <b>markup</b>.\r\n"
                            "!seealso: \"<i>Other</i> <script>x(3)</script>\" <b>Nowhere</b>\r\n"
                            "!short: <i>Other</i> <script>x(3)</script>\r\nText of the other.\r\n"}},
                 "!name: <b>T</b><script>x(4)</script>\r\n!credits:\r\n<b>credit</b> <script>x(5)</script>\r\n"
                 "!menu: <b>Menu</b> <script>x(6)</script>\r\n  <b>Prompt</b> <script>x(7)</script>  a.ngo\r\n");
  ASSERT_EQ(0, run_dbkd(dir, {"html", "fixture.ng", "-o", "site"}).exit_code);
  const fs::path site = dir / "site";
  const std::string list = attribute_values(between(dir.read("site/index.html"), "<main>", "</main>"), "href").at(0);
  const std::vector<std::string> entries = attribute_values(between(dir.read("site/" + list), "<main>", "</main>"), "href");
  ASSERT_EQ(2u, entries.size());
  const struct {
    std::string page, query;
    std::vector<std::string> texts;  // as the page's bytes and its DOM hold them
  } cases[] = {
      {"index.html", "",
       {"<h1>&lt;b&gt;T&lt;/b&gt;&lt;script&gt;x(4)&lt;/script&gt;</h1>",
        "&lt;b&gt;credit&lt;/b&gt; &lt;script&gt;x(5)&lt;/script&gt;",
        "&lt;b&gt;Menu&lt;/b&gt; &lt;script&gt;x(6)&lt;/script&gt;</h2>",
        ">&lt;b&gt;Prompt&lt;/b&gt; &lt;script&gt;x(7)&lt;/script&gt;</a>"}},
      {list, "", {">&lt;b&gt;Prompt&lt;/b&gt; &lt;script&gt;x(7)&lt;/script&gt;</h1>",
                  "> Tag &lt;b&gt;bold&lt;/b&gt; &lt;script&gt;x(1)&lt;/script&gt;</a>",
                  "> &lt;i&gt;Other&lt;/i&gt; &lt;script&gt;x(3)&lt;/script&gt;</a>"}},
      {entries[0], "",
       {"<title>Tag &lt;b&gt;bold&lt;/b&gt; &lt;script&gt;x(1)&lt;/script&gt;",
        "A line with &lt;script&gt;x(2)&lt;/script&gt; &amp; &lt;b&gt;markup&lt;/b&gt;.",
        ">&lt;i&gt;Other&lt;/i&gt; &lt;script&gt;x(3)&lt;/script&gt;</a>",
        ">&lt;b&gt;Nowhere&lt;/b&gt; <small>(no entry)</small>"}},
      // The search index's strings, as the search script puts them in,
      // with the words found marked, in the title and in the snippet.
      {"search.html", "?q=markup",
       {">Tag &lt;b&gt;bold&lt;/b&gt; &lt;script&gt;x(1)&lt;/script&gt;</a><div class=\"snippet\">A line with "
        "&lt;script&gt;x(2)&lt;/script&gt; &amp; &lt;b&gt;<mark>markup</mark>&lt;/b&gt;.</div></li>"}},
      {"search.html", "?q=bold+script",
       {">Tag &lt;b&gt;<mark>bold</mark>&lt;/b&gt; &lt;<mark>script</mark>&gt;x(1)&lt;/<mark>script</mark>&gt;</a>",
        "&lt;i&gt;Other&lt;/i&gt; &lt;<mark>script</mark>&gt;x(3)&lt;/<mark>script</mark>&gt;</a>"}},
      // The page opened from a hit, its words marked.
      {entries[0], "?q=markup+script",
       {"A line with &lt;<mark id=\"found\">script</mark>&gt;x(2)&lt;/<mark>script</mark>&gt; &amp; "
        "&lt;b&gt;<mark>markup</mark>&lt;/b&gt;."}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.page + test.query);
    const std::string bytes = dir.read("site/" + test.page);
    const std::string dom = dumped_dom(site / test.page, test.query);
    for (const std::string* html : {&bytes, &dom}) {
      SCOPED_TRACE(html == &bytes ? "bytes" : "dom");
      // A search's hits are made by its script, in the DOM alone.
      const bool made_by_script = html == &bytes && !test.query.empty();
      for (const std::string& text : test.texts) {
        if (!made_by_script) {
          EXPECT_NE(std::string::npos, html->find(text)) << text;
        }
      }
      // No element that a text spelt: no <b> or <i>, and no script but
      // the site's own, which are files.
      for (const char* element : {"<b>", "<i>", "</b>", "</i>", "<script>"})
        EXPECT_EQ(std::string::npos, html->find(element)) << element << " in\n" << *html;
    }
  }
}

TEST(ExportedLooks, BoxDrawingAndColourAttributesRenderAsTheyLook) {
  TempDir dir;
  // Code page 437: C9 CD BB BA C8 BC are the corners and sides of a double
  // box; ^a1E is yellow on blue.
  const std::string source = "!short: Boxes\r\n"
                             "^a1E\xC9\xCD\xCD\xCD\xCD\xCD\xBB^n\r\n"
                             "^a1E\xBA ^bHot^b \xBA^n\r\n"
                             "^a1E\xC8\xCD\xCD\xCD\xCD\xCD\xBC^n\r\n"
                             "^rreverse^r ^uunder^u ^c41^^ ^a4Fred^n ^z <&>\r\n";
  build_database(dir, {{"a.txt", source}}, "!name: Looks\r\n!menu: Menu\r\n  First  a.ngo\r\n");
  ASSERT_EQ(0, run_dbkd(dir, {"html", "fixture.ng", "-o", "site"}).exit_code);
  const std::string list = dumped_dom(dir / "site" / href_of(dumped_dom(dir / "site" / "index.html"), "First"));
  const fs::path page = dir / "site" / href_of(list, " Boxes");
  const std::string dom = dumped_dom(page);
  EXPECT_EQ("<span class=\"f14 b1\">\u2554\u2550\u2550\u2550\u2550\u2550\u2557</span>\n"
            "<span class=\"f14 b1\">\u2551 </span><span class=\"f14 b1\"><b>Hot</b></span>"
            "<span class=\"f14 b1\"> \u2551</span>\n"
            "<span class=\"f14 b1\">\u255A\u2550\u2550\u2550\u2550\u2550\u255D</span>\n"
            "<span class=\"rv\">reverse</span> <u>under</u> A^ <span class=\"f15 b4\">red</span> ^z &lt;&amp;&gt;\n",
            between(dom, "<pre class=\"text\">", "</pre>"))
      << dom;
  // A picture of the page for whoever reads the run; never compared.
  EXPECT_TRUE(screenshot(page, fs::path(DBK_BINARY_DIR) / "export-looks.png"));
}

}  // namespace
}  // namespace dbk::testing
