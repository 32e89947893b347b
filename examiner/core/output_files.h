// The files a subcommand writes into a folder: a site's pages, the
// sources of a decompile. Each is given whole, by a plain name, which is
// checked here, once, whatever the folder; the folders on disk
// (export_files.h) write each under a temporary name beside its real one
// and rename it once complete. Tests write into memory instead
// (tests/support/memory_output_files.h).
#pragma once

#include <string>
#include <string_view>

#include "status.h"

namespace dbk {

// A name of a file in its folder: not empty, without a '/', neither "."
// nor "..".
bool is_plain_file_name(std::string_view name);

// Plain names joined by single '/': a file in a subfolder.
bool is_plain_path(std::string_view path);

class OutputFiles {
 public:
  OutputFiles() = default;
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  virtual ~OutputFiles() = default;

  // The file written whole; failed, with the reason, when it is not (a
  // name that is not plain: "not a plain file name"; a folder that takes
  // subfolders takes a plain path).
  Status write(const std::string& name, std::string_view text, std::string& reason);
  // Everything written takes its place, and the folder is done with.
  virtual Status commit(std::string& reason) = 0;

 private:
  // Whether names may lead through subfolders (a library's guides).
  virtual bool takes_subfolders() const { return false; }
  // `name` is plain (or a plain path, where subfolders are taken).
  virtual Status write_file(const std::string& name, std::string_view text, std::string& reason) = 0;
};

}  // namespace dbk
