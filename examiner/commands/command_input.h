// The files a subcommand examines, read from the paths of its command
// line: each failure said on standard error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "examiner.h"
#include "file_reading.h"

namespace dbk {

// A database found in a folder, told by its first bytes, open for reading.
struct FoundDatabase {
  std::string path;
  std::shared_ptr<FileBytes> bytes;
};

// What a search of a folder and its subfolders found.
struct FolderSearch {
  std::vector<FoundDatabase> databases;
  std::vector<std::string> unreadable;  // subfolders that could not be read, passed over
  std::vector<std::string> too_deep;    // subfolders below max_search_depth, not searched
};

// How many levels of subfolders a search goes down: far more than any
// collection of guides needs, and a bound on a tree made to have no end.
constexpr std::size_t max_search_depth = 32;

// The databases in `folder` and in its subfolders at any depth down to
// max_search_depth, in name order: a folder's entries in byte order of
// their names, a subfolder's databases at its place among them. Links to
// folders are not followed, so that no search runs in a circle. Paths are
// `folder` and the names below it, one '/' between each; nothing when
// `folder` itself cannot be read. Without `keep_open` each database is
// closed once told, its `bytes` empty, so that a tree of thousands holds
// no file open.
std::optional<FolderSearch> search_folder(const std::string& folder, bool keep_open = true);

// A file read and examined, or nothing when it cannot be read.
std::optional<Examination> examined_file(const std::string& name);

// The databases of a folder's tree (search_folder), with the subfolders
// passed over said as warnings; nothing when the folder cannot be read.
std::optional<std::vector<FoundDatabase>> databases_in_folder(const std::string& folder, bool keep_open = true);

}  // namespace dbk
