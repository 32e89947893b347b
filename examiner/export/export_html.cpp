// dbkd html: a database as a static site that works from file:// and from
// any web server, with nothing from elsewhere. An index page of the menus,
// one page per short list and long entry, one stylesheet, and a search page
// whose index is written beside the pages as small scripts that assign the
// data, since a page opened from file:// may not fetch a file.
#include <algorithm>
#include <string>
#include <vector>

#include "export_site.h"
#include "export_site_files.h"
#include "export_writers.h"
#include "search_index.h"

namespace dbk {

namespace {

// Characters as UTF-8 with the HTML's special ones escaped, in one go.
void append_escaped(std::string& out, std::u32string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    while (end < text.size() && text[end] != U'&' && text[end] != U'<' && text[end] != U'>' && text[end] != U'"')
      ++end;
    append_utf8(out, text.substr(at, end - at));
    if (end == text.size()) break;
    switch (text[end]) {
      case U'&': out += "&amp;"; break;
      case U'<': out += "&lt;"; break;
      case U'>': out += "&gt;"; break;
      default: out += "&quot;"; break;
    }
    at = end + 1;
  }
}

std::string escaped(std::u32string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

std::string colour_classes(const TextLook& look) {
  if (!look.coloured) return look.reverse ? "rv" : "";
  std::uint8_t foreground = look.foreground(), background = look.background();
  if (look.reverse) std::swap(foreground, background);
  return "f" + std::to_string(foreground) + " b" + std::to_string(background);
}

// Runs with their looks: bold as <b>, underline as <u>, reverse and the
// colour attribute as classes of the stylesheet.
void append_runs(std::string& out, const std::vector<TextRun>& runs) {
  for (const TextRun& run : runs) {
    if (run.look.plain()) {
      append_escaped(out, run.text);
      continue;
    }
    const std::string classes = colour_classes(run.look);
    if (!classes.empty()) out += "<span class=\"" + classes + "\">";
    if (run.look.bold) out += "<b>";
    if (run.look.underline) out += "<u>";
    append_escaped(out, run.text);
    if (run.look.underline) out += "</u>";
    if (run.look.bold) out += "</b>";
    if (!classes.empty()) out += "</span>";
  }
}

void append_looks(std::string& out, const StoredText& text) { append_runs(out, display_runs(text)); }

// What a link shows: its text trimmed, or the page's name when that is
// blank.
std::string link_label(const SiteLink& link) {
  const std::u32string label = trimmed_display_characters(link.text);
  if (label.empty()) return link.page.empty() ? std::string("(blank)") : link.page;
  return escaped(label);
}

void append_link(std::string& out, const SiteLink& link, std::string_view before = {}, std::string_view after = {},
                 std::string_view rel = {}) {
  if (!link.leads_somewhere()) {
    out += "<span class=\"nowhere\">";
    out += before;
    out += link_label(link);
    out += after;
    out += " <small>(no entry)</small></span>";
    return;
  }
  out += "<a href=\"" + link.page + ".html\"";
  if (!rel.empty()) out += " rel=\"" + std::string(rel) + "\"";
  out += ">";
  out += before;
  out += link_label(link);
  out += after;
  out += "</a>";
}

// Links as the items of a list, each item followed by `item_end`.
void append_link_items(std::string& out, const std::vector<SiteLink>& links, std::string_view item_end) {
  for (const SiteLink& link : links) {
    out += "<li>";
    append_link(out, link);
    out += "</li>";
    out += item_end;
  }
}

// Links under a heading of their own, in an element of their own: the
// menus of the index page, the see-also names of an entry.
void append_link_section(std::string& out, std::string_view element, std::string_view attributes,
                         std::string_view heading_attributes, std::string_view heading,
                         const std::vector<SiteLink>& links) {
  out += "<";
  out += element;
  out += attributes;
  out += ">\n<h2";
  out += heading_attributes;
  out += ">";
  out += heading;
  out += "</h2>\n<ul>\n";
  append_link_items(out, links, "\n");
  out += "</ul>\n</";
  out += element;
  out += ">\n";
}

// The site's files, made page by page.
class SiteWriter {
 public:
  SiteWriter(SiteWalk& walk, ExportTarget& target)
      : walk_(walk),
        target_(target),
        site_title_(escaped(trimmed_display_characters(walk.title()))),
        page_top_(page_top(true)),
        search_top_(page_top(false)),
        search_(target) {}

  bool write() {
    if (!target_.write("style.css", site_stylesheet())) return false;
    if (!target_.write("search.js", site_search_script())) return false;
    if (!target_.write("index.html", index_page())) return false;
    if (!walk_.for_each_page([&](const SitePage& page) {
          return target_.write(page.name + ".html", entry_page(page)) && search_.end_page();
        }))
      return false;
    if (!search_.finish()) return false;
    return target_.write("search.html", search_page());
  }

 private:
  const std::string& site_title() const { return site_title_; }

  // Every page begins alike but for its title: the menus are made once.
  // A guide says nothing of its language; the site's own words (Search,
  // See also, the search page's sentences) are English, so the pages say
  // "en".
  void open_page(std::string& out, const std::string& title, bool search_page = false) const {
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    out += title;
    out += "</title>\n";
    out += search_page ? search_top_ : page_top_;
  }

  // The top of every page: the menus, each a pull-down of which one is
  // open at a time (their shared name), and the search box, which the
  // search page leaves to its own form. search.js marks the words that a
  // page was opened with and keeps an open menu inside the screen.
  std::string page_top(bool with_search_box) const {
    std::string out = "<link rel=\"stylesheet\" href=\"style.css\">\n<script src=\"search.js\" defer></script>\n"
                      "</head>\n<body>\n<header class=\"site\">\n<a class=\"home\" href=\"index.html\">";
    out += site_title().empty() ? std::string("Index") : site_title();
    out += "</a>\n<nav class=\"menus\" aria-label=\"Menus\">\n";
    for (const SiteMenu& menu : walk_.menus()) {
      out += "<details><summary>";
      append_looks(out, menu.title);
      out += "</summary><ul>";
      append_link_items(out, menu.items, "");
      out += "</ul></details>\n";
    }
    out += "</nav>\n";
    if (with_search_box)
      out += "<form class=\"find\" action=\"search.html\" method=\"get\" role=\"search\">"
             "<input type=\"search\" name=\"q\" placeholder=\"Search\" aria-label=\"Search\"></form>\n";
    out += "</header>\n";
    return out;
  }

  static void close_page(std::string& out) { out += "</body>\n</html>\n"; }

  std::string index_page() const {
    std::string out;
    open_page(out, site_title().empty() ? std::string("Index") : site_title());
    out += "<main>\n<h1>";
    append_looks(out, walk_.title());
    out += "</h1>\n";
    if (!walk_.credits().empty()) {
      out += "<pre class=\"credits\">\n";
      for (const StoredText& line : walk_.credits()) {
        append_looks(out, line);
        out += "\n";
      }
      out += "</pre>\n";
    }
    std::size_t number = 0;
    for (const SiteMenu& menu : walk_.menus()) {
      std::string title;
      append_looks(title, menu.title);
      append_link_section(out, "section", " class=\"menu\"", " id=\"menu" + std::to_string(++number) + "\"", title,
                          menu.items);
    }
    out += "<p><a href=\"search.html\">Search the entries</a></p>\n</main>\n";
    close_page(out);
    return out;
  }

  // The page; its title and text go into the search index on the way.
  std::string entry_page(const SitePage& page) {
    const std::u32string heading = page_title(page);
    search_.begin_page(page.name, heading);
    std::string title = escaped(heading);
    const std::string menu = escaped(trimmed_display_characters(page.menu));
    if (!menu.empty()) title += " \xE2\x80\x94 " + menu;
    if (!site_title().empty()) title += " \xE2\x80\x94 " + site_title();
    std::string out;
    open_page(out, title);
    if (page.previous || page.up || page.next) {
      out += "<nav class=\"chain\" aria-label=\"Neighbours\">\n";
      const auto neighbour = [&](const std::optional<SiteLink>& link, std::string_view before, std::string_view after,
                                 std::string_view rel) {
        if (!link) return;
        append_link(out, *link, before, after, rel);
        out += "\n";
      };
      neighbour(page.previous, "\xE2\x86\x90 ", "", "prev");
      neighbour(page.up, "\xE2\x86\x91 ", "", "up");
      neighbour(page.next, "", " \xE2\x86\x92", "next");
      out += "</nav>\n";
    }
    out += "<main>\n<h1>";
    append_looks(out, page.title);
    if (trimmed_display_characters(page.title).empty()) out += escaped(heading);
    out += "</h1>\n";
    if (page.kind == PageKind::short_list) {
      out += "<pre class=\"list\">\n";
      for (const SiteLink& item : page.items) {
        if (item.leads_somewhere()) {
          out += "<a href=\"" + item.page + ".html\">";
          append_looks(out, item.text);
          out += "</a>\n";
        } else {
          out += "<span class=\"nowhere\">";
          append_looks(out, item.text);
          out += " <small>(no entry)</small></span>\n";
        }
      }
      out += "</pre>\n";
    } else {
      out += "<pre class=\"text\">\n";
      for (const StoredText& line : page.lines) {
        const std::vector<TextRun> runs = display_runs(line);
        append_runs(out, runs);
        search_.add_line(runs);
        out += "\n";
      }
      out += "</pre>\n";
    }
    if (!page.see_also.empty())
      append_link_section(out, "nav", " class=\"see-also\" aria-label=\"See also\"", "", "See also", page.see_also);
    out += "</main>\n";
    close_page(out);
    return out;
  }

  std::string search_page() const {
    std::string out;
    open_page(out, "Search" + (site_title().empty() ? std::string() : " \xE2\x80\x94 " + site_title()), true);
    out += "<main>\n<h1>Search</h1>\n"
           "<form action=\"search.html\" method=\"get\" role=\"search\">"
           "<input id=\"query\" type=\"search\" name=\"q\" aria-label=\"Words to find\">"
           " <button type=\"submit\">Find</button></form>\n"
           "<p id=\"summary\">Type words or the starts of words; the entries that hold every word are listed "
           "first.</p>\n"
           "<ol id=\"hits\"></ol>\n<nav id=\"pages\" aria-label=\"Pages of hits\"></nav>\n"
           "<noscript><p>The search needs JavaScript; the menus above lead to every entry.</p></noscript>\n"
           "</main>\n";
    close_page(out);
    return out;
  }

  SiteWalk& walk_;
  ExportTarget& target_;
  const std::string site_title_;
  const std::string page_top_;
  const std::string search_top_;
  SearchIndex search_;
};

}  // namespace

bool write_site(SiteWalk& walk, ExportTarget& target) { return SiteWriter(walk, target).write(); }

}  // namespace dbk
