// Pieces of interrupt-list text and of ilcv's output that the converter's
// tests, in memory and with the real programs, build and look for alike.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace dbk::testing {

// Lines ended by CR LF.
inline std::string lines(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += text + "\r\n";
  return out;
}

// A separator line of the default interrupt pattern: 8 fillers, then the
// text, filled up to 45 characters.
inline std::string separator(const std::string& text) {
  std::string line = "--------" + text;
  if (line.size() < 45) line.append(45 - line.size(), '-');
  return line;
}

// The guide sources ilcv wrote into a folder ("rb*.asc"), by name.
inline std::vector<std::string> guide_sources(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("rb") && name.ends_with(".asc")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace dbk::testing
