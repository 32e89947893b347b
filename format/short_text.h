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

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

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

// Internal names: the first of the texts in sorted order (`text_of(item)`
// gives an item's matched text) that begins with the lowered name, as
// the compiler looks it up; nothing when none does.
template <typename Items, typename TextOf>
std::optional<std::size_t> find_internal_match(const Items& sorted, TextOf text_of, std::string_view lower) {
  // Cut to the name's length, the sorted texts stay sorted: the first one
  // not below the name is the first that can begin with it.
  const auto below = [&](const auto& item, std::string_view wanted) {
    return std::string_view(text_of(item)).substr(0, wanted.size()) < wanted;
  };
  const auto first = std::lower_bound(sorted.begin(), sorted.end(), lower, below);
  if (first == sorted.end() || !std::string_view(text_of(*first)).starts_with(lower)) return std::nullopt;
  return static_cast<std::size_t>(first - sorted.begin());
}

// External names: normalises the text at `at` in place, up to its zero
// byte, and returns where its significant part begins.
std::size_t normalise_external_match_text(Bytes body, std::size_t at);

// External names: the first `search.size()` bytes of a normalised text
// against the lowered name part; the text's end differs from any byte of
// the name. Negative, zero or positive as for memcmp.
int compare_external_prefix(std::string_view text, std::string_view search);

// External names: the linker's bisection over `count` normalised texts in
// stable sorted order (`text_at(i)` gives text i). Where several texts
// begin with the name, the one this order of probing meets first is taken,
// as databases already built rely on; nothing when none begins with it.
template <typename TextAt>
std::optional<std::size_t> find_external_match(std::size_t count, TextAt text_at, std::string_view search) {
  if (count == 0) return std::nullopt;
  std::size_t low = 0, high = count - 1, middle = high / 2;
  for (;;) {
    const int order = compare_external_prefix(text_at(middle), search);
    if (order == 0) return middle;
    if (order > 0) {
      if (middle == 0) return std::nullopt;
      high = middle - 1;
    } else {
      low = middle + 1;
    }
    if (low > high) return std::nullopt;
    middle = (low + high) / 2;
  }
}

}  // namespace dbk
