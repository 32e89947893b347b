// Reading whole files with the standard library's streams; writing new
// files in an output folder, created exclusively.
#include "file_reading.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace dbk {

std::optional<std::vector<Byte>> read_whole_file(const std::string& path, std::string& reason) {
  // A pipe or a device could give bytes without end.
  std::error_code status;
  // The overloads with an error code do not throw. A path that cannot be examined gives false here
  // and in the next test, and is left to the open to report.
  if (std::filesystem::is_directory(path, status)) {
    reason = "is a directory";
    return std::nullopt;
  }
  // A missing path passes this test, so that it is reported as a failed open and not as a file of
  // the wrong type.
  if (std::filesystem::exists(path, status) && !std::filesystem::is_regular_file(path, status)) {
    reason = "not a regular file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  // The stream buffer iterators take every byte, blanks and line ends included. The extra
  // parentheses keep the line from being read as a function declaration.
  std::vector<Byte> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    reason = "read failed";
    return std::nullopt;
  }
  // An empty file gives an empty vector, which is still a result and not a failure.
  return bytes;
}

bool prepare_output_folder(const std::string& folder, bool force, std::string& reason) {
  std::error_code status;
  if (!std::filesystem::exists(folder, status)) {
    if (std::filesystem::create_directories(folder, status)) return true;
    reason = "cannot create the folder: " + status.message();
    return false;
  }
  // `force` does not help here: it only lifts the test for emptiness below.
  if (!std::filesystem::is_directory(folder, status)) {
    reason = "not a folder";
    return false;
  }
  if (!force && !std::filesystem::is_empty(folder, status)) {
    reason = "the folder is not empty (--force writes into it)";
    return false;
  }
  return true;
}

bool write_new_file(const std::string& folder, const std::string& name, const std::string& text, bool replace,
                    std::string& reason) {
  // This must come before the join: a name such as "/x" would replace the folder in the path
  // instead of being put behind it.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    reason = "not a plain file name";
    return false;
  }
  const std::filesystem::path path = std::filesystem::path(folder) / name;
  std::error_code status;
  // The link itself is examined, not what it points to, so a link whose target is gone still
  // counts as an entry in the way.
  const std::filesystem::file_status there = std::filesystem::symlink_status(path, status);
  if (std::filesystem::exists(there)) {
    // A directory is refused even with `replace`; only other entries are removed.
    if (!replace || std::filesystem::is_directory(there)) {
      reason = "exists already";
      return false;
    }
    // Removing a link takes away the link and leaves its target alone.
    if (!std::filesystem::remove(path, status)) {
      reason = "cannot remove the old file: " + status.message();
      return false;
    }
  }
  // "x": created here and now, or not at all.
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  // The open also fails when an entry of that name has appeared since the test above.
  if (file == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Buffered bytes may reach the disk only at the close, so its result counts as well. It runs
  // after a short write too, so that the handle is released either way.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    reason = "write failed";
    return false;
  }
  return true;
}

}  // namespace dbk
