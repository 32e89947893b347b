// Files of the exports: written under a temporary name, then renamed.
#include "export_files.h"

#include "file_reading.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace dbk {

namespace fs = std::filesystem;

CompleteFile::~CompleteFile() { discard(); }

void CompleteFile::discard() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

bool CompleteFile::create(const std::string& folder, const std::string& name, bool replace, std::string& reason) {
  discard();
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    reason = "not a plain file name";
    return false;
  }
  const fs::path base = folder.empty() ? fs::path(".") : fs::path(folder);
  std::error_code status;
  const fs::file_status there = fs::symlink_status(base / name, status);
  if (fs::exists(there) && (!replace || fs::is_directory(there))) {
    reason = fs::is_directory(there) ? "is a folder" : "exists already";
    return false;
  }
  // A temporary file left by a run that was killed goes first.
  const fs::path temporary = base / ("." + name + ".part");
  if (fs::is_directory(fs::symlink_status(temporary, status))) {
    reason = "a folder stands where its temporary file goes";
    return false;
  }
  fs::remove(temporary, status);
  // "x": created here and now, or not at all.
  file_ = std::fopen(temporary.c_str(), "wbx");
  if (file_ == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  temporary_ = temporary.string();
  real_ = (base / name).string();
  return true;
}

bool CompleteFile::append(std::string_view text, std::string& reason) {
  if (file_ != nullptr && std::fwrite(text.data(), 1, text.size(), file_) == text.size()) return true;
  reason = "write failed";
  discard();
  return false;
}

bool CompleteFile::commit(std::string& reason) {
  if (file_ == nullptr) {
    reason = "write failed";
    return false;
  }
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed) {
    reason = "write failed";
    discard();
    return false;
  }
  if (std::rename(temporary_.c_str(), real_.c_str()) != 0) {
    reason = std::strerror(errno);
    discard();
    return false;
  }
  temporary_.clear();
  return true;
}

bool write_complete_file(const std::string& folder, const std::string& name, std::string_view text, bool replace,
                         std::string& reason) {
  CompleteFile file;
  return file.create(folder, name, replace, reason) && file.append(text, reason) && file.commit(reason);
}

SiteFolder::~SiteFolder() {
  std::error_code ignored;
  if (!staging_.empty()) fs::remove_all(staging_, ignored);
}

bool SiteFolder::open(const std::string& folder, bool force, std::string& reason) {
  folder_ = folder;
  fs::path path = fs::path(folder).lexically_normal();
  if (path.filename().empty()) path = path.parent_path();
  real_ = path.string();
  std::error_code status;
  const bool fresh = !fs::exists(fs::symlink_status(path, status)) ||
                     (fs::is_directory(fs::symlink_status(path, status)) && fs::is_empty(path, status));
  const std::string name = path.filename().string();
  if (fresh && !name.empty() && name != "." && name != "..") {
    // A hidden folder of a name not yet taken, beside the real one.
    for (int attempt = 1; attempt <= 100; ++attempt) {
      const fs::path staging = path.parent_path() / ("." + name + "-" + std::to_string(attempt) + ".part");
      if (fs::create_directory(staging, status)) {
        staging_ = staging.string();
        return true;
      }
      if (status) break;
    }
  }
  // Where no folder can be made beside it, the files go in one by one.
  return prepare_output_folder(folder, force, reason);
}

bool SiteFolder::write(const std::string& name, std::string_view text, std::string& reason) {
  if (staging_.empty()) return write_complete_file(folder_, name, text, true, reason);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    reason = "not a plain file name";
    return false;
  }
  std::FILE* file = std::fopen((fs::path(staging_) / name).c_str(), "wbx");
  if (file == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  // The page is whole in memory: one write, no buffer (and no look at the
  // file to size one).
  std::setvbuf(file, nullptr, _IONBF, 0);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) {
    reason = "write failed";
    return false;
  }
  return true;
}

bool SiteFolder::commit(std::string& reason) {
  if (staging_.empty()) return true;
  // An empty folder of the name is replaced; one that filled meanwhile is
  // left alone.
  if (std::rename(staging_.c_str(), real_.c_str()) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  staging_.clear();
  return true;
}

}  // namespace dbk
