// Every byte of an object file and of a database is stored scrambled.
#include "scramble.h"

#include "byte_vector.h"

namespace dbk {

namespace {

[[gnu::always_inline]] inline void scramble_bytes(Bytes bytes) {
  for (Byte& c : bytes) c ^= scramble_key;
}

#if defined(__x86_64__)
// The same loop, vectorised for AVX2.
[[gnu::target("avx2")]] void scramble_wide(Bytes bytes) { scramble_bytes(bytes); }
#endif

}  // namespace

void scramble(Bytes bytes) {
#if defined(__x86_64__)
  if (wide_vectors()) return scramble_wide(bytes);
#endif
  scramble_bytes(bytes);
}

}  // namespace dbk
