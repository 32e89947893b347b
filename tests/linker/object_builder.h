// Builds the bytes of guide object files for the linker's tests, so that a
// test can say what a file holds (short entries, long entries, see-also
// lists, file references) or break one field of it on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dbk::testing {

struct SeeAlsoSpec {
  std::string name;       // as stored in the see-also list
  int target_entry = -1;  // an internal name resolved to this long entry
  // An external name: its whole text as written in the source; it gets a
  // reference record that points at this see-also target.
  std::string external;
};

struct EntrySpec {
  int owner = -1;  // index of the short entry that owns it, -1 for none
  std::vector<std::string> lines;
  bool has_see_also = false;
  std::vector<SeeAlsoSpec> see_also;
};

struct ObjectSpec {
  std::vector<std::string> shorts;  // empty: a single-entry source
  std::vector<EntrySpec> entries;
  // File references: short entry index and object file name.
  std::vector<std::pair<int, std::string>> file_references;
};

// The plain (unscrambled) bytes of the object file, header included.
std::string plain_object(const ObjectSpec& plan);
// The bytes as they stand on disk: every byte exclusive-or 1Ah.
std::string scrambled(std::string bytes);

// Little-endian helpers for tests that patch or type bytes.
void put16(std::string& bytes, std::size_t at, std::uint16_t value);
void put32(std::string& bytes, std::size_t at, std::uint32_t value);
std::uint16_t get16(const std::string& bytes, std::size_t at);
std::uint32_t get32(const std::string& bytes, std::size_t at);

// One short-list source entry with one long entry: the 75-byte object file
// of a "!short: One" source whose entry is the line Hello.
ObjectSpec one_short_hello();

}  // namespace dbk::testing
