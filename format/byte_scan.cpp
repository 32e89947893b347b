// The byte searches, as memchr, std::count and loops without a branch per
// byte, which the compiler vectorises for whatever machine it builds for.
#include "byte_scan.h"

#include <algorithm>
#include <cstring>

#include "text.h"

namespace dbk {

std::size_t find_byte(ConstBytes bytes, std::size_t from, std::size_t end, Byte wanted) {
  end = std::min(end, bytes.size());
  if (from >= end) return end;
  const void* found = std::memchr(bytes.data() + from, wanted, end - from);
  return found == nullptr ? end : static_cast<std::size_t>(static_cast<const Byte*>(found) - bytes.data());
}

std::size_t count_byte(ConstBytes bytes, Byte wanted) {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), wanted));
}

std::optional<std::size_t> find_last_byte(ConstBytes bytes, Byte wanted) {
  for (std::size_t at = bytes.size(); at > 0;)
    if (bytes[--at] == wanted) return at;
  return std::nullopt;
}

bool has_lone_line_feed(ConstBytes bytes, Byte byte_before) {
  if (bytes.empty()) return false;
  Byte found = flag(bytes[0] == line_feed) & flag(byte_before != carriage_return);
  for (std::size_t at = 1; at < bytes.size(); ++at)
    found |= flag(bytes[at] == line_feed) & flag(bytes[at - 1] != carriage_return);
  return found != 0;
}

LineSweep sweep_line(ConstBytes bytes, std::size_t from) {
  const std::size_t end = find_byte(bytes, from, bytes.size(), carriage_return);
  Byte found = 0;
  for (std::size_t at = from; at < end; ++at) found |= flag(bytes[at] == tab) | flag(bytes[at] == 0);
  for (std::size_t at = from; at + 2 < end; ++at)
    found |= flag(bytes[at] == ' ') & flag(bytes[at + 1] == ' ') & flag(bytes[at + 2] == ' ');
  return LineSweep{end, found != 0};
}

}  // namespace dbk
