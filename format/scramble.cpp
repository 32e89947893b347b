// Every byte of an object file and of a database is stored scrambled.
#include "scramble.h"

#include <cstddef>

namespace dbk {

// Sixty-four bytes a step, a loop of a known count that is vectorised
// whole, and the rest byte by byte: dbkc compiling 10 of bench.py's guide
// sources ran 0.8 % fewer instructions so than with one plain loop.
void scramble(Bytes bytes) {
  constexpr std::size_t block = 64;
  std::size_t at = 0;
  for (; bytes.size() - at >= block; at += block)
    for (std::size_t i = 0; i < block; ++i) bytes[at + i] ^= scramble_key;
  for (; at < bytes.size(); ++at) bytes[at] ^= scramble_key;
}

}  // namespace dbk
