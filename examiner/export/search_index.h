// The search index of an exported site, written beside its pages as small
// scripts that hand their data to window.dbkSearch (a page opened from
// file:// may load scripts but not fetch files). The words are split into
// parts by their first two characters, so that a query loads only the
// parts of its words; the pages' titles and the lines that snippets are
// cut from go into parts of their own, by page number, loaded only for the
// hits shown. Every part is written once it is full, so that memory stays
// bounded whatever the size of the database.
//
// The files (all in the site's folder):
//   search-index.js    dbkSearch.index({pages, pagesPerPart, parts: {key: chunks}})
//   search-KEY-N.js    dbkSearch.part(KEY, N, {word: [page step, line * 16 + title place, ...]})
//   search-pages-N.js  dbkSearch.pages(N, [[page, title, [line, ...]], ...])
// A word's `line` is the number (from 1) of the stored line it first
// stands in, 0 when only the title holds it; its title place is the number
// (from 1, at most 15) of the title's word it is first, 0 when the title
// does not hold it. Page steps start from 0 in each chunk.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "display_text.h"
#include "exports.h"

namespace dbk {

// The words of a text as the search splits them: runs of letters and
// digits, ASCII letters in lower case, and a hexadecimal number written
// with its "h" (4Ch, FFFFh) as its digits alone, so that "AH = 4Ch" in a
// text and "Int 21 4C--" in a title hold the same word. search.js splits
// by the same rule.
std::vector<std::string> search_words(std::u32string_view text);

class SearchIndex {
 public:
  explicit SearchIndex(ExportTarget& target) : target_(target) {}

  // A page's entry: its title first, then the lines of its text.
  void begin_page(const std::string& name, std::u32string_view title);
  void add_line(const std::vector<TextRun>& runs);
  bool end_page();
  // The parts still held, and the table of them.
  bool finish();

 private:
  struct Place {
    std::uint32_t line = 0;
    std::uint32_t title_place = 0;
  };
  struct Postings {
    std::string numbers;
    std::uint32_t last_page = 0;
  };
  struct Part {
    std::unordered_map<std::string, Postings> words;
    std::size_t size = 0;
    std::uint32_t chunks = 0;
  };

  bool flush_part(const std::string& key, Part& part);
  bool flush_pages();

  ExportTarget& target_;
  // The page being made.
  std::string name_;
  std::u32string title_;
  std::u32string shown_title_;  // blanks as a snippet shows them
  std::unordered_map<std::string, Place> places_;
  // Its words, in the order they came (the map's elements stay where
  // they are while it grows).
  std::vector<const std::pair<const std::string, Place>*> order_;
  std::string lines_;               // its stored lines, as JSON strings
  std::uint32_t stored_lines_ = 0;
  // Across pages.
  std::uint32_t pages_ = 0;
  std::string page_records_;
  std::map<std::string, Part> parts_;
  // Reused from word to word and line to line.
  std::string word_;
  std::string key_;
  std::u32string line_;
  std::size_t held_ = 0;  // the sizes of the parts not yet written
};

}  // namespace dbk
