// The two ways a stored short text is prepared for matching a see-also
// name against it: the compiler's for names inside one source, the
// linker's for names into another object file.
#include "short_text.h"

#include <algorithm>
#include <cstring>

#include "text.h"

namespace dbk {
namespace {

bool is_attribute_letter(Byte c) {
  const Byte lower = to_lower(c);
  return lower == 'b' || lower == 'u' || lower == 'r';
}

}  // namespace

// The start of the significant text: leading blanks, space runs and
// attribute codes are passed over.
std::size_t internal_match_start(ConstBytes texts, std::size_t at) {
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
char* put_internal_match_text(ConstBytes texts, std::size_t at, char* out, const char* limit) {
  // Most texts hold no space run: they are only lowered.
  const Byte* const from = texts.data() + std::min(at, texts.size());
  const std::size_t rest = texts.size() - std::min(at, texts.size());
  const void* zero = std::memchr(from, 0, rest);
  const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const Byte*>(zero) - from) : rest;
  if (length <= static_cast<std::size_t>(limit - out)) {
    Byte runs = 0;
    for (std::size_t i = 0; i < length; ++i) {
      out[i] = static_cast<char>(to_lower(from[i]));
      runs |= flag(from[i] == run_marker);
    }
    if (runs == 0) return out + length;
  }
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

// Leading blanks (and one encoded run behind them) are passed over; encoded
// runs become two spaces and letters lower case, so that the name part of
// a see-also text, lowercased, finds the entry.
std::size_t normalise_external_match_text(Bytes body, std::size_t at) {
  while (at < body.size() && body[at] == ' ') ++at;
  if (at < body.size() && body[at] == run_marker) {
    ++at;
    if (at < body.size() && body[at] != 0) ++at;
  }
  const std::size_t start = at;
  for (; at < body.size() && body[at] != 0; ++at) {
    if (body[at] == run_marker) {
      body[at] = ' ';
      if (at + 1 < body.size() && body[at + 1] != 0) body[++at] = ' ';
    } else {
      body[at] = to_lower(body[at]);
    }
  }
  return start;
}

int compare_external_prefix(std::string_view text, std::string_view search) {
  for (std::size_t i = 0; i < search.size(); ++i) {
    const Byte a = i < text.size() ? static_cast<Byte>(text[i]) : Byte{0};
    const Byte b = static_cast<Byte>(search[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

}  // namespace dbk
