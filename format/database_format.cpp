// The database's header and menu records, built byte for byte.
#include "database_format.h"

#include <algorithm>

namespace dbk {

// Builds the fixed part of the database header and lays the menu records one behind another in a
// MenuArea. The shared state is menu_starts: assembling menu n begins at the start left by menu n
// - 1 and writes down where the next one begins, so the menus must be assembled in rising order
// from 1. Item positions start out as no_position and are filled in afterwards, in place.
DatabaseHeader make_database_header() {
  DatabaseHeader header{};
  header.signature = {'N', 'G'};
  header.fixed_version = {0x00, 0x01};
  header.fixed_reserved = {0x00, 0x00};
  header.menu_count = 0;
  return header;
}

std::optional<DatabaseFamily> database_family(Byte first, Byte second) {
  if ((first == database_complete_marker || first == database_incomplete_marker) && second == 'G')
    return DatabaseFamily::ng;
  if (first == 'E' && second == 'H') return DatabaseFamily::eh;
  return std::nullopt;
}

bool begins_database_magic(std::span<const Byte> start) {
  if (start.empty() || start.size() >= 2) return false;
  return start[0] == database_complete_marker || start[0] == database_incomplete_marker || start[0] == 'E';
}

const char* family_name(DatabaseFamily family) { return family == DatabaseFamily::eh ? "EH" : "NG"; }

namespace {

Bytes record_area(MenuArea& menus, std::size_t menu_index) {
  return Bytes(menus.menu_area).subspan(menus.menu_starts[menu_index]);
}

}  // namespace

void assemble_menu_record(MenuArea& menus, std::size_t menu_number,
                          std::span<const std::string> texts) {
  if (menu_number == 0 || menu_number > max_menus || texts.empty()) return;
  const std::size_t items = std::min(texts.size() - 1, max_menu_items);
  Bytes record = record_area(menus, menu_number - 1);
  const std::size_t body = sizeof(MenuRecordHeader);
  const std::size_t slots = body + menu_positions_size(items);
  const std::size_t text_start = body + menu_texts_at(items);

  MenuRecordHeader header{};
  header.type = menu_record_type;
  header.text_count = static_cast<std::uint16_t>(items + 1);
  header.position_table_size = static_cast<std::uint16_t>(menu_positions_size(items));
  std::fill(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(text_start), Byte{0});
  for (std::size_t item = 0; item < items; ++item)
    (void)write_record(record, body + sizeof(ul32) * item, ul32(no_position));

  // Each text's slot receives the offset behind its zero byte: slot k the
  // prompt of item k, the last slot the closing zero.
  std::size_t at = text_start;
  for (std::size_t k = 0; k <= items; ++k) {
    const std::string& text = texts[k];
    const std::size_t length = std::min(text.size(), max_menu_text_length);
    std::copy_n(text.begin(), length, record.begin() + static_cast<std::ptrdiff_t>(at));
    at += length;
    record[at++] = 0;
    TextSlot slot{};
    slot.text_offset = static_cast<std::uint16_t>(at - body);
    (void)write_record(record, slots + sizeof(TextSlot) * k, slot);
  }
  record[at++] = 0;

  header.body_size = static_cast<std::uint16_t>(at - body);
  (void)write_record(record, 0, header);
  menus.menu_starts[menu_number] = static_cast<std::uint16_t>(menus.menu_starts[menu_number - 1] + at);
}

std::size_t menu_item_count(const MenuArea& menus, std::size_t menu_index) {
  if (menu_index >= max_menus) return 0;
  const std::optional<MenuRecordHeader> header =
      read_record<MenuRecordHeader>(ConstBytes(menus.menu_area), menus.menu_starts[menu_index]);
  if (!header || header->type != menu_record_type) return 0;
  return header->position_table_size / sizeof(ul32);
}

void set_menu_item_position(MenuArea& menus, std::size_t menu_index, std::size_t item_index,
                            std::uint32_t position) {
  if (item_index >= menu_item_count(menus, menu_index)) return;
  (void)write_record(record_area(menus, menu_index), sizeof(MenuRecordHeader) + sizeof(ul32) * item_index,
                     ul32(position));
}

std::span<const Byte> menu_records(const MenuArea& menus, std::size_t menu_count) {
  // The table has one entry more than max_menus, so the cut index still reads the end of the last
  // menu.
  const std::size_t end = menus.menu_starts[std::min(menu_count, max_menus)];
  return ConstBytes(menus.menu_area).first(end);
}

}  // namespace dbk
