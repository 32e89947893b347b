// Every file under a test's temporary directory with its bytes, so that a
// test can say what a run changed and that it changed nothing else.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "tool_runner.h"

namespace dbk::testing {

// Regular files by their path relative to the directory, '/'-separated.
inline std::map<std::string, std::string> snapshot(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(entry.path(), dir.path()).generic_string();
    files[name] = dir.read(name);
  }
  return files;
}

}  // namespace dbk::testing
