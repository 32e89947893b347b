// The short texts of a source prepared for looking up internal see-also
// names: normalised, in one buffer, and put in sorted order once.
#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#include "compiler.h"
#include "short_text.h"
#include "text.h"

namespace dbk {
namespace {

constexpr std::size_t key_block = 16;

// Eight bytes of a text from `from` on, the first the highest, zeros past
// its end: keys compare as the bytes do.
std::uint64_t sort_key(std::string_view text, std::size_t from) {
  if (from <= text.size() && text.size() - from >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + from, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
  }
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::size_t at = from + i;
    key = (key << 8) | (at < text.size() ? static_cast<Byte>(text[at]) : 0u);
  }
  return key;
}

// The part that all sorted texts begin with (that of the first and the
// last), and each text's key behind it.
void add_sort_keys(ShortTextIndex& index) {
  if (index.sorted_texts.empty()) return;
  const std::string_view first = index.sorted_texts.front(), last = index.sorted_texts.back();
  const auto differ = std::mismatch(first.begin(), first.end(), last.begin(), last.end());
  index.shared = static_cast<std::size_t>(differ.first - first.begin());
  index.sorted_keys.reserve(index.sorted_texts.size());
  for (std::string_view text : index.sorted_texts) index.sorted_keys.push_back(sort_key(text, index.shared));
  for (std::size_t i = 0; i < index.sorted_keys.size(); i += key_block)
    index.sampled_keys.push_back(index.sorted_keys[i]);
}

// How many of the keys are below `key`, in four sums that do not wait on
// one another.
std::size_t count_below(std::span<const std::uint64_t> keys, std::uint64_t key) {
  std::size_t sums[4] = {0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 4 <= keys.size(); i += 4)
    for (std::size_t lane = 0; lane < 4; ++lane) sums[lane] += static_cast<std::size_t>(keys[i + lane] < key);
  for (; i < keys.size(); ++i) sums[0] += static_cast<std::size_t>(keys[i] < key);
  return sums[0] + sums[1] + sums[2] + sums[3];
}

// The first sorted key not below `key`. The keys below it are counted,
// first among the sampled keys and then in the block they point to: the
// comparisons do not wait on one another, as the steps of a bisection do.
std::size_t first_key_not_below(const ShortTextIndex& index, std::uint64_t key) {
  const std::size_t blocks = count_below(index.sampled_keys, key);
  if (blocks == 0) return 0;
  // The sampled key of block `blocks - 1` is below; the next one is not.
  const std::size_t start = (blocks - 1) * key_block + 1;
  const std::size_t end = std::min(start + key_block - 1, index.sorted_keys.size());
  return start + count_below(std::span(index.sorted_keys).subspan(start, end - start), key);
}

}  // namespace

void build_short_text_index(const CompilerContext& ctx, ShortTextIndex& index) {
  index = ShortTextIndex{};
  const std::size_t names_start = sizeof(ShortRecord) * ctx.short_records.size();
  const ConstBytes texts(ctx.short_texts);
  index.buffer.resize(texts.size() + 1);
  char* const begin = index.buffer.data();
  char* out = begin;
  std::vector<std::size_t> ends;
  ends.reserve(ctx.short_records.size());
  for (const ShortRecord& record : ctx.short_records) {
    const std::size_t offset = std::min<std::size_t>(record.text_offset - names_start, texts.size());
    out = put_internal_match_text(texts, internal_match_start(texts, offset), out, begin + index.buffer.size());
    ends.push_back(static_cast<std::size_t>(out - begin));
  }
  index.buffer.resize(static_cast<std::size_t>(out - begin));
  std::size_t start = 0;
  index.texts.reserve(ends.size());
  for (std::size_t end : ends) {
    index.texts.push_back(std::string_view(index.buffer).substr(start, end - start));
    start = end;
  }
  std::vector<std::size_t> order(index.texts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Byte order as unsigned values (as std::string_view compares); equal
  // texts keep their source order. Texts are often in order already.
  if (!std::is_sorted(index.texts.begin(), index.texts.end()))
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return index.texts[a] < index.texts[b]; });
  // The bisection reads the sorted texts side by side, not through the order.
  index.sorted_texts.reserve(order.size());
  index.sorted_records.reserve(order.size());
  for (std::size_t record : order) {
    index.sorted_texts.push_back(index.texts[record]);
    index.sorted_records.push_back(static_cast<std::uint16_t>(record));
  }
  add_sort_keys(index);
}

std::optional<std::uint16_t> look_up_short_text(const ShortTextIndex& index, std::string_view name) {
  const std::vector<std::string_view>& sorted = index.sorted_texts;
  if (sorted.empty()) return std::nullopt;
  std::string lowered(name);
  for (char& c : lowered) c = to_lower(c);
  // Every text begins with the shared part: a name that leaves it finds
  // none, and a name inside it finds the first.
  const std::string_view shared = sorted.front().substr(0, index.shared);
  const std::size_t common = std::min(lowered.size(), shared.size());
  if (std::string_view(lowered).substr(0, common) != shared.substr(0, common)) return std::nullopt;
  if (lowered.size() <= shared.size()) return index.sorted_records.front();

  // Cut to the name's length, the sorted texts stay sorted, so the first one
  // not below the name is found by bisection; a shorter text compares as if
  // its zero byte followed it. Unequal keys settle a step: a text that
  // begins with the name has a key no smaller than the name's, which has
  // zeros past its end.
  const std::uint64_t name_key = sort_key(lowered, shared.size());
  const auto below = [&](std::size_t i) {
    const std::uint64_t key = index.sorted_keys[i];
    if (key != name_key) return key < name_key;
    return sorted[i].substr(0, lowered.size()) < lowered;
  };
  // Where the name's key falls among unequal keys, counting settles it;
  // among equal keys the texts themselves are bisected.
  std::size_t low = first_key_not_below(index, name_key);
  if (low < sorted.size() && index.sorted_keys[low] == name_key) {
    std::size_t base = 0, count = sorted.size();
    while (count > 1) {
      const std::size_t half = count / 2;
      base += static_cast<std::size_t>(below(base + half)) * half;
      count -= half;
    }
    low = base + static_cast<std::size_t>(below(base));
  }
  if (low == sorted.size() || sorted[low].substr(0, lowered.size()) != lowered) return std::nullopt;
  return index.sorted_records[low];
}

}  // namespace dbk
