// Reading a whole file with the standard library's streams.
#include "file_reading.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace dbk {

std::optional<std::vector<Byte>> read_whole_file(const std::string& path, std::string& reason) {
  // A pipe or a device could give bytes without end.
  std::error_code status;
  if (std::filesystem::is_directory(path, status)) {
    reason = "is a directory";
    return std::nullopt;
  }
  if (std::filesystem::exists(path, status) && !std::filesystem::is_regular_file(path, status)) {
    reason = "not a regular file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  std::vector<Byte> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    reason = "read failed";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace dbk
