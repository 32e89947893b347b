// Reading files through a moving window with the standard library's
// streams; finding the databases in a folder's tree; writing new files in
// an output folder, created exclusively.
#include "file_reading.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform.h"
#include "view_model.h"  // looks_like_database

namespace dbk {

// The checks use the error_code forms, which do not throw. A missing path passes both of them and
// fails at the opening, where errno gives the reason.
std::shared_ptr<FileBytes> FileBytes::open(const std::string& path, std::string& reason) {
  // A pipe or a device could give bytes without end.
  std::error_code status;
  if (std::filesystem::is_directory(path, status)) {
    reason = "is a directory";
    return nullptr;
  }
  if (std::filesystem::exists(path, status) && !std::filesystem::is_regular_file(path, status)) {
    reason = "not a regular file";
    return nullptr;
  }
  auto file = std::make_shared<FileBytes>();
  file->in_.open(path, std::ios::binary);
  if (!file->in_) {
    reason = std::strerror(errno);
    return nullptr;
  }
  file->in_.seekg(0, std::ios::end);
  const std::streamoff end = file->in_.tellg();
  if (!file->in_ || end < 0) {
    reason = "cannot tell its size";
    return nullptr;
  }
  // Taken once: read() cuts every request to this size, so bytes added to the file later are not
  // seen.
  file->size_ = static_cast<std::size_t>(end);
  return file;
}

std::size_t FileBytes::read_from_file(std::size_t offset, Bytes out) const {
  // A read that met the end of the file leaves the stream in a failed state, in which seekg would
  // do nothing.
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(offset));
  in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<std::size_t>(std::max<std::streamsize>(in_.gcount(), 0));
}

// Gives the number of bytes copied, which can be less than asked, and 0 at or past the end.
// Although const, it moves the stream and the window, so two threads must not read through one
// object at the same time.
std::size_t FileBytes::read(std::size_t offset, Bytes out) const {
  if (offset >= size_) return 0;
  // The test above keeps this subtraction from wrapping. With 100 bytes in the file, 32 asked at
  // offset 90 become 10.
  out = out.first(std::min(out.size(), size_ - offset));
  // A large piece goes straight to its place; small ones come from the
  // window, which moves to them.
  if (out.size() > window_size / 16) return read_from_file(offset, out);
  // The request must lie wholly inside the window. With a full window at 0, 16 bytes at 65530
  // would end at 65546, past 65536, so the window is read anew from 65530.
  if (offset < window_start_ || offset + out.size() > window_start_ + window_.size()) {
    window_.resize(std::min(window_size, size_ - offset));
    // Cut to what really arrived, so that window_.size() counts only bytes read from the file; the
    // copy below relies on that after a short read.
    window_.resize(read_from_file(offset, window_));
    window_start_ = offset;
  }
  const std::size_t inside = offset - window_start_;
  const std::size_t count = std::min(out.size(), window_.size() - inside);
  std::copy_n(window_.begin() + static_cast<std::ptrdiff_t>(inside), count, out.begin());
  return count;
}

namespace {

// A name in a folder, with one '/' between them.
std::string path_in(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

void search_entries(const std::string& folder, const std::vector<FolderEntry>& entries, std::size_t depth,
                    FolderSearch& found) {
  for (const FolderEntry& entry : entries) {
    const std::string path = path_in(folder, entry.name);
    if (!entry.folder) {
      std::string reason;
      std::shared_ptr<FileBytes> bytes = FileBytes::open(path, reason);
      if (bytes && looks_like_database(*bytes)) found.databases.push_back({path, std::move(bytes)});
    } else if (depth == max_search_depth) {
      found.too_deep.push_back(path);
    } else if (const std::optional<std::vector<FolderEntry>> inner = folder_entries(path)) {
      search_entries(path, *inner, depth + 1, found);
    } else {
      found.unreadable.push_back(path);
    }
  }
}

}  // namespace

std::optional<FolderSearch> search_folder(const std::string& folder) {
  // "out/" and "out" give the same paths; "/" stays itself.
  std::string top = folder;
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  const std::optional<std::vector<FolderEntry>> entries = folder_entries(top);
  if (!entries) return std::nullopt;
  FolderSearch found;
  search_entries(top, *entries, 0, found);
  return found;
}

bool prepare_output_folder(const std::string& folder, bool force, std::string& reason) {
  std::error_code status;
  if (!std::filesystem::exists(folder, status)) {
    if (std::filesystem::create_directories(folder, status)) return true;
    reason = "cannot create the folder: " + status.message();
    return false;
  }
  if (!std::filesystem::is_directory(folder, status)) {
    reason = "not a folder";
    return false;
  }
  // `force` only skips this test; nothing is deleted here, and write_new_file decides about each
  // name already there.
  if (!force && !std::filesystem::is_empty(folder, status)) {
    reason = "the folder is not empty (--force writes into it)";
    return false;
  }
  return true;
}

bool write_new_file(const std::string& folder, const std::string& name, const std::string& text, bool replace,
                    std::string& reason) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    reason = "not a plain file name";
    return false;
  }
  const std::filesystem::path path = std::filesystem::path(folder) / name;
  std::error_code status;
  // Looks at the entry itself and not through a link, so a link whose target is missing still
  // counts as there, and the removal below takes the link, not its target.
  const std::filesystem::file_status there = std::filesystem::symlink_status(path, status);
  if (std::filesystem::exists(there)) {
    // A folder is refused even with `replace`, because remove would delete an empty one.
    if (!replace || std::filesystem::is_directory(there)) {
      reason = "exists already";
      return false;
    }
    if (!std::filesystem::remove(path, status)) {
      reason = "cannot remove the old file: " + status.message();
      return false;
    }
  }
  // "x": created here and now, or not at all.
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (file == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Closing writes out what is still buffered, so a full disk may show only here. It comes before
  // the test so that the file is closed after a short write too.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    reason = "write failed";
    return false;
  }
  return true;
}

}  // namespace dbk
