// dbkd markdown: a database as Markdown, the form that code hosts,
// documentation and language-model tools take in; one document, or with
// --split one file per menu item and an index.md. The menus and the
// entries are headings, and links lead to the anchors that code hosts make
// of a heading's text (markdown_anchors.h): no raw HTML, which a renderer
// in safe mode drops. Every text is escaped so that it shows as it is; the
// entries' text goes in fenced blocks that keep its columns, without its
// looks.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "export_site.h"
#include "export_writers.h"
#include "markdown_anchors.h"

namespace dbk {

namespace {

// The file of the guide's title and menus when the document is split.
const std::string index_file = "index.md";

// Whether the character at `k` could start markup: anywhere, a mark of
// emphasis, code, links, HTML, entities, tables, math or escapes; at the
// start of a line, a list's marker, an ordered list's number or a quote;
// and what makes code hosts read a web address from the raw text ("://",
// "www."), where an escape in it would show.
bool starts_markup(std::u32string_view text, std::size_t k) {
  const char32_t c = text[k];
  if (c < 0x80 && std::u32string_view(U"\\`*_[]<&#|~!$").find(c) != std::u32string_view::npos) return true;
  if (k == 0) return c == U'-' || c == U'+' || c == U'>';
  if ((c == U'.' || c == U')') && text.find_first_not_of(U"0123456789") == k) return true;
  return (c == U':' && text.substr(k + 1).starts_with(U"//")) || (c == U'.' && text.substr(0, k).ends_with(U"www"));
}

// Characters as Markdown text, escaped so that a text shows as it is and
// nothing reads as HTML.
std::string inline_text(std::u32string_view text) {
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (starts_markup(text, k)) out += '\\';
    append_utf8(out, text[k]);
  }
  return out;
}

// Where a page's heading stands: its file (empty in one document), its
// text and its anchor.
struct PageHeading {
  std::string file;
  std::u32string text;
  std::string anchor;
};

// Every page's heading, worked out before anything is written, since
// links lead forward as well as back. The anchors of one file are taken in
// its order: the guide's title, the menus, then the pages.
class MarkdownPlan {
 public:
  MarkdownPlan(SiteWalk& walk, bool split) : split_(split) {
    HeadingAnchors& front = anchors_[split ? index_file : std::string()];
    (void)front.take(title_text(walk));
    for (const SiteMenu& menu : walk.menus()) (void)front.take(trimmed_display_characters(menu.title));
    // Split, a file begins at each page that a menu item leads to and
    // holds the pages behind it in file order, up to the next one.
    std::unordered_set<std::string> starts;
    for (const SiteMenu& menu : walk.menus())
      for (const SiteLink& item : menu.items) starts.insert(item.page);
    std::string file = split ? index_file : std::string();
    (void)walk.for_each_page([&](const SitePage& page) {
      if (split && starts.contains(page.name)) file = page.name + ".md";
      std::u32string text = page_title(page);
      // A text of no letter and no digit gives no anchor: the offset does.
      if (heading_anchor(text).empty())
        for (const char c : " @" + std::to_string(page.offset)) text += static_cast<char32_t>(c);
      std::string anchor = anchors_[file].take(text);
      headings_.emplace(page.name, PageHeading{file, std::move(text), std::move(anchor)});
      return true;
    });
  }

  static std::u32string title_text(const SiteWalk& walk) { return trimmed_display_characters(walk.title()); }

  bool split() const { return split_; }
  const PageHeading* heading_of(const std::string& page) const {
    const auto found = headings_.find(page);
    return found == headings_.end() ? nullptr : &found->second;
  }

 private:
  const bool split_;
  std::unordered_map<std::string, HeadingAnchors> anchors_;
  std::unordered_map<std::string, PageHeading> headings_;
};

std::string label(const SiteLink& link) {
  const std::u32string text = trimmed_display_characters(link.text);
  return text.empty() ? std::string("(blank)") : inline_text(text);
}

// A link from a page of `file` to the heading of its target, in the same
// file by its anchor alone.
std::string link_text(const MarkdownPlan& plan, const SiteLink& link, const std::string& file) {
  const PageHeading* target = link.leads_somewhere() ? plan.heading_of(link.page) : nullptr;
  if (!target) return label(link) + " (no entry)";
  return "[" + label(link) + "](" + (target->file == file ? "" : target->file) + "#" + target->anchor + ")";
}

std::size_t longest_backtick_run(std::u32string_view line) {
  std::size_t longest = 0, run = 0;
  for (const char32_t c : line) {
    run = c == U'`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Lines in a fenced block whose fence is longer than any run of backticks
// in them, so that no line can close it.
std::string fenced_block(const std::vector<std::u32string>& lines) {
  std::size_t longest = 0;
  for (const std::u32string& line : lines) longest = std::max(longest, longest_backtick_run(line));
  const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
  std::string out = fence + "text\n";
  for (const std::u32string& line : lines) out += utf8_text(line) + "\n";
  return out + fence + "\n";
}

std::string list_of(const MarkdownPlan& plan, const std::vector<SiteLink>& links, const std::string& file) {
  std::string out;
  for (const SiteLink& link : links) out += "- " + link_text(plan, link, file) + "\n";
  return out;
}

std::string page_section(const MarkdownPlan& plan, const SitePage& page, const PageHeading& heading) {
  const std::string& file = heading.file;
  if (page.kind == PageKind::short_list)
    return "## " + inline_text(heading.text) + "\n\n" + list_of(plan, page.items, file) + "\n";
  std::vector<std::u32string> lines;
  for (const StoredText& line : page.lines) lines.push_back(display_characters(line));
  std::string out = "### " + inline_text(heading.text) + "\n\n" + fenced_block(lines) + "\n";
  if (page.see_also.empty()) return out;
  out += "See also:";
  for (std::size_t k = 0; k < page.see_also.size(); ++k)
    out += (k == 0 ? " " : ", ") + link_text(plan, page.see_also[k], file);
  return out + "\n\n";
}

// The guide's title, credits and menus: the head of the one document, or
// the index of the split one.
std::string front_matter(const MarkdownPlan& plan, const SiteWalk& walk) {
  const std::string file = plan.split() ? index_file : std::string();
  std::string front = "# " + inline_text(MarkdownPlan::title_text(walk)) + "\n\n";
  if (!walk.credits().empty()) {
    std::vector<std::u32string> credits;
    for (const StoredText& line : walk.credits()) credits.push_back(display_characters(line));
    front += fenced_block(credits) + "\n";
  }
  for (const SiteMenu& menu : walk.menus())
    front += "## " + inline_text(trimmed_display_characters(menu.title)) + "\n\n" + list_of(plan, menu.items, file) +
             "\n";
  return front;
}

// The pages of the split document, each file gathered and handed on whole
// once the walk leaves it; a file's pages stand together in file order.
bool write_parts(const MarkdownPlan& plan, SiteWalk& walk, ExportTarget& target, std::string index) {
  const std::string up = "Up: [" + inline_text(MarkdownPlan::title_text(walk)) + "](" + index_file + ")\n\n";
  std::string file = index_file, text = std::move(index);
  const bool walked = walk.for_each_page([&](const SitePage& page) {
    const PageHeading* heading = plan.heading_of(page.name);
    if (!heading) return true;
    if (heading->file != file) {
      if (!target.write(file, text)) return false;
      file = heading->file;
      text = up;
    }
    text += page_section(plan, page, *heading);
    return true;
  });
  return walked && target.write(file, text);
}

bool write_document(SiteWalk& walk, ExportTarget& target, bool split) {
  const MarkdownPlan plan(walk, split);
  if (split) return write_parts(plan, walk, target, front_matter(plan, walk));
  return target.write({}, front_matter(plan, walk)) && walk.for_each_page([&](const SitePage& page) {
           const PageHeading* heading = plan.heading_of(page.name);
           return !heading || target.write({}, page_section(plan, page, *heading));
         });
}

}  // namespace

bool write_markdown(SiteWalk& walk, ExportTarget& target) { return write_document(walk, target, false); }

bool write_markdown_files(SiteWalk& walk, ExportTarget& target) { return write_document(walk, target, true); }

}  // namespace dbk
