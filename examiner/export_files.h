// How dbkd's exports write their files: each one under a temporary name
// beside its real one, given the real name only once it is complete, so
// that a reader or a web server never sees half a page and an old file
// stays whole until its replacement is.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace dbk {

// A file being written. A name with a '/' or one of "." and ".." is
// refused; so is an entry of that name already there unless `replace`. The
// temporary file is created afresh, never opened through what is there.
class CompleteFile {
 public:
  CompleteFile() = default;
  CompleteFile(const CompleteFile&) = delete;
  CompleteFile& operator=(const CompleteFile&) = delete;
  ~CompleteFile();  // an uncommitted file is removed

  bool create(const std::string& folder, const std::string& name, bool replace, std::string& reason);
  bool append(std::string_view text, std::string& reason);
  // The file closed and given its real name.
  bool commit(std::string& reason);

 private:
  void discard();

  std::FILE* file_ = nullptr;
  std::string temporary_, real_;
};

// A whole file written so.
bool write_complete_file(const std::string& folder, const std::string& name, std::string_view text, bool replace,
                         std::string& reason);

// The folder of an exported site. A new or empty folder gets the whole
// site at once: it is written into a hidden folder beside it, which takes
// the folder's name once every file is complete. A folder that holds
// files already (with `force`) gets them one by one, each complete before
// it takes its name.
class SiteFolder {
 public:
  SiteFolder() = default;
  SiteFolder(const SiteFolder&) = delete;
  SiteFolder& operator=(const SiteFolder&) = delete;
  ~SiteFolder();  // a site not committed is removed

  // False, with the reason, for a folder that cannot take the site: not a
  // folder, or one that holds anything unless `force`.
  bool open(const std::string& folder, bool force, std::string& reason);
  bool write(const std::string& name, std::string_view text, std::string& reason);
  bool commit(std::string& reason);

 private:
  std::string folder_, real_;
  std::string staging_;  // empty when written file by file
};

}  // namespace dbk
