// Case-blind name comparison and wildcard matching of directory search.
#include <string_view>

#include "platform.h"
#include "text.h"

namespace dbk {

bool equal_caseblind(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i)
    if (to_lower(static_cast<Byte>(left[i])) != to_lower(static_cast<Byte>(right[i]))) return false;
  return true;
}

// Bytes are compared lowered, so names that differ only in case are equivalent: neither is less
// than the other.
bool name_less_caseblind(std::string_view left, std::string_view right) {
  const std::size_t common = left.size() < right.size() ? left.size() : right.size();
  for (std::size_t i = 0; i < common; ++i) {
    const Byte a = to_lower(static_cast<Byte>(left[i]));
    const Byte b = to_lower(static_cast<Byte>(right[i]));
    if (a != b) return a < b;
  }
  // With no difference in the common part, the shorter name comes first, as "ab" before "AB1";
  // equal lengths give false, as a strict ordering needs.
  return left.size() < right.size();
}

// Iterative match with one backtrack point for the last '*': linear in
// practice and never recursive, whatever the pattern.
bool wildcard_match(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || to_lower(static_cast<Byte>(pattern[p])) ==
                                         to_lower(static_cast<Byte>(name[n])))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // The last '*' takes one more byte and the rest of the pattern is tried anew. For "*ab"
      // against "aab", 'b' fails at n = 1, so p returns to 1 and n becomes 1, from where "ab"
      // matches.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over besides '*' needs more name: "a?" does not match "a".
  return p == pattern.size();
}

}  // namespace dbk
