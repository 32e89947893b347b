// The short texts of a source prepared for looking up internal see-also
// names: normalised and put in sorted order once.
#include <algorithm>
#include <numeric>

#include "compiler.h"
#include "short_text.h"
#include "text.h"

namespace dbk {

ShortTextIndex build_short_text_index(const std::vector<ShortRecord>& records, ConstBytes texts) {
  const std::size_t names_start = sizeof(ShortRecord) * records.size();
  // The texts go into one buffer: a text never gives more bytes than it
  // has with its zero byte, so the buffer never grows and the views stay.
  ShortTextIndex index;
  index.buffer.assign(texts.size() + 1, '\0');  // never empty: its storage is on the heap
  char* const begin = index.buffer.data();
  char* out = begin;
  std::vector<std::string_view> normalised;
  normalised.reserve(records.size());
  for (const ShortRecord& record : records) {
    const std::size_t offset = std::min<std::size_t>(record.text_offset - names_start, texts.size());
    char* const end = put_internal_match_text(texts, internal_match_start(texts, offset), out,
                                              begin + index.buffer.size());
    normalised.emplace_back(out, static_cast<std::size_t>(end - out));
    out = end;
  }
  // Byte order as unsigned values (as std::string_view compares); equal
  // texts keep their source order. Texts are often in order already.
  std::vector<std::size_t> order(normalised.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (!std::is_sorted(normalised.begin(), normalised.end()))
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return normalised[a] < normalised[b]; });
  index.sorted_texts.reserve(order.size());
  index.sorted_records.reserve(order.size());
  for (std::size_t record : order) {
    index.sorted_texts.push_back(normalised[record]);
    index.sorted_records.push_back(static_cast<std::uint16_t>(record));
  }
  return index;
}

std::optional<std::uint16_t> look_up_short_text(const ShortTextIndex& index, std::string_view name) {
  const std::optional<std::size_t> found =
      find_internal_match(index.sorted_texts, [](std::string_view text) { return text; }, lowered(name));
  if (!found) return std::nullopt;
  return index.sorted_records[*found];
}

}  // namespace dbk
