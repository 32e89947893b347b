// Helpers of the tests of dbkd's exports: the example guide and the
// converted example list built by the real tools, a link checker of an
// exported site, and headless chromium, which the tests drive as a reader's
// browser.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dbkd_runner.h"

namespace dbk::testing {

// The example guide compiled and linked in `dir`; the database's name.
std::string build_example_guide(const TempDir& dir);
// The example interrupt list converted by ilcv, compiled and linked in
// `dir`; the database's name.
std::string build_example_list(const TempDir& dir);
// The manual copied into `dir`; the database's name.
std::string copy_manual(const TempDir& dir);

// The three databases that every whole-export check runs on: the example
// guide, the converted example list and the manual.
struct WholeExportCase {
  const char* name;
  std::string (*build)(const TempDir& dir);
};
inline constexpr WholeExportCase whole_export_databases[] = {
    {"the example guide", build_example_guide},
    {"the converted example list", build_example_list},
    {"the manual", copy_manual},
};

// A database that dbkl could not have made: `menus` menus of `items` items
// each, whose title and prompts ("Menu 1", "Prompt 1-1") are padded with
// dots to `text_size` bytes, the items leading in turn to `entries` long
// entries of one line ("Entry 1") in one chain.
std::string database_of_oversized_menus(std::size_t menus, std::size_t items, std::size_t text_size,
                                        std::size_t entries);

// The values of every attribute `name` (href, id, src, ...) in an HTML
// text, in order.
std::vector<std::string> attribute_values(const std::string& html, const std::string& name);

// What is wrong with the links of the site in `folder`: every href, src
// and form action must lead to a file of the folder or of its subfolders
// and, after '#', to an id of that file; nothing may come from elsewhere.
// One line per fault.
std::vector<std::string> broken_links(const std::filesystem::path& folder);

// The DOM of a page after its scripts ran, as headless chromium dumps it;
// `query` is added to the page's URL (e.g. "?q=word"); `options` go to
// chromium as well (e.g. "--virtual-time-budget=2000", which lets the
// page's timers and the messages of its frames run before the dump).
std::string dumped_dom(const std::filesystem::path& page, const std::string& query = "",
                       const std::vector<std::string>& options = {});
// A screenshot of a page into `png`; whether chromium made one.
bool screenshot(const std::filesystem::path& page, const std::filesystem::path& png);

// The text between the first `open` at or after `from` and the `close`
// behind it, empty when there is none.
std::string between(const std::string& text, const std::string& open, const std::string& close,
                    std::size_t from = 0);

}  // namespace dbk::testing
