/*
 * Pins the byte layout of menu records and of a fresh database header. Menus are assembled in
 * order into one MenuArea, where each record's end becomes the next one's start, and record_bytes
 * cuts a single record out for comparison.
 */
#include <gtest/gtest.h>

#include "database_format.h"
#include "hex_bytes.h"
#include "tool_runner.h"

namespace dbk {
namespace {

using testing::from_hex;
using testing::hex_dump;
using testing::zeros;

// Takes a zero-based menu, while assemble_menu_record counts from 1. Asking for menu + 1 records
// makes the wanted one the last, so it runs from its start to the end.
std::string record_bytes(const MenuArea& menus, std::size_t menu) {
  const ConstBytes all = menu_records(menus, menu + 1);
  const std::size_t start = menus.menu_starts[menu];
  return std::string(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
}

TEST(MenuRecord, TitleMWithPromptsAAndBC) {
  MenuArea menus;
  const std::vector<std::string> texts = {"M", "A", "BC"};
  assemble_menu_record(menus, 1, texts);
  // Body length 28h is what follows the first 26 bytes: two 4-byte positions, three 8-byte slots
  // and 8 bytes of text. Offsets count from there too, so A is at 8 + 24 + 2 = 34, or 22h.
  const std::string expected = from_hex(
      "02 00 28 00 03 00 08 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
      "FF FF FF FF FF FF FF FF"
      "22 00 00 00 00 00 00 00  24 00 00 00 00 00 00 00  27 00 00 00 00 00 00 00"
      "4D 00 41 00 42 43 00 00");
  EXPECT_EQ(hex_dump(expected), hex_dump(record_bytes(menus, 0)));
  EXPECT_EQ(66, menus.menu_starts[1]);
}

TEST(MenuRecord, EightPromptsOf41UnderATitleOf41Take509Bytes) {
  MenuArea menus;
  std::vector<std::string> texts(9, std::string(41, 'p'));
  texts[0] = std::string(45, 't');  // cut to 41
  assemble_menu_record(menus, 1, texts);
  const std::string record = record_bytes(menus, 0);
  ASSERT_EQ(509u, record.size());
  EXPECT_EQ(from_hex("02 00 E3 01 09 00 20 00"), record.substr(0, 8));  // body 483
  // Slot k holds the offset of prompt k; the last one that of the closing zero.
  const std::size_t slots = 26 + 32;
  for (std::size_t k = 0; k <= 8; ++k) {
    SCOPED_TRACE(k);
    const std::size_t offset = static_cast<unsigned char>(record[slots + 8 * k]) |
                               (static_cast<unsigned char>(record[slots + 8 * k + 1]) << 8);
    // Positions take 32 bytes, slots 72 and each text 42 with its zero; k = 0 skips the title to
    // give 146, and k = 8 gives 482, the last body byte.
    EXPECT_EQ(32 + 72 + 42 * (k + 1), offset);
  }
  EXPECT_EQ(std::string(41, 't') + '\0', record.substr(26 + 104, 42));
  EXPECT_EQ('\0', record.back());
}

TEST(MenuRecord, RecordsFollowOneAnotherAndNineFitTheArea) {
  MenuArea menus;
  for (std::size_t m = 1; m <= 9; ++m) {
    std::vector<std::string> texts(9, std::string(41, static_cast<char>('a' + m)));
    assemble_menu_record(menus, m, texts);
    EXPECT_EQ(509 * m, menus.menu_starts[m]);
    EXPECT_EQ(8u, menu_item_count(menus, m - 1));
  }
  set_menu_item_position(menus, 8, 7, 0x01020304);
  // Item 7 has its 4-byte position at 7 * 4 = 28 in the body, low byte first.
  EXPECT_EQ(from_hex("04 03 02 01"), record_bytes(menus, 8).substr(26 + 28, 4));
  // An item past the menu's items changes nothing.
  const std::string before = record_bytes(menus, 8);
  set_menu_item_position(menus, 8, 8, 0);
  EXPECT_EQ(before, record_bytes(menus, 8));
}

TEST(DatabaseHeader, FixedBytesAndEmptyFields) {
  const DatabaseHeader header = make_database_header();
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  EXPECT_EQ(from_hex("4E 47 00 01 00 00 00 00") + zeros(370), bytes);
}

}  // namespace
}  // namespace dbk
