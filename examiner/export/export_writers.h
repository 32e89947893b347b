// The three writers of the exports, each over the page walk: html
// (export_html.cpp), markdown (export_markdown.cpp) and text
// (export_text.cpp). Each hands its bytes to the target and gives false
// as soon as the target could not take them.
#pragma once

#include "export_site.h"
#include "exports.h"

namespace dbk {

using ExportWriter = bool (*)(SiteWalk& walk, ExportTarget& target);

// The site: its stylesheet, search script, index, pages and search index,
// each a file.
bool write_site(SiteWalk& walk, ExportTarget& target);
// One Markdown document: the title, credits and menus, then the pages.
bool write_markdown(SiteWalk& walk, ExportTarget& target);
// The same split: index.md with the title, credits and menus, and a file
// for each short list with the entries behind it, named by the list.
bool write_markdown_files(SiteWalk& walk, ExportTarget& target);
// Every page as text headed by its offset and title.
bool write_text(SiteWalk& walk, ExportTarget& target);

}  // namespace dbk
