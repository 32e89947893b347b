// The library's own pages: the list of its guides, the script that names
// them for the search, and the search page across them.
#include "library_pages.h"

#include <cstdio>
#include <unordered_set>

#include "shown_text.h"
#include "examination.h"

namespace dbk {

namespace {

// UTF-8 with the HTML's special characters escaped.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

bool is_stem_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string folder_stem(const std::string& path) {
  std::string name = base_name(path);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  std::string stem;
  for (const char c : name) {
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (is_stem_character(lower)) {
      stem += lower;
    } else if (!stem.empty() && stem.back() != '-') {
      stem += '-';
    }
  }
  while (!stem.empty() && stem.back() == '-') stem.pop_back();
  // Short enough for any file system, however long the file's name.
  if (stem.size() > 60) stem.resize(60);
  return stem.empty() ? std::string("guide") : stem;
}

// Both pages of the library begin alike.
std::string page_start(std::string_view title, bool search_box) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  out += title;
  out += "</title>\n<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n<header class=\"site\">\n"
         "<a class=\"home\" href=\"index.html\">Library</a>\n";
  if (search_box)
    out += "<form class=\"find\" action=\"search.html\" method=\"get\" role=\"search\">"
           "<input type=\"search\" name=\"q\" placeholder=\"Search every guide\" aria-label=\"Search every guide\">"
           "</form>\n";
  out += "</header>\n";
  return out;
}

constexpr std::string_view page_end = "</body>\n</html>\n";

std::size_t written_count(const std::vector<LibraryGuide>& guides) {
  std::size_t count = 0;
  for (const LibraryGuide& guide : guides) count += guide.written() ? 1 : 0;
  return count;
}

std::string plural(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::vector<std::string> guide_folders(const std::vector<std::string>& paths) {
  std::vector<std::string> folders;
  std::unordered_set<std::string> taken;
  for (const std::string& path : paths) {
    const std::string stem = folder_stem(path);
    std::string folder = stem;
    for (std::size_t number = 2; !taken.insert(folder).second; ++number) folder = stem + "-" + std::to_string(number);
    folders.push_back(folder);
  }
  return folders;
}

std::string shown_size(std::uint64_t bytes) {
  if (bytes < 1024) return plural(bytes, "byte", "bytes");
  const char* const units[] = {"KB", "MB", "GB", "TB"};
  double size = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  while (size >= 1024 && unit + 1 < std::size(units)) {
    size /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", size, units[unit]);
  return text;
}

std::string library_page(const std::vector<LibraryGuide>& guides) {
  const std::size_t written = written_count(guides);
  std::string out = page_start("Library", true);
  out += "<main>\n<h1>Library</h1>\n<p class=\"count\">" + plural(written, "guide", "guides");
  if (written < guides.size())
    out += "; " + plural(guides.size() - written, "file", "files") + " could not be read";
  out += ".</p>\n<ul class=\"guides\">\n";
  for (const LibraryGuide& guide : guides) {
    // One left out has no title to show: its file's name stands first.
    if (!guide.written()) {
      out += "<li class=\"unread\"><span class=\"title\">" + escaped(guide.file) + "</span> <span class=\"file\">" +
             shown_size(guide.size) + "</span>\n<span class=\"error\">Not readable: " + escaped(guide.error) +
             "</span></li>\n";
      continue;
    }
    out += "<li><a class=\"title\" href=\"" + guide.folder + "/index.html\">" +
           escaped(guide.title.empty() ? guide.file : guide.title) + "</a> <span class=\"file\">" +
           escaped(guide.file) + ", " + shown_size(guide.size) + "</span>";
    if (!guide.credit.empty()) out += "\n<span class=\"credit\">" + escaped(guide.credit) + "</span>";
    out += "</li>\n";
  }
  out += "</ul>\n";
  if (written > 0) out += "<p><a href=\"search.html\">Search every guide</a></p>\n";
  out += "</main>\n";
  out += page_end;
  return out;
}

std::string library_guides_script(const std::vector<LibraryGuide>& guides) {
  std::string out = "// The guides of this library, each in its folder, for the search across them.\n"
                    "window.dbkSearch.guides([\n";
  for (const LibraryGuide& guide : guides) {
    if (!guide.written()) continue;
    out += "{folder: " + json_string(guide.folder) + ", title: " +
           json_string(guide.title.empty() ? guide.file : guide.title) + ", file: " + json_string(guide.file) +
           "},\n";
  }
  out += "]);\n";
  return out;
}

std::string library_search_page() {
  std::string out = page_start("Search \xE2\x80\x94 Library", false);
  out += "<main>\n<h1>Search every guide</h1>\n"
         "<form action=\"search.html\" method=\"get\" role=\"search\">"
         "<input id=\"query\" type=\"search\" name=\"q\" aria-label=\"Words to find\">"
         " <button type=\"submit\">Find</button></form>\n"
         "<p id=\"summary\">Type a word or the start of one; the entries that hold every word are listed, "
         "each with its guide.</p>\n"
         "<ol id=\"hits\"></ol>\n<nav id=\"pages\" aria-label=\"Pages of hits\"></nav>\n"
         "<noscript><p>The search needs JavaScript; the library page leads to every guide.</p></noscript>\n"
         "</main>\n";
  // search.js first, then the list of guides it searches: it starts once
  // the page is in, and loads each guide's parts that a query needs.
  out += "<script src=\"search.js\"></script>\n<script src=\"guides.js\"></script>\n";
  out += page_end;
  return out;
}

}  // namespace dbk
