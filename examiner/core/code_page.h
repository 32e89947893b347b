// The characters of dbkd's texts: code page 437, in which every guide is
// written, and UTF-8, in which dbkd writes and takes names and messages;
// and the one rule for a character a screen may show as it is.
#pragma once

#include <string>
#include <string_view>

namespace dbk {

// The code point of each byte of code page 437.
std::u32string_view code_page_437();

// Characters as UTF-8.
std::string utf8_text(std::u32string_view text);
void append_utf8(std::string& out, char32_t code);
void append_utf8(std::string& out, std::u32string_view text);

// UTF-8 as characters; a byte that is not part of a well-formed character
// gives the replacement character.
std::u32string utf8_characters(std::string_view text);

// Whether a character shows on a terminal as itself, one column wide: no
// control character, nothing from the Greek letters up, where wide and
// joining characters begin.
bool is_printable(char32_t c);

// The character, or the replacement character where it is not printable.
char32_t printable(char32_t c);

}  // namespace dbk
