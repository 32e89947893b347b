// The database file (.ng): its header and menu records, byte for byte. The
// entry records behind the menus are the BlockHeaders and bodies of the
// linked object files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "bytes.h"

namespace dbk {

struct DatabaseHeader {
  std::array<Byte, 2> signature;       // 'N' 'G'; byte 0 is 'X' until the file is complete
  std::array<Byte, 2> fixed_version;   // 00h 01h
  std::array<Byte, 2> fixed_reserved;  // 00h 00h
  ul16 menu_count;
  std::array<Byte, 40> title;
  std::array<std::array<Byte, 66>, 5> credits;
};
static_assert(sizeof(DatabaseHeader) == 378);

constexpr std::uint32_t database_header_size = sizeof(DatabaseHeader);
constexpr std::size_t database_title_at = offsetof(DatabaseHeader, title);
constexpr std::size_t database_credits_at = offsetof(DatabaseHeader, credits);
constexpr std::size_t credit_line_size = sizeof(DatabaseHeader::credits[0]);
static_assert(database_title_at == 8 && database_credits_at == 48 && credit_line_size == 66);
constexpr Byte database_incomplete_marker = 'X';
constexpr Byte database_complete_marker = 'N';

// Databases come in two families of one layout, told apart by their first
// two bytes: 'NG' (or 'XG' while incomplete), which dbkl writes, and 'EH',
// which other writers leave.
enum class DatabaseFamily : std::uint8_t { ng, eh };
// The family whose magic the two bytes are, if any.
std::optional<DatabaseFamily> database_family(Byte first, Byte second);
// Whether the bytes, fewer than two, begin a database's magic.
bool begins_database_magic(std::span<const Byte> start);
// "NG" or "EH".
const char* family_name(DatabaseFamily family);
constexpr std::size_t max_title_length = 39;
constexpr std::size_t max_credit_length = 65;
constexpr std::size_t credit_line_count = 5;

// Where credit line `line` (from 0) lies in the header.
constexpr std::size_t database_credit_at(std::size_t line) { return database_credits_at + credit_line_size * line; }

// The fixed first bytes, no menus, title and credits empty.
DatabaseHeader make_database_header();

struct MenuRecordHeader {
  ul16 type;  // 2
  ul16 body_size;
  ul16 text_count;           // the title and the prompts
  ul16 position_table_size;  // 4 bytes per item
  std::array<Byte, 18> reserved;
};
static_assert(sizeof(MenuRecordHeader) == 26);

constexpr std::uint16_t menu_record_type = 2;

// One slot per prompt and one for the closing zero of the body.
struct TextSlot {
  ul16 text_offset;  // from the start of the body
  std::array<Byte, 6> reserved;
};
static_assert(sizeof(TextSlot) == 8);

// A menu record's body: the position of each item, the slots behind
// them, then the texts, the title first.
constexpr std::size_t menu_positions_size(std::size_t items) { return sizeof(ul32) * items; }
constexpr std::size_t menu_texts_at(std::size_t items) {
  return menu_positions_size(items) + sizeof(TextSlot) * (items + 1);
}

constexpr std::size_t max_menus = 9;
constexpr std::size_t max_menu_items = 8;
constexpr std::size_t max_menu_text_length = 41;
constexpr std::size_t menu_area_size = 5120;

// The menu records one after another; menu_starts[k] is where the record
// of menu k + 1 begins, the entry behind the last menu where it ends.
struct MenuArea {
  std::array<Byte, menu_area_size> menu_area{};
  std::array<std::uint16_t, max_menus + 1> menu_starts{};
};

// Builds the record of menu `menu_number` (from 1) behind the ones before
// it. `texts` holds the title and then one prompt per item; each is cut to
// 41 characters so that the record never exceeds 509 bytes.
void assemble_menu_record(MenuArea& menus, std::size_t menu_number,
                          std::span<const std::string> texts);

// Number of items of menu `menu_index` (from 0); 0 for a menu not assembled.
std::size_t menu_item_count(const MenuArea& menus, std::size_t menu_index);

void set_menu_item_position(MenuArea& menus, std::size_t menu_index, std::size_t item_index,
                            std::uint32_t position);

// The records of the first `menu_count` menus, as they are written.
std::span<const Byte> menu_records(const MenuArea& menus, std::size_t menu_count);

}  // namespace dbk
