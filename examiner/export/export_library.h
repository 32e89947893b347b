// dbkd html of a folder of databases or of several: one site, a library
// of guides (library_pages.h), each guide written as a site of its own
// into its subfolder, several at once.
#pragma once

#include <string>
#include <vector>

#include "exports.h"

namespace dbk {

// A file of the library: where it is, and its name as the library page
// shows it (below the folder searched, or as given).
struct LibraryFile {
  std::string path;
  std::string name;
};

// The library of the databases `files` into the folder `target`, new,
// empty or --force'd, staged and put in place as one site. A database
// that cannot be read is listed with its first error and left out
// (problems); the messages of each guide are said in the order of
// `files`, then the closing note.
ExportResult export_library(const std::vector<LibraryFile>& files, const std::string& target, bool force);

}  // namespace dbk
