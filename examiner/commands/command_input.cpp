// Reading the files of a subcommand, and the databases of a folder's
// tree.
#include "command_input.h"

#include <iostream>

#include "platform.h"
#include "view_model.h"  // is_shelf_database

namespace dbk {

namespace {

// A name in a folder, with one '/' between them.
std::string path_in(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

void search_entries(const std::string& folder, const std::vector<FolderEntry>& entries, std::size_t depth,
                    bool keep_open, FolderSearch& found) {
  for (const FolderEntry& entry : entries) {
    const std::string path = path_in(folder, entry.name);
    if (!entry.folder) {
      std::string reason;
      std::shared_ptr<FileBytes> bytes = FileBytes::open(path, reason);
      if (bytes && is_shelf_database(*bytes)) found.databases.push_back({path, keep_open ? std::move(bytes) : nullptr});
    } else if (depth == max_search_depth) {
      found.too_deep.push_back(path);
    } else if (const std::optional<std::vector<FolderEntry>> inner = folder_entries(path)) {
      search_entries(path, *inner, depth + 1, keep_open, found);
    } else {
      found.unreadable.push_back(path);
    }
  }
}

}  // namespace

std::optional<FolderSearch> search_folder(const std::string& folder, bool keep_open) {
  // "out/" and "out" give the same paths; "/" stays itself.
  std::string top = folder;
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  const std::optional<std::vector<FolderEntry>> entries = folder_entries(top);
  if (!entries) return std::nullopt;
  FolderSearch found;
  search_entries(top, *entries, 0, keep_open, found);
  return found;
}

std::optional<Examination> examined_file(const std::string& name) {
  std::string reason;
  std::shared_ptr<FileBytes> bytes = FileBytes::open(name, reason);
  if (!bytes) {
    std::cerr << name << ": error: cannot read: " << reason << "\n";
    return std::nullopt;
  }
  return examine(name, std::move(bytes));
}

std::optional<std::vector<FoundDatabase>> databases_in_folder(const std::string& folder, bool keep_open) {
  std::optional<FolderSearch> found = search_folder(folder, keep_open);
  if (!found) {
    std::cerr << folder << ": error: cannot read the folder\n";
    return std::nullopt;
  }
  for (const std::string& path : found->unreadable) std::cerr << path << ": warning: cannot read the folder\n";
  for (const std::string& path : found->too_deep)
    std::cerr << path << ": warning: not searched: more than " << max_search_depth << " folders deep\n";
  return std::move(found->databases);
}

}  // namespace dbk
