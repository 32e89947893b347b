// dbkd markdown: a database as one Markdown document, the form that
// documentation and language-model tools take in. The menus and the
// entries are headings, each with an anchor of its page's name, so that a
// see-also link does not depend on how a renderer makes ids from heading
// text; the text goes in fenced blocks that keep its columns, without its
// looks.
#include <algorithm>
#include <string>

#include "export_site.h"

namespace dbk {

namespace {

// Characters as Markdown text: everything that could start markup
// escaped.
std::string inline_text(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80 && std::u32string_view(U"\\`*_[]<>&#|~!").find(c) != std::u32string_view::npos) out += '\\';
    append_utf8(out, c);
  }
  return out;
}

std::string label(const SiteLink& link) {
  const std::u32string text = trimmed_display_characters(link.text);
  return text.empty() ? std::string("(blank)") : inline_text(text);
}

std::string link_text(const SiteLink& link) {
  if (!link.leads_somewhere()) return label(link) + " (no entry)";
  return "[" + label(link) + "](#" + link.page + ")";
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

std::string list_of(const std::vector<SiteLink>& links) {
  std::string out;
  for (const SiteLink& link : links) out += "- " + link_text(link) + "\n";
  return out;
}

std::string heading(const char* level, const SitePage& page) {
  return std::string(level) + " <a id=\"" + page.name + "\"></a>" + inline_text(page_title(page)) + "\n\n";
}

std::string page_section(const SitePage& page) {
  if (page.kind == PageKind::short_list) return heading("##", page) + list_of(page.items) + "\n";
  std::vector<std::u32string> lines;
  for (const StoredText& line : page.lines) lines.push_back(display_characters(line));
  std::string out = heading("###", page) + fenced_block(lines) + "\n";
  if (page.see_also.empty()) return out;
  out += "See also:";
  for (std::size_t k = 0; k < page.see_also.size(); ++k) out += (k == 0 ? " " : ", ") + link_text(page.see_also[k]);
  return out + "\n\n";
}

}  // namespace

Status run_export_markdown(const Examination& examination, const TextSink& sink, ExaminerOutput& output) {
  report_findings(examination, examination.index.findings, {}, output);
  if (examination.index.kind == GuideFileKind::unknown) return Status::failed;
  SiteWalk walk(examination);
  report_menu_cuts(examination, walk, output);
  std::string front = "# " + inline_text(trimmed_display_characters(walk.title())) + "\n\n";
  if (!walk.credits().empty()) {
    std::vector<std::u32string> credits;
    for (const StoredText& line : walk.credits()) credits.push_back(display_characters(line));
    front += fenced_block(credits) + "\n";
  }
  for (const SiteMenu& menu : walk.menus())
    front += "## " + inline_text(trimmed_display_characters(menu.title)) + "\n\n" + list_of(menu.items) + "\n";
  bool written = sink(front);
  written = written && walk.for_each_page([&](const SitePage& page) { return sink(page_section(page)); });
  return written && !examination.index.has_errors() ? Status::ok : Status::failed;
}

}  // namespace dbk
