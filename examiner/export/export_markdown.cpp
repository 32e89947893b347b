// dbkd markdown: a database as Markdown, the form that code hosts,
// documentation and language-model tools take in; one document, or with
// --split an index.md and one file per short list. The menus and the
// entries are headings, and links lead to the anchors that code hosts make
// of a heading's text (markdown_anchors.h): no raw HTML, which a renderer
// in safe mode drops. Every text is escaped so that it shows as it is; the
// entries' text goes in fenced blocks that keep its columns, without its
// looks.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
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

// Every page's heading placed before anything is written, since links
// lead forward as well as back: its file and its anchor. The anchors of
// one file are taken in its order: the guide's title, the menus, then the
// pages. Kept small, a few bytes and the anchor for each page, since a
// guide may have millions.
class MarkdownPlan {
 public:
  MarkdownPlan(SiteWalk& walk, bool split) : split_(split) {
    files_.push_back(split ? index_file : std::string());
    HeadingAnchors anchors;
    (void)anchors.take(title_text(walk));
    for (const SiteMenu& menu : walk.menus()) (void)anchors.take(trimmed_display_characters(menu.title));
    // Split, a file begins at each short list and at each page that a menu
    // item leads to, and holds the pages behind it in file order up to the
    // next one: a list with its entries, as one source holds them. Files of
    // menu items alone would not do: lists reached by "!file:" lines are
    // linked behind the menus' own, so that one item's file would hold
    // nearly all of a guide like the interrupt list.
    std::unordered_set<std::string> starts;
    for (const SiteMenu& menu : walk.menus())
      for (const SiteLink& item : menu.items) starts.insert(item.page);
    (void)walk.for_each_page([&](const SitePage& page) {
      if (split && (page.kind == PageKind::short_list || starts.contains(page.name))) {
        files_.push_back(page.name + ".md");
        anchors = HeadingAnchors();
      }
      const std::string anchor = anchors.take(heading_text(page));
      headings_.push_back({page.offset, static_cast<std::uint32_t>(files_.size() - 1),
                           static_cast<std::uint32_t>(anchors_.size()), static_cast<std::uint32_t>(anchor.size())});
      anchors_ += anchor;
      return true;
    });
  }

  static std::u32string title_text(const SiteWalk& walk) { return trimmed_display_characters(walk.title()); }

  // A page's title; one that gives no anchor (no letter, no digit) ends
  // with its offset, which does.
  static std::u32string heading_text(const SitePage& page) {
    std::u32string text = page_title(page);
    if (heading_anchor(text).empty())
      for (const char c : " @" + std::to_string(page.offset)) text += static_cast<char32_t>(c);
    return text;
  }

  bool split() const { return split_; }

  struct Heading {
    std::string_view file;
    std::string_view anchor;
  };
  // The heading of the page at `offset`, none for a page that the walk
  // did not give.
  std::optional<Heading> heading_at(std::uint32_t offset) const {
    const auto found = std::lower_bound(headings_.begin(), headings_.end(), offset,
                                        [](const Placed& placed, std::uint32_t at) { return placed.offset < at; });
    if (found == headings_.end() || found->offset != offset) return std::nullopt;
    return Heading{files_[found->file], std::string_view(anchors_).substr(found->anchor_at, found->anchor_size)};
  }
  // The same by the page's name: the letter of its kind and its offset
  // (page_name).
  std::optional<Heading> heading_of(std::string_view page) const {
    std::uint32_t offset = 0;
    if (page.size() < 2 || std::from_chars(page.data() + 1, page.data() + page.size(), offset).ptr != page.data() + page.size())
      return std::nullopt;
    return heading_at(offset);
  }

 private:
  struct Placed {
    std::uint32_t offset, file, anchor_at, anchor_size;
  };

  const bool split_;
  std::vector<std::string> files_;  // the first is the index, or the one document
  std::vector<Placed> headings_;    // in file order, so by offset
  std::string anchors_;             // every anchor, one after another
};

std::string label(const SiteLink& link) {
  const std::u32string text = trimmed_display_characters(link.text);
  return text.empty() ? std::string("(blank)") : inline_text(text);
}

// A link from a page of `file` to the heading of its target, in the same
// file by its anchor alone.
std::string link_text(const MarkdownPlan& plan, const SiteLink& link, std::string_view file) {
  const std::optional<MarkdownPlan::Heading> target =
      link.leads_somewhere() ? plan.heading_of(link.page) : std::nullopt;
  if (!target) return label(link) + " (no entry)";
  return "[" + label(link) + "](" + std::string(target->file == file ? "" : target->file) + "#" +
         std::string(target->anchor) + ")";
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

std::string list_of(const MarkdownPlan& plan, const std::vector<SiteLink>& links, std::string_view file) {
  std::string out;
  for (const SiteLink& link : links) out += "- " + link_text(plan, link, file) + "\n";
  return out;
}

std::string page_section(const MarkdownPlan& plan, const SitePage& page, std::string_view file) {
  const std::string heading = inline_text(MarkdownPlan::heading_text(page));
  if (page.kind == PageKind::short_list) return "## " + heading + "\n\n" + list_of(plan, page.items, file) + "\n";
  std::vector<std::u32string> lines;
  for (const StoredText& line : page.lines) lines.push_back(display_characters(line));
  std::string out = "### " + heading + "\n\n" + fenced_block(lines) + "\n";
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
  const std::u32string title = MarkdownPlan::title_text(walk);
  const std::string up = "Up: [" + (title.empty() ? std::string("index") : inline_text(title)) + "](" + index_file + ")\n\n";
  std::string file = index_file, text = std::move(index);
  const bool walked = walk.for_each_page([&](const SitePage& page) {
    const std::optional<MarkdownPlan::Heading> heading = plan.heading_at(page.offset);
    if (!heading) return true;
    if (heading->file != file) {
      if (!target.write(file, text)) return false;
      file = heading->file;
      text = up;
    }
    text += page_section(plan, page, file);
    return true;
  });
  return walked && target.write(file, text);
}

bool write_document(SiteWalk& walk, ExportTarget& target, bool split) {
  const MarkdownPlan plan(walk, split);
  if (split) return write_parts(plan, walk, target, front_matter(plan, walk));
  return target.write({}, front_matter(plan, walk)) && walk.for_each_page([&](const SitePage& page) {
           return !plan.heading_at(page.offset) || target.write({}, page_section(plan, page, {}));
         });
}

}  // namespace

bool write_markdown(SiteWalk& walk, ExportTarget& target) { return write_document(walk, target, false); }

bool write_markdown_files(SiteWalk& walk, ExportTarget& target) { return write_document(walk, target, true); }

}  // namespace dbk
