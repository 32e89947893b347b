// The short texts of a source prepared for looking up internal see-also
// names: normalised, in one buffer, and put in sorted order once.
#include <algorithm>
#include <numeric>

#include "compiler.h"
#include "text.h"

namespace dbk {
namespace {

constexpr Byte run_marker = 0xFF;

bool is_attribute_letter(Byte c) {
  const Byte lower = to_lower(c);
  return lower == 'b' || lower == 'u' || lower == 'r';
}

// The start of the significant text: leading blanks, space runs and
// attribute codes are passed over.
std::size_t significant_start(ConstBytes texts, std::size_t at) {
  while (at < texts.size()) {
    const Byte c = texts[at];
    const Byte next = at + 1 < texts.size() ? texts[at + 1] : Byte{0};
    if (c == ' ') {
      ++at;
    } else if ((c == run_marker && next != 0) || (c == '^' && is_attribute_letter(next))) {
      at += 2;
    } else {
      break;
    }
  }
  return at;
}

// Writes the text from `at` to its zero byte, each run of blanks as two
// spaces, however many pairs it was cut into, and letters in lower case.
// With its zero byte, a text never gives more bytes than it has; writing
// stops at `limit` all the same.
char* put_normalised(ConstBytes texts, std::size_t at, char* out, const char* limit) {
  while (at < texts.size() && texts[at] != 0 && limit - out >= 2) {
    const Byte c = texts[at];
    if (c != run_marker) {
      *out++ = static_cast<char>(to_lower(c));
      ++at;
      continue;
    }
    *out++ = ' ';
    *out++ = ' ';
    while (at < texts.size() && (texts[at] == run_marker || texts[at] == ' ')) {
      if (texts[at] == run_marker && at + 1 < texts.size() && texts[at + 1] != 0) ++at;  // its count
      ++at;
    }
  }
  return out;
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
    out = put_normalised(texts, significant_start(texts, offset), out, begin + index.buffer.size());
    ends.push_back(static_cast<std::size_t>(out - begin));
  }
  index.buffer.resize(static_cast<std::size_t>(out - begin));
  std::size_t start = 0;
  index.texts.reserve(ends.size());
  for (std::size_t end : ends) {
    index.texts.push_back(std::string_view(index.buffer).substr(start, end - start));
    start = end;
  }
  index.order.resize(index.texts.size());
  std::iota(index.order.begin(), index.order.end(), std::size_t{0});
  // Byte order as unsigned values (as std::string_view compares); equal
  // texts keep their source order.
  std::stable_sort(index.order.begin(), index.order.end(), [&](std::size_t a, std::size_t b) {
    return index.texts[a] < index.texts[b];
  });
}

// Cut to the name's length, the sorted texts stay sorted, so the first one
// not below the name is found by bisection; a shorter text compares as if
// its zero byte followed it.
std::optional<std::uint16_t> look_up_short_text(const ShortTextIndex& index, std::string_view name) {
  std::string lowered(name);
  for (char& c : lowered) c = to_lower(c);
  const auto start_of = [&](std::size_t record) { return index.texts[record].substr(0, lowered.size()); };
  const auto first = std::partition_point(index.order.begin(), index.order.end(), [&](std::size_t record) {
    return start_of(record) < lowered;
  });
  if (first == index.order.end() || start_of(*first) != lowered) return std::nullopt;
  return static_cast<std::uint16_t>(*first);
}

}  // namespace dbk
