// Little-endian fields and records read from and written to byte spans.
// Records are plain structs of ul16/ul32 so they need no alignment and do
// not depend on the host's byte order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace dbk {

using Byte = std::uint8_t;
using Bytes = std::span<Byte>;
using ConstBytes = std::span<const Byte>;

constexpr std::uint32_t no_position = 0xFFFFFFFFu;

// Bytes seen as text, and text seen as bytes: the same storage, no copy.
inline std::string_view as_text(ConstBytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline ConstBytes as_bytes(std::string_view text) {
  return {reinterpret_cast<const Byte*>(text.data()), text.size()};
}

struct ul16 {
  std::array<Byte, 2> raw{};
  ul16() = default;
  ul16(std::uint16_t value) { *this = value; }  // NOLINT: implicit by design
  ul16& operator=(std::uint16_t value) {
    raw[0] = static_cast<Byte>(value & 0xFF);
    raw[1] = static_cast<Byte>(value >> 8);
    return *this;
  }
  operator std::uint16_t() const {  // NOLINT: implicit by design
    return static_cast<std::uint16_t>(raw[0] | (raw[1] << 8));
  }
};

struct ul32 {
  std::array<Byte, 4> raw{};
  ul32() = default;
  ul32(std::uint32_t value) { *this = value; }  // NOLINT: implicit by design
  ul32& operator=(std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) raw[i] = static_cast<Byte>((value >> (8 * i)) & 0xFF);
    return *this;
  }
  operator std::uint32_t() const {  // NOLINT: implicit by design
    return std::uint32_t{raw[0]} | (std::uint32_t{raw[1]} << 8) | (std::uint32_t{raw[2]} << 16) |
           (std::uint32_t{raw[3]} << 24);
  }
};

static_assert(sizeof(ul16) == 2 && sizeof(ul32) == 4);

// Reads a record at an offset of a span; nothing when it does not fit.
template <typename Record>
std::optional<Record> read_record(ConstBytes bytes, std::size_t offset) {
  static_assert(std::is_trivially_copyable_v<Record>);
  if (offset > bytes.size() || bytes.size() - offset < sizeof(Record)) return std::nullopt;
  Record record;
  std::memcpy(&record, bytes.data() + offset, sizeof(Record));
  return record;
}

// Writes a record at an offset of a span; false when it does not fit.
template <typename Record>
bool write_record(Bytes bytes, std::size_t offset, const Record& record) {
  static_assert(std::is_trivially_copyable_v<Record>);
  if (offset > bytes.size() || bytes.size() - offset < sizeof(Record)) return false;
  std::memcpy(bytes.data() + offset, &record, sizeof(Record));
  return true;
}

// Appends a record to the bytes being built.
template <typename Record>
void append_record(std::vector<Byte>& out, const Record& record) {
  static_assert(std::is_trivially_copyable_v<Record>);
  const std::size_t at = out.size();
  out.resize(at + sizeof(Record));
  std::memcpy(out.data() + at, &record, sizeof(Record));
}

inline std::uint16_t load_u16(ConstBytes bytes, std::size_t offset) {
  return read_record<ul16>(bytes, offset).value_or(ul16{});
}
inline std::uint32_t load_u32(ConstBytes bytes, std::size_t offset) {
  return read_record<ul32>(bytes, offset).value_or(ul32{});
}

}  // namespace dbk
