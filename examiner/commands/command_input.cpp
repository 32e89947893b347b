// Reading the files of a subcommand, and the databases of a folder.
#include "command_input.h"

#include <iostream>

namespace dbk {

std::optional<Examination> examined_file(const std::string& name) {
  std::string reason;
  std::shared_ptr<FileBytes> bytes = FileBytes::open(name, reason);
  if (!bytes) {
    std::cerr << name << ": error: cannot read: " << reason << "\n";
    return std::nullopt;
  }
  return examine(name, std::move(bytes));
}

std::optional<std::vector<FoundDatabase>> databases_in_folder(const std::string& folder) {
  std::optional<FolderSearch> found = search_folder(folder);
  if (!found) {
    std::cerr << folder << ": error: cannot read the folder\n";
    return std::nullopt;
  }
  for (const std::string& path : found->unreadable) std::cerr << path << ": warning: cannot read the folder\n";
  for (const std::string& path : found->too_deep)
    std::cerr << path << ": warning: not searched: more than " << max_search_depth << " folders deep\n";
  return std::move(found->databases);
}

std::optional<Examination> examined_folder(const std::string& folder) {
  std::optional<std::vector<FoundDatabase>> found = databases_in_folder(folder);
  if (!found) return std::nullopt;
  if (found->empty()) {
    std::cerr << folder << ": error: no database in the folder\n";
    return std::nullopt;
  }
  if (found->size() > 1) {
    std::cerr << folder << ": error: cannot read: is a directory\n";
    return std::nullopt;
  }
  return examine(found->front().path, std::move(found->front().bytes));
}

}  // namespace dbk
