// The short texts of a decompiled database's object files, read again
// when needed: as stored, and as dbkc stores them again from the written
// source. The last few lists are kept, so that memory does not grow with
// the file.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "link_plan.h"

namespace dbk {

struct ShortTexts {
  std::vector<StoredText> stored;
  std::vector<StoredText> rebuilt;
};

// A text appended with its zero byte, as a record holds it.
inline void put_text(std::vector<Byte>& out, const StoredText& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// A cache of a few parts' values, emptied when it holds that many.
template <typename Value>
void keep_few(std::map<std::size_t, Value>& cache) {
  constexpr std::size_t kept_parts = 16;
  if (cache.size() >= kept_parts) cache.clear();
}

class ShortTextCache {
 public:
  explicit ShortTextCache(const Examination& examination) : examination_(examination) {}
  // The texts of part `p` of `parts`, one for each of its short entries;
  // valid up to the next call.
  const ShortTexts& of(const std::vector<Part>& parts, std::size_t p);

 private:
  const Examination& examination_;
  std::map<std::size_t, ShortTexts> cache_;
};

}  // namespace dbk
