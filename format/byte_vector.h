// Sixteen bytes at a time, in the vector extension that GCC and clang
// share, so that it compiles to SSE2 or NEON alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "bytes.h"

namespace dbk {

using ByteVector = Byte __attribute__((vector_size(16)));
inline constexpr std::size_t byte_vector_size = sizeof(ByteVector);

// Sixteen bytes from `at`, which need not be aligned.
inline ByteVector load_vector(const Byte* at) {
  ByteVector v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// The lanes of a comparison (FFh where true) as a mask, one bit per lane
// in memory order. SSE2, which every x86-64 has, gathers it in one
// instruction; elsewhere the lanes are read out one by one.
inline std::uint32_t lane_mask(ByteVector lanes) {
#if defined(__SSE2__)
  return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(lanes)));
#else
  std::uint32_t mask = 0;
  for (std::size_t lane = 0; lane < byte_vector_size; ++lane)
    mask |= static_cast<std::uint32_t>(lanes[lane] & 1) << lane;
  return mask;
#endif
}

#if defined(__x86_64__)
// Thirty-two bytes at a time, for functions compiled for AVX2 only: a wide
// vector is passed by value between such functions alone.
using WideByteVector = Byte __attribute__((vector_size(32)));

[[gnu::target("avx2")]] inline WideByteVector load_wide_vector(const Byte* at) {
  WideByteVector v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

[[gnu::target("avx2")]] inline std::uint32_t wide_lane_mask(WideByteVector lanes) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(lanes)));
}
#endif

// Whether loops over many bytes take thirty-two at a time: where the
// machine has AVX2, as nearly every x86-64 made since 2013 has. The bytes
// come out the same either way; tests turn the wide loops off to run the
// narrow ones too.
extern bool wide_vectors_on;
inline bool wide_vectors() { return wide_vectors_on; }
bool wide_vectors_available();
void use_wide_vectors(bool wanted);

}  // namespace dbk
