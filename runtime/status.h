// The result of every operation that can fail. The routine that meets a
// failure reports it once; callers only pass it on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dbk {

enum class [[nodiscard]] Status : bool { failed = false, ok = true };

inline bool failed(Status status) { return status == Status::failed; }
inline bool succeeded(Status status) { return status == Status::ok; }

// Counters are 16-bit; they stop at the top instead of wrapping, so that
// 65,536 errors can never turn into an exit code of success.
inline void add_count(std::uint16_t& counter, std::size_t amount = 1) {
  const std::size_t rest = std::size_t{0xFFFF} - counter;
  counter = amount > rest ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(counter + amount);
}

}  // namespace dbk
