// The files a subcommand examines, read from the paths of its command
// line: each failure said on standard error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "examiner.h"
#include "file_reading.h"

namespace dbk {

// A file read and examined, or nothing when it cannot be read.
std::optional<Examination> examined_file(const std::string& name);

// The databases of a folder's tree (search_folder), with the subfolders
// passed over said as warnings; nothing when the folder cannot be read.
std::optional<std::vector<FoundDatabase>> databases_in_folder(const std::string& folder);

// A folder given for one database: the one in its tree. A folder of
// several is refused, as a folder always was.
std::optional<Examination> examined_folder(const std::string& folder);

}  // namespace dbk
