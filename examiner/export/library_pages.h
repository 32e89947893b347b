// The pages of a library of guides, the site that `dbkd html` writes of a
// folder of databases or of several: a library page listing every guide,
// each guide's own site in a subfolder of it, and one search across them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dbk {

// A guide of the library as its pages show it. Texts are UTF-8 as shown.
struct LibraryGuide {
  std::string path;          // as found or given
  std::string file;          // the file's name as the library page shows it
  std::uint64_t size = 0;    // in bytes
  std::string folder;        // its site's subfolder
  std::string title;         // empty: none stored
  std::string credit;        // its first credit line that is not blank
  std::string error;         // why it was left out; empty when it was written

  bool written() const { return error.empty(); }
};

// Each path's subfolder: the file's name without its folders and its
// extension, in lower case, letters, digits, '-' and '_' only ("guide" when
// nothing is left), made unique by "-2", "-3", ... in the order given.
std::vector<std::string> guide_folders(const std::vector<std::string>& paths);

// A size as people read it: "512 bytes", "12.3 KB", "8.5 MB".
std::string shown_size(std::uint64_t bytes);

// index.html: every guide by its title, with its file's name, size and a
// line of its credits, a link to its site; one left out with its error.
std::string library_page(const std::vector<LibraryGuide>& guides);
// guides.js: the written guides for the search, by folder, title and file.
std::string library_guides_script(const std::vector<LibraryGuide>& guides);
// search.html: the one search across every written guide.
std::string library_search_page();

}  // namespace dbk
