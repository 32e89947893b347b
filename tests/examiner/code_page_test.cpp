// UTF-8 both ways and the rule of a printable character, which every name
// and message on the viewer's screen goes through.
#include <gtest/gtest.h>

#include <string>

#include "code_page.h"

namespace dbk {
namespace {

TEST(CodePage, Utf8IsReadAndABrokenByteShowsAsTheReplacementCharacter) {
  const struct {
    const char* name;
    std::string utf8;
    std::u32string characters;
  } cases[] = {
      {"nothing", "", U""},
      {"ASCII", "a b", U"a b"},
      {"two bytes", "\xC3\xBC", U"\u00FC"},
      {"three bytes", "\xE2\x94\x82", U"\u2502"},
      {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"cut at the end", "a\xE2\x94", U"a\uFFFD\uFFFD"},
      {"a lone continuation byte", "\x80" "b", U"\uFFFD" "b"},
      {"a lead byte before ASCII", "\xC3" "A", U"\uFFFD" "A"},
      {"a byte that leads nothing", "\xFF\xF8", U"\uFFFD\uFFFD"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(test.characters, utf8_characters(test.utf8));
  }
}

TEST(CodePage, EveryCharacterOfTheCodePageComesBackFromItsUtf8) {
  const std::u32string page(code_page_437());
  EXPECT_EQ(page, utf8_characters(utf8_text(page)));
  EXPECT_EQ("\xE2\x94\x82" "A\xC2\xA0", utf8_text(U"\u2502A\u00A0"));
}

TEST(CodePage, PrintableMeansNoControlCharacterAndNothingFromTheGreekLettersUp) {
  const struct {
    char32_t character;
    bool printable;
  } cases[] = {
      {U' ', true},      {U'~', true},      {0x00, false},     {0x1B, false},     {0x1F, false},
      {0x7F, false},     {0x80, false},     {0x9B, false},     {0x9F, false},     {U'\u00A0', true},
      {U'\u00FC', true}, {U'\u036F', true}, {U'\u0370', false}, {U'\u2502', false}, {U'\uFFFD', false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(static_cast<unsigned>(test.character));
    EXPECT_EQ(test.printable, is_printable(test.character));
    EXPECT_EQ(test.printable ? test.character : U'\uFFFD', printable(test.character));
  }
}

}  // namespace
}  // namespace dbk
