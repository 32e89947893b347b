// Reading a whole file into memory for dbkd, which never writes to it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bytes.h"

namespace dbk {

// The file's bytes, or nothing with the reason in `reason`.
std::optional<std::vector<Byte>> read_whole_file(const std::string& path, std::string& reason);

}  // namespace dbk
