// view on the command line: the shelf of databases its paths give, shown
// on the terminal.
#include <iostream>

#include "command_input.h"
#include "command_line.h"
#include "platform.h"
#include "view_save_file.h"
#include "view_terminal.h"

namespace dbk {

namespace {

// Every database a path gives: a file as it is, a folder's files and its
// subfolders' that are databases by their first bytes. False when a named
// file cannot be read or no database is found (said on standard error).
bool gather_shelf(const std::vector<std::string>& paths, std::vector<ShelfGuide>& shelf, bool& folder_given) {
  bool usable = true;
  for (const std::string& path : paths) {
    std::string reason;
    if (is_folder(path)) {
      folder_given = true;
      std::optional<std::vector<FoundDatabase>> found = databases_in_folder(path);
      if (!found) {
        usable = false;
        continue;
      }
      for (FoundDatabase& database : *found) shelf.push_back({database.path, std::move(database.bytes)});
      if (found->empty()) std::cerr << path << ": warning: no database in the folder\n";
      continue;
    }
    std::shared_ptr<FileBytes> bytes = FileBytes::open(path, reason);
    if (!bytes) {
      std::cerr << path << ": error: cannot read: " << reason << "\n";
      usable = false;
    } else if (!is_shelf_database(*bytes)) {
      std::cerr << path << ": error: not a database: it does not begin as one\n";
      usable = false;
    } else {
      shelf.push_back({path, std::move(bytes)});
    }
  }
  if (usable && shelf.empty()) {
    std::cerr << "dbkd view: error: no database to show\n";
    usable = false;
  }
  return usable;
}

}  // namespace

int run_view_command(const CommandLine& line) {
  if (!handle_is_terminal(stdout_handle)) {
    std::cerr << "dbkd view: error: standard output is not a terminal; dbkd text writes a guide for a pipe\n";
    return exit_usage;
  }
  std::vector<ShelfGuide> shelf;
  bool folder_given = false;
  if (!gather_shelf(line.files, shelf, folder_given)) return exit_usage;
  ViewModel model(std::move(shelf), folder_given, save_view_text);
  std::string reason;
  if (!run_view_terminal(model, reason)) {
    std::cerr << "dbkd view: error: " << reason << "\n";
    return exit_usage;
  }
  return exit_clean;
}

}  // namespace dbk
