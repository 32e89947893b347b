// Shared by the fuzz targets: inputs grown past the work areas, so that the
// window refills are reached from small inputs too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dbk::fuzzing {

// The first byte chooses how often the rest is repeated: 1, 32, 1024 or
// 32768 times, at most 200,000 bytes in all.
inline std::string grown_input(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  const std::size_t repeats = std::size_t{1} << (5 * (data[0] % 4));
  const std::string piece(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string out;
  for (std::size_t i = 0; i < repeats && out.size() < 200000 && !piece.empty(); ++i) out += piece;
  return out;
}

inline std::string scrambled(std::string text) {
  for (char& c : text) c = static_cast<char>(c ^ 0x1A);
  return text;
}

}  // namespace dbk::fuzzing
