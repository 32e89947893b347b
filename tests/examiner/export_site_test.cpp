// The walk that the exports share, in memory, on the example guide built
// by the real dbkc and dbkl: which records are pages, what each is called
// and where its neighbours are. The offsets are those that dbkd dump shows
// of the example guide. Then the run that every export shares, over a
// target that can be made to fail.
#include <gtest/gtest.h>

#include <map>

#include "export_site.h"
#include "export_support.h"
#include "exports.h"
#include "named_cases.h"
#include "search_index.h"

namespace dbk::testing {
namespace {

std::string shown(const StoredText& text) { return utf8_text(trimmed_display_characters(text)); }

std::string link_of(const std::optional<SiteLink>& link) {
  return link ? link->page + " " + shown(link->text) : std::string("none");
}

// The example guide built in a folder of its own, its bytes held here for
// the examinations made of them.
struct ExampleGuide {
  TempDir dir;
  std::string name = build_example_guide(dir);
  std::string bytes = name.empty() ? std::string() : dir.read(name);

  // The guide examined, without its last `cut` bytes.
  Examination examined(std::size_t cut = 0) const {
    return examine(name, as_bytes(std::string_view(bytes).substr(0, bytes.size() - cut)));
  }
};

TEST(ExportSite, EveryListAndEntryIsAPageWithItsTitleAndNeighbours) {
  const ExampleGuide guide;
  ASSERT_FALSE(guide.name.empty());
  const Examination examination = guide.examined();
  SiteWalk walk(examination);
  ASSERT_EQ(1u, walk.menus().size());
  EXPECT_EQ("Guide sources", shown(walk.menus()[0].title));
  std::map<std::string, SitePage> pages;
  ASSERT_TRUE(walk.for_each_page([&](const SitePage& page) { return pages.emplace(page.name, page).second; }));
  const struct {
    std::string page, title, previous, next, up;
  } cases[] = {
      {"s0000482", "Lines, kinds and tabs", "none", "none", "none"},
      {"e0000630", "Lines and line ends", "none", "e0001046 Kinds of line", "s0000482 Lines, kinds and tabs"},
      {"e0001046", "Kinds of line", "e0000630 Lines and line ends", "e0001507 Two kinds of source",
       "s0000482 Lines, kinds and tabs"},
      {"e0001948", "Tabs and blanks", "e0001507 Two kinds of source", "none", "s0000482 Lines, kinds and tabs"},
      {"s0002159", "Keywords", "none", "none", "none"},
      {"e0002916", "File references", "e0002573 See-also lists", "none", "s0002159 Keywords"},
      // No list owns the single-entry source: the short entry whose
      // "!file:" line leads to it names it and stands above it.
      {"e0003136", "About this guide", "none", "none", "s0000482 Lines, kinds and tabs"},
  };
  EXPECT_EQ(10u, pages.size());  // 2 short lists, 8 long entries
  for (const auto& test : cases) {
    SCOPED_TRACE(test.page);
    ASSERT_EQ(1u, pages.count(test.page));
    const SitePage& page = pages.at(test.page);
    EXPECT_EQ(test.title, shown(page.title));
    EXPECT_EQ("Guide sources", shown(page.menu));
    EXPECT_EQ(test.previous, link_of(page.previous));
    EXPECT_EQ(test.next, link_of(page.next));
    EXPECT_EQ(test.up, link_of(page.up));
  }
  // See-also names lead to the pages of their targets.
  const std::vector<SiteLink>& see_also = pages.at("e0001507").see_also;
  ASSERT_EQ(3u, see_also.size());
  EXPECT_EQ("e0000630 Lines", link_of(see_also[0]));
  EXPECT_EQ("e0002916 File references", link_of(see_also[1]));
  EXPECT_EQ("e0003136 About", link_of(see_also[2]));
}

TEST(ExportSite, PageNamesComeFromTheOffsetAlone) {
  const struct {
    PageKind kind;
    std::uint32_t offset;
    const char* name;
  } cases[] = {
      {PageKind::short_list, 378, "s0000378"},
      {PageKind::long_entry, 1234, "e0001234"},
      {PageKind::long_entry, 12345678, "e12345678"},
      {PageKind::short_list, 0xFFFFFFFEu, "s4294967294"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(test.name, page_name(test.kind, test.offset));
  }
}

// A target that records what the export asks of it, and fails where it
// is told to.
class RecordingTarget final : public ExportTarget {
 public:
  bool open_fails = false;
  std::size_t failing_write = 0;  // the number of the write that fails, from 1; 0 for none
  std::size_t opened = 0, writes = 0, finished = 0;

  bool open() override {
    ++opened;
    return !open_fails;
  }
  bool write(const std::string&, std::string_view) override { return ++writes != failing_write; }
  bool finish(ExaminerOutput&) override { return ++finished > 0; }
};

// The words of the search index, which search.js splits queries and
// texts by as well: the interrupt list's numbers lose their h, so that
// the "4Ch" of a text and the "4C--" of a title are one word.
struct SearchWordsCase {
  const char* name;
  std::u32string text;
  std::vector<std::string> words;
};

class SearchWords : public ::testing::TestWithParam<SearchWordsCase> {};

TEST_P(SearchWords, AreSplitAsTheSearchSplitsThem) {
  EXPECT_EQ(GetParam().words, search_words(GetParam().text));
}

using dbk::testing::PrintTo;
const SearchWordsCase search_words_cases[] = {
    {"a title of the converted list", U"Int 21 4C-- [U-] HERON DOS", {"int", "21", "4c", "u", "heron", "dos"}},
    {"a register and its value", U"AH = 4Ch", {"ah", "4c"}},
    {"a register form", U"INT 2F/AX=4A01h/BX=0021h", {"int", "2f", "ax", "4a01", "bx", "0021"}},
    {"hexadecimal without a digit", U"FFFFh FFh", {"ffff", "ff"}},
    // Words that end in h stay whole: a lower-case digit, or too short.
    {"words that end in h", U"Each EACH each Ah Bh 4ch", {"each", "each", "each", "ah", "bh", "4ch"}},
    {"a lone h", U"h 0h", {"h", "0"}},
    {"letters beyond ASCII", U"\u00C9t\u00E9 \u03B1\u03B2 \u00D7", {"\u00C9t\u00E9", "\u03B1\u03B2"}},
    {"nothing but signs", U" -- / = ", {}},
};
INSTANTIATE_TEST_SUITE_P(Table, SearchWords, ::testing::ValuesIn(search_words_cases), dbk::testing::case_name);

TEST(ExportRun, EveryKindStopsAtTheFirstWriteThatFailsAndSaysNothingOfATargetNotMade) {
  const ExampleGuide guide;
  ASSERT_FALSE(guide.name.empty());
  const Examination examination = guide.examined();
  const Examination cut_file = guide.examined(10);
  for (const ExportKind kind : {ExportKind::html, ExportKind::markdown, ExportKind::markdown_files, ExportKind::text}) {
    SCOPED_TRACE(static_cast<int>(kind));
    RecordingTarget whole;
    ExaminerOutput output;
    EXPECT_EQ(ExportResult::clean, run_export(kind, examination, whole, output));
    EXPECT_EQ(1u, whole.opened);
    EXPECT_EQ(1u, whole.finished);
    ASSERT_GT(whole.writes, 1u);
    for (const std::size_t failing : {std::size_t{1}, whole.writes}) {
      RecordingTarget cut;
      cut.failing_write = failing;
      EXPECT_EQ(ExportResult::not_written, run_export(kind, examination, cut, output));
      EXPECT_EQ(failing, cut.writes);
      EXPECT_EQ(0u, cut.finished);
    }
    // A cut file has findings, which are said when the target is made and
    // not when it is not.
    RecordingTarget made;
    ExaminerOutput said;
    EXPECT_EQ(ExportResult::problems, run_export(kind, cut_file, made, said));
    EXPECT_NE("", said.err);
    RecordingTarget unmade;
    unmade.open_fails = true;
    ExaminerOutput unsaid;
    EXPECT_EQ(ExportResult::not_written, run_export(kind, cut_file, unmade, unsaid));
    EXPECT_EQ(0u, unmade.writes);
    EXPECT_EQ("", unsaid.err + unsaid.out);
  }
}

TEST(ExportRun, AFileThatIsNoGuideMakesNoTargetAndIsReported) {
  const std::string text = "not a guide\n";
  const Examination examination = examine("notes.txt", as_bytes(text));
  RecordingTarget target;
  ExaminerOutput output;
  EXPECT_EQ(ExportResult::problems, run_export(ExportKind::markdown, examination, target, output));
  EXPECT_EQ(0u, target.opened + target.writes + target.finished);
  EXPECT_NE(std::string::npos, output.err.find("notes.txt: @0: error: neither a database nor an object file"));
}

}  // namespace
}  // namespace dbk::testing
