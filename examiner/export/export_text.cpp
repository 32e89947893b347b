// dbkd text: every entry as UTF-8 text, each headed by a line that names
// its offset and title, for grep: "grep -n" leads to the line, and the
// heading above it to the entry.
#include <string>

#include "export_site.h"
#include "export_writers.h"

namespace dbk {

namespace {

std::string heading(std::uint32_t offset, std::u32string_view title) {
  return "=== @" + std::to_string(offset) + ": " + utf8_text(title) + "\n";
}

std::string page_text(const SitePage& page) {
  std::string out = heading(page.offset, page_title(page));
  for (const SiteLink& item : page.items)
    out += utf8_text(display_characters(item.text)) + (item.leads_somewhere() ? "\n" : " (no entry)\n");
  for (const StoredText& line : page.lines) out += utf8_text(display_characters(line)) + "\n";
  if (!page.see_also.empty()) {
    out += "See also:";
    for (std::size_t k = 0; k < page.see_also.size(); ++k) {
      const SiteLink& name = page.see_also[k];
      out += (k == 0 ? " " : ", ") + utf8_text(trimmed_display_characters(name.text));
      if (!name.leads_somewhere()) out += " (no entry)";
    }
    out += "\n";
  }
  return out + "\n";
}

}  // namespace

bool write_text(SiteWalk& walk, ExportTarget& target) {
  std::string front = heading(0, trimmed_display_characters(walk.title()));
  for (const StoredText& line : walk.credits()) front += utf8_text(display_characters(line)) + "\n";
  return target.write({}, front + "\n") &&
         walk.for_each_page([&](const SitePage& page) { return target.write({}, page_text(page)); });
}

}  // namespace dbk
