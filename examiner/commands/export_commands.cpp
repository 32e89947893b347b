// html, markdown and text on the command line: the file examined and
// exported to its target (export/export_command.h); html of several
// databases (files, or the databases of folders' trees) as a library
// (export/export_library.h), and of a folder whose tree holds one as its
// site.
#include <iostream>

#include "command_input.h"
#include "command_line.h"
#include "export_command.h"
#include "export_library.h"
#include "platform.h"

namespace dbk {

namespace {

int exit_code(ExportResult result) {
  switch (result) {
    case ExportResult::clean: return exit_clean;
    case ExportResult::problems: return exit_problems;
    case ExportResult::not_written: return exit_usage;
  }
  return exit_usage;
}

int run_export_command(ExportKind kind, const std::string& file, const CommandLine& line) {
  const std::optional<Examination> opened = examined_file(file);
  if (!opened) return exit_usage;
  return exit_code(export_to(kind, *opened, line.output, line.force));
}

int run_export_command(ExportKind kind, const CommandLine& line) { return run_export_command(kind, line.file, line); }

}  // namespace

int run_html_command(const CommandLine& line) {
  std::vector<LibraryFile> files;
  for (const std::string& path : line.files) {
    if (!is_folder(path)) {
      files.push_back({path, path});
      continue;
    }
    // Each file is opened again when its turn comes, so that few are open
    // at once.
    std::optional<std::vector<FoundDatabase>> found = databases_in_folder(path, false);
    if (!found) return exit_usage;
    if (found->empty()) {
      std::cerr << path << ": error: no database in the folder\n";
      return exit_usage;
    }
    // The names below the folder given.
    std::string root = path;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    const std::size_t top = root == "/" ? 1 : root.size() + 1;
    for (const FoundDatabase& database : *found) files.push_back({database.path, database.path.substr(top)});
  }
  if (files.size() == 1) return run_export_command(ExportKind::html, files.front().path, line);
  return exit_code(export_library(files, line.output, line.force));
}

int run_markdown_command(const CommandLine& line) {
  if (line.split && line.output.empty()) {
    std::cerr << line.file << ": error: --split writes files into a folder: give -o DIR\n";
    return exit_usage;
  }
  return run_export_command(line.split ? ExportKind::markdown_files : ExportKind::markdown, line);
}

int run_text_command(const CommandLine& line) { return run_export_command(ExportKind::text, line); }

}  // namespace dbk
