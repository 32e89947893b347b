// How many bytes a piece of guide source text takes once the compiler has
// stored it: tabs expanded, runs of spaces packed, a zero byte for each line
// end. The estimate never comes out below the real size, so a text that
// passes the test below always compiles.
#pragma once

#include <cstddef>
#include <string_view>

#include "bytes.h"
#include "object_records.h"

namespace dbk {

// The compiler refuses an entry of more than this, its header included.
constexpr std::size_t compiled_entry_capacity = max_block_size;
constexpr std::size_t compiled_block_header = sizeof(BlockHeader);

std::size_t compiled_size(ConstBytes text);
inline std::size_t compiled_size(std::string_view text) {
  return compiled_size(as_bytes(text));
}

// The short-list block as the compiler counts it: its header, then for
// each "!short:" line a record and the line's text from behind the colon,
// stored with a zero. Like compiled_size, never below the real size.
constexpr std::size_t compiled_short_list_header = sizeof(BlockHeader);
std::size_t compiled_short_entry_size(std::string_view text_after_colon);
// The same, from compiled_size of the text.
std::size_t compiled_short_entry_size_for(std::size_t text_compiled);

}  // namespace dbk
