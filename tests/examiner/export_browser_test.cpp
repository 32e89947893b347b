// Exported sites in a real browser: headless chromium loads the pages from
// file://, runs their scripts and dumps the DOM, which the tests read as a
// reader would follow the site: from the index to a list, from an entry to
// a see-also name, from the search page to a hit.
#include <gtest/gtest.h>

#include <filesystem>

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
      {"Kettle BOIL", "1 entry holds \u201cKettle BOIL\u201d.", "the kettle keeps boiling"},
      {"exclusive", "1 entry holds \u201cexclusive\u201d.", "means exclusive-or"},
      {"nosuchword", "No entry holds \u201cnosuchword\u201d.", ""},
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
    const std::string hits = between(dom, "<ol id=\"hits\">", "</ol>");
    if (test.text.empty()) {
      EXPECT_EQ("", hits);
      continue;
    }
    const std::vector<std::string> links = attribute_values(hits, "href");
    ASSERT_FALSE(links.empty()) << dom;
    const std::string reached = dumped_dom(dir / "site" / links.front());
    EXPECT_NE(std::string::npos, between(reached, "<pre class=\"text\">", "</pre>").find(test.text)) << reached;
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
      // The search index's strings, as the search script puts them in.
      {"search.html", "?q=markup", {">Tag &lt;b&gt;bold&lt;/b&gt; &lt;script&gt;x(1)&lt;/script&gt;</a></li>"}},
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
