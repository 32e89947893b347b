// dbkd's thin layer over the files it reads and writes: it never writes to
// a file it reads, and writes only into the folder it was given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bytes.h"

namespace dbk {

// The file's bytes, or nothing with the reason in `reason`.
std::optional<std::vector<Byte>> read_whole_file(const std::string& path, std::string& reason);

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
