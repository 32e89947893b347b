// Stored short texts prepared for matching see-also names. The compiler
// and the linker match by different rules, and objects and databases built
// by both rely on each one as it is, so both stay side by side here:
//
// - internal names (the compiler, one source): leading blanks, encoded
//   space runs and ^b ^u ^r codes in front are passed over; every run of
//   blanks inside becomes two spaces, however it was encoded; letters are
//   lowered;
// - external names (the linker, file:name): leading blanks and at most one
//   encoded run behind them are passed over; each encoded run inside
//   becomes two spaces in place, its marker and its count; letters are
//   lowered. Attribute codes stay.
#pragma once

#include <cstddef>

#include "bytes.h"

namespace dbk {

// The marker byte of an encoded space run; its count follows.
constexpr Byte run_marker = 0xFF;

// Internal names: where the significant text begins at `at`.
std::size_t internal_match_start(ConstBytes texts, std::size_t at);
// Internal names: writes the text from `at` to its zero byte as it is
// matched, stopping at `limit`; returns the end of what was written. A
// text never gives more bytes than it has with its zero byte.
char* put_internal_match_text(ConstBytes texts, std::size_t at, char* out, const char* limit);

// External names: normalises the text at `at` in place, up to its zero
// byte, and returns where its significant part begins.
std::size_t normalise_external_match_text(Bytes body, std::size_t at);

}  // namespace dbk
