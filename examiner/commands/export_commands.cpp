// html, markdown and text on the command line: the file examined (for
// html, a folder's one database too) and exported to its target
// (export/export_command.h).
#include <iostream>

#include "command_input.h"
#include "command_line.h"
#include "export_command.h"
#include "platform.h"

namespace dbk {

namespace {

int run_export_command(ExportKind kind, const CommandLine& line) {
  const std::optional<Examination> opened =
      kind == ExportKind::html && is_folder(line.file) ? examined_folder(line.file) : examined_file(line.file);
  if (!opened) return exit_usage;
  switch (export_to(kind, *opened, line.output, line.force)) {
    case ExportResult::clean: return exit_clean;
    case ExportResult::problems: return exit_problems;
    case ExportResult::not_written: return exit_usage;
  }
  return exit_usage;
}

}  // namespace

int run_html_command(const CommandLine& line) { return run_export_command(ExportKind::html, line); }

int run_markdown_command(const CommandLine& line) {
  if (line.split && line.output.empty()) {
    std::cerr << line.file << ": error: --split writes files into a folder: give -o DIR\n";
    return exit_usage;
  }
  return run_export_command(line.split ? ExportKind::markdown_files : ExportKind::markdown, line);
}

int run_text_command(const CommandLine& line) { return run_export_command(ExportKind::text, line); }

}  // namespace dbk
