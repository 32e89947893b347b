// Files of the exports: written under a temporary name, then renamed.
#include "export_files.h"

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

}  // namespace dbk
