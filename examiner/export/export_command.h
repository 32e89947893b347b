// dbkd html, markdown and text on the command line: where each export's
// bytes go. A site, and Markdown split, go into a folder that is new,
// empty or --force'd; Markdown whole into a file or standard output; text to standard output. Each
// file written takes its real name only once it is complete; what reads
// of a damaged file is exported, the rest reported.
#pragma once

#include <string>

#include "exports.h"

namespace dbk {

// The export of an examined file to `target` (a folder for html and split
// markdown, a file for markdown, or empty for standard output), with its messages said on
// standard error and its closing note on standard output.
ExportResult export_to(ExportKind kind, const Examination& examination, const std::string& target, bool force);

}  // namespace dbk
