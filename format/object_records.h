// The records of a guide object file (.ngo). Every byte of the file is
// stored scrambled; these are the values before scrambling. The linker
// reads the same records, and a database's entry records are BlockHeaders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bytes.h"

namespace dbk {

struct ObjectHeader {
  std::array<Byte, 4> signature;  // 'N' 'G', the incomplete marker, 01h
  ul16 version;                   // 000Ah
};
static_assert(sizeof(ObjectHeader) == 6);

constexpr std::size_t object_marker_offset = offsetof(ObjectHeader, signature) + 2;
constexpr std::size_t object_version_at = offsetof(ObjectHeader, signature) + 3;  // 01h, then `version`
constexpr Byte object_incomplete_marker = 0x58;
constexpr Byte object_complete_marker = 0x00;
constexpr std::uint32_t first_block_position = 6;

inline ObjectHeader make_object_header(bool complete) {
  return {{0x4E, 0x47, complete ? object_complete_marker : object_incomplete_marker, 0x01},
          ul16(0x000A)};
}

enum BlockKind : std::uint16_t {
  block_short_list = 0,
  block_long_entry = 1,
  block_menu = 2,
  block_references = 10,
};

struct BlockHeader {
  ul16 kind;
  ul16 body_size;
  ul16 count;
  ul16 see_also_offset;
  ul16 parent_index;
  ul32 parent_position;
  ul16 menu_index;
  ul16 item_index;
  ul32 previous_position;
  ul32 next_position;
};
static_assert(sizeof(BlockHeader) == 26);

// The parent index of a record that hangs from no short entry: a short
// list linked from a menu item, a source's long entry of no short entry.
constexpr std::uint16_t no_parent = 0xFFFF;

// The menu number of a record that other writers leave below no menu;
// readers read on.
constexpr std::uint16_t no_menu = 0xFFFF;

struct ShortRecord {
  ul16 text_offset;  // from the start of the body
  ul32 target;       // position of the short entry's long entry
};
static_assert(sizeof(ShortRecord) == 6);

enum ReferenceKind : std::uint16_t {
  reference_file = 11,      // a "!file:" line
  reference_see_also = 12,  // an external see-also name
};

struct ReferenceRecord {
  ul16 kind;
  ul16 name_offset;  // from the start of the body
  ul32 target;       // position of the double word the linker patches
  ul32 parent;       // position of the short-list block, or none
  ul16 short_index;  // index of the referring short entry
};
static_assert(sizeof(ReferenceRecord) == 14);

// Limits of one source and of its blocks.
constexpr std::size_t max_block_size = 17000;
constexpr std::size_t max_short_entries = 1000;
constexpr std::size_t max_references = 949;
constexpr std::size_t short_text_area_size = 18000;
constexpr std::size_t reference_name_area_size = 17100;
// The compiler's one area for a source's tables: pass 1's short texts and
// references and, in pass 2, the blocks built from them and the internal
// see-also table: 26 + 6,000 + 18,000 + 26 + 13,300 + 17,100 bytes.
constexpr std::size_t source_table_area_size = 54452;
// The linker's reference area, where the reference blocks of all the
// objects of a database are kept for its pass 3.
constexpr std::size_t link_reference_area_size = 63488;

}  // namespace dbk
