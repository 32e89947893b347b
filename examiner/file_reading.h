// dbkd's thin layer over the files it reads and writes: it never writes to
// a file it reads, and writes only into the folder it was given.
#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "database_reader.h"

namespace dbk {

// A file read through a window of fixed size that moves to where the
// reader asks: the memory it takes does not grow with the file.
class FileBytes final : public GuideBytes {
 public:
  // The file opened, or nothing with the reason in `reason`.
  static std::shared_ptr<FileBytes> open(const std::string& path, std::string& reason);

  std::size_t size() const override { return size_; }
  std::size_t read(std::size_t offset, Bytes out) const override;

 private:
  static constexpr std::size_t window_size = 64 * 1024;
  std::size_t read_from_file(std::size_t offset, Bytes out) const;

  mutable std::ifstream in_;
  std::size_t size_ = 0;
  mutable std::vector<Byte> window_;
  mutable std::size_t window_start_ = 0;
};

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
// `folder` itself cannot be read.
std::optional<FolderSearch> search_folder(const std::string& folder);

// Makes `folder` ready for the files of a decompile: created when it does
// not exist; one that holds anything is refused unless `force`.
bool prepare_output_folder(const std::string& folder, bool force, std::string& reason);

// Writes a new file `name` in `folder`. A name with a '/' or one of "." and
// ".." is refused; an entry of that name already there (a file, or a link
// that could lead outside the folder) is removed first only when
// `replace`, and the file is then created afresh, never opened through it.
bool write_new_file(const std::string& folder, const std::string& name, const std::string& text, bool replace,
                    std::string& reason);

}  // namespace dbk
