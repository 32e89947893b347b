// What the exports of a database share: which records become pages, the
// names of those pages (made from the records' offsets alone, so that a
// link from outside survives a rebuild of the same database and nothing in
// the file decides a file name), their titles, and where their links lead.
// The walk visits the records once, in file order, and hands out one page
// at a time, so that an export streams its output and keeps nothing of the
// text behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "examiner.h"

namespace dbk {

// A link shown by its text; `page` is the name of the page it leads to
// (without ".html"), empty when it leads to no page of the export.
struct SiteLink {
  StoredText text;
  std::string page;

  bool leads_somewhere() const { return !page.empty(); }
};

struct SiteMenu {
  StoredText title;
  std::vector<SiteLink> items;
};

enum class PageKind : std::uint8_t { short_list, long_entry };

// One short list or long entry, decoded, with its neighbours.
struct SitePage {
  PageKind kind = PageKind::long_entry;
  std::uint32_t offset = 0;
  std::string name;                 // e0001234 or s0001234
  StoredText title;                 // its short text, or the prompt that leads to it
  StoredText menu;                  // the title of the menu it hangs below, if any
  std::vector<StoredText> lines;    // a long entry's text
  std::vector<SiteLink> items;      // a short list's entries
  std::vector<SiteLink> see_also;   // a long entry's see-also names
  std::optional<SiteLink> previous, next, up;
};

// The name of the page of the record at `offset`, by its kind.
std::string page_name(PageKind kind, std::uint32_t offset);

// The walk over the pages of one examined file.
class SiteWalk {
 public:
  explicit SiteWalk(const Examination& examination);

  // The database's title, or the file's name for an object file, which
  // has none.
  const StoredText& title() const { return title_; }
  const std::vector<StoredText>& credits() const { return credits_; }
  // The menus as dbkl stores them (menu_as_stored), and what was cut.
  const std::vector<SiteMenu>& menus() const { return menus_; }
  const MenuCuts& menu_cuts() const { return menu_cuts_; }

  // Calls `visit` with every page in file order; stops early when it gives
  // false. False when it stopped early.
  bool for_each_page(const std::function<bool(const SitePage&)>& visit);

  // The page that a position leads to, empty when none: it must begin a
  // whole short list or long entry.
  std::string page_at(std::uint32_t position) const;

 private:
  SitePage short_list_page(std::size_t record);
  SitePage long_entry_page(std::size_t record);
  void name_page(SitePage& page, std::size_t record);
  StoredText short_text(std::size_t list, std::size_t k) const;
  std::optional<SiteLink> link_to(std::uint32_t position) const;
  std::optional<SiteLink> up_link(std::size_t record) const;

  const Examination& examination_;
  StoredText title_;
  std::vector<StoredText> credits_;
  std::vector<SiteMenu> menus_;
  MenuCuts menu_cuts_;
  // The prompt of the menu item that leads to each position.
  std::unordered_map<std::uint32_t, StoredText> prompts_;
  // A record that no short list owns (a single-entry source or a list
  // behind a "!file:" line) is named by the short entry that leads to it:
  // its position, the short text and the list, noted when the list is
  // walked, forgotten when the record is.
  struct Referrer {
    StoredText text;
    std::uint32_t list = 0;
  };
  std::unordered_map<std::uint32_t, Referrer> referrers_;
  // The title and the texts of the short list walked last, which the long
  // entries behind it are named by and lead up to; reading them again
  // would move the file's window back and forth for every page.
  std::size_t cached_list_ = static_cast<std::size_t>(-1);
  StoredText cached_title_;
  std::vector<StoredText> cached_texts_;
};

// A page's title as one line of characters: its text without looks, or
// "@offset" when that is blank.
std::u32string page_title(const SitePage& page);

}  // namespace dbk
