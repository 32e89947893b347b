// The anchors that code hosts give Markdown headings, which the Markdown
// export links to: raw HTML, the one other way to name a place, is dropped
// by a renderer in safe mode, and with it every link.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace dbk {

// The anchor of a heading whose text, as rendered, is `text`: lower case,
// each space a '-', every character that is not a letter, a digit, '-' or
// '_' dropped. Only the characters of code page 437 reach a heading, so
// only its letters are known as letters.
std::string heading_anchor(std::u32string_view text);

// The anchors of one document's headings, taken in the document's order:
// a repeated anchor gets "-1", "-2", ..., the first of them not taken yet.
class HeadingAnchors {
 public:
  std::string take(std::u32string_view text);

 private:
  // Each anchor taken, with the number of repeats it has had.
  std::unordered_map<std::string, unsigned> taken_;
};

}  // namespace dbk
