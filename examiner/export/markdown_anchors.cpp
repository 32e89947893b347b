// The anchors of Markdown headings, by the rule of code hosts.
#include "markdown_anchors.h"

#include "code_page.h"

namespace dbk {

namespace {

// The character as it stands in an anchor, or 0 when it is dropped. The
// letters beyond ASCII are those of code page 437: Latin-1's, the Greek
// ones, f with hook and superscript n.
char32_t anchor_character(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + (U'a' - U'A');
  if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'_' || c == U'-') return c;
  if (c == U' ') return U'-';
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;               // Latin-1 capitals
  if ((c >= 0xDF && c <= 0xFF && c != 0xF7) || c == 0xAA || c == 0xB5 || c == 0xBA) return c;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;            // Greek capitals
  if ((c >= 0x3B1 && c <= 0x3C9) || c == 0x192 || c == 0x207F) return c;
  return 0;
}

}  // namespace

std::string heading_anchor(std::u32string_view text) {
  std::string anchor;
  for (const char32_t c : text) {
    if (const char32_t kept = anchor_character(c)) append_utf8(anchor, kept);
  }
  return anchor;
}

std::string HeadingAnchors::take(std::u32string_view text) {
  const std::string plain = heading_anchor(text);
  std::string anchor = plain;
  if (taken_.contains(plain)) {
    unsigned& repeats = taken_[plain];
    do anchor = plain + "-" + std::to_string(++repeats);
    while (taken_.contains(anchor));
  }
  taken_.emplace(anchor, 0);
  return anchor;
}

}  // namespace dbk
