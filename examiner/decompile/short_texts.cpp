#include "short_texts.h"

#include "source_writing.h"

namespace dbk {

const ShortTexts& ShortTextCache::of(const std::vector<Part>& parts, std::size_t p) {
  if (const auto found = cache_.find(p); found != cache_.end()) return found->second;
  keep_few(cache_);
  ShortTexts& texts = cache_[p];
  const Part& part = parts[p];
  if (part.placeholder() || part.shorts.empty()) return texts;
  for (ShortEntryView& entry : decode_short_list(examination_.file(), examination_.index, part.first)) {
    texts.rebuilt.push_back(rebuilt_short_text(entry.text));
    texts.stored.push_back(std::move(entry.text));
  }
  texts.stored.resize(part.shorts.size());
  texts.rebuilt.resize(part.shorts.size());
  return texts;
}

}  // namespace dbk
