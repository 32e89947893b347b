// The walk that the exports share, in memory, on the example guide built
// by the real dbkc and dbkl: which records are pages, what each is called
// and where its neighbours are. The offsets are those that dbkd dump shows
// of the example guide.
#include <gtest/gtest.h>

#include <map>

#include "export_site.h"
#include "export_support.h"

namespace dbk::testing {
namespace {

std::string shown(const StoredText& text) { return utf8_text(trimmed_display_characters(text)); }

std::string link_of(const std::optional<SiteLink>& link) {
  return link ? link->page + " " + shown(link->text) : std::string("none");
}

TEST(ExportSite, EveryListAndEntryIsAPageWithItsTitleAndNeighbours) {
  TempDir dir;
  const std::string name = build_example_guide(dir);
  ASSERT_FALSE(name.empty());
  const std::string bytes = dir.read(name);
  const Examination examination =
      examine(name, ConstBytes(reinterpret_cast<const Byte*>(bytes.data()), bytes.size()));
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

}  // namespace
}  // namespace dbk::testing
