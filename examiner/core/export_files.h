// How dbkd writes its files (the exports and decompile -o): each one under
// a staging name beside its real one, given the real name only once it is
// complete, so that a reader or a web server never sees half a page, an
// old file stays whole until its replacement is, and a run that fails or
// is ended by a signal leaves nothing cut and no staging behind.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "output_files.h"
#include "platform.h"

namespace dbk {

// A file being written. A name that is not plain is refused; so is an
// entry of that name already there unless `replace`,
// and a folder always. The staging is made afresh, never opened through
// what is there, and what stands at the name is replaced, not followed.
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
  bool write_gathered(std::string& reason);

  Staging staging_;
  std::string real_;
  std::string gathered_;  // appended text not yet written, written in large pieces
};

// A whole file written so.
bool write_complete_file(const std::string& folder, const std::string& name, std::string_view text, bool replace,
                         std::string& reason);

// A whole file written into a folder that stays: made without a name and
// given its name once complete where nothing stands at it, else written
// as write_complete_file writes it. `name` is plain.
bool write_into_folder(const std::string& folder, const std::string& name, std::string_view text, bool replace,
                       std::string& reason);

// The folder of an exported site. A new folder gets the whole site at
// once: it is written into a staging folder beside it, which takes the
// name once every file is complete. An old site (with `force`) is
// replaced the same way: the complete new folder and the old one change
// places in one step, and the old one is then removed. An empty folder,
// and one that cannot change places (a mount point, a link to a folder),
// stays as it is, with its permissions and owner, and gets the files one
// by one, each under its real name once complete, the entry page last: a
// reader who finds it finds every page it leads to.
class SiteFolder final : public OutputFiles {
 public:
  explicit SiteFolder(std::string entry_page = "index.html") : entry_page_(std::move(entry_page)) {}
  ~SiteFolder() override;  // a site not committed is removed

  // False, with the reason, for a folder that cannot take the site: not a
  // folder, or one that holds anything unless `force`.
  bool open(const std::string& folder, bool force, std::string& reason);
  Status commit(std::string& reason) override;
  // The file whose write made commit fail, empty when it was the folder.
  const std::string& failed_file() const { return failed_file_; }

 private:
  // `name` is a file's name, or one in a subfolder ("guide/page.html"),
  // whose folders are made as needed. Files other than the folder's own
  // entry page may be written from several threads at once.
  Status write_file(const std::string& name, std::string_view text, std::string& reason) override;
  bool takes_subfolders() const override { return true; }
  bool make_folders(const std::string& path, std::string& reason) const;
  bool write_staged(const std::string& name, std::string_view text, std::string& reason);
  bool move_in(std::string& reason);

  const std::string entry_page_;
  std::string real_;
  Staging staging_;        // no handle when the files go into the folder itself
  bool replaces_ = false;  // the folder holds an old site, which the staging changes places with
  std::string index_page_;  // written into the folder itself: the entry page, held to be written last
  std::string failed_file_;
};

// The folder of a decompile's sources and link file, which stays: each
// file written as write_into_folder writes it, one that stands there
// replaced only with `force`.
class SourceFolder final : public OutputFiles {
 public:
  // Makes the folder ready (prepare_output_folder).
  bool open(const std::string& folder, bool force, std::string& reason);
  Status commit(std::string&) override { return Status::ok; }

 private:
  Status write_file(const std::string& name, std::string_view text, std::string& reason) override;

  std::string folder_;
  bool force_ = false;
};

}  // namespace dbk
