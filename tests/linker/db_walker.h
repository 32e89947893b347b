// An independent reader of guide databases (.ng) for tests: it shares no
// code with the linker. It parses the header, the menus and every entry
// record, then follows every menu item, short-record target, parent, chain
// link and see-also target and checks that each lands on a record of the
// right kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dbk::testing {

struct DatabaseSummary {
  bool complete = false;  // 'N' at offset 0 (else 'X')
  std::string title;
  std::size_t menus = 0;
  std::size_t menu_items = 0;
  std::size_t short_lists = 0;
  std::size_t long_entries = 0;
  std::size_t short_entries = 0;
  std::size_t see_also_targets = 0;    // see-also targets that lead somewhere
  std::size_t unresolved_targets = 0;  // short-record and see-also targets of FFFFFFFFh
  std::vector<std::uint32_t> record_positions;  // every entry record, in file order
};

// Nothing when the database is sound; otherwise what is wrong, and where.
// A database that still carries the incomplete marker 'X' is reported as
// such unless `allow_incomplete` is set.
std::optional<std::string> walk_database(std::span<const std::uint8_t> bytes,
                                         DatabaseSummary* summary = nullptr,
                                         bool allow_incomplete = false);

// The same on the bytes of a file as a std::string.
std::optional<std::string> walk_database_file(const std::string& bytes,
                                              DatabaseSummary* summary = nullptr,
                                              bool allow_incomplete = false);

}  // namespace dbk::testing
