// How a stored line is shown: the looks that display codes give, the
// characters of code page 437, and codes that stay as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_text.h"

namespace dbk {
namespace {

// A run written as its look and its UTF-8 text: "b" bold, "u" underline,
// "r" reverse, "aXX" coloured, "" plain.
struct ShownRun {
  std::string look;
  std::string text;
};

std::string look_name(const TextLook& look) {
  std::string name;
  if (look.bold) name += "b";
  if (look.underline) name += "u";
  if (look.reverse) name += "r";
  if (look.coloured) {
    static constexpr char hex[] = "0123456789ABCDEF";
    name += "a";
    name += hex[look.background()];
    name += hex[look.foreground()];
  }
  return name;
}

TEST(DisplayText, CodesGiveLooksAndCharacters) {
  struct Case {
    std::string stored;
    std::vector<ShownRun> runs;
  };
  const std::vector<Case> cases = {
      {"plain text", {{"", "plain text"}}},
      {"", {}},
      {"a^bbold^b back", {{"", "a"}, {"b", "bold"}, {"", " back"}}},
      {"^B^Uboth^n", {{"bu", "both"}}},
      {"^rrev^R", {{"r", "rev"}}},
      {"^a1Fblue^a4echange^nend", {{"a1F", "blue"}, {"a4E", "change"}, {"", "end"}}},
      {"^b^a70x^n", {{"ba70", "x"}}},
      {"^c41^cc4^CDB", {{"", "A\u2500\u2588"}}},
      {"a^^b", {{"", "a^b"}}},
      // Codes that readers do not know stay as written.
      {"^x ^a1 ^cZZ ^", {{"", "^x ^a1 ^cZZ ^"}}},
      // Space runs are expanded before the codes are read.
      {std::string("a\xFF\x03" "b"), {{"", "a   b"}}},
      // Control bytes and the upper half as the glyphs of the screen.
      {std::string("\x01\x1B\x7F\xB3\xC9\x82"), {{"", "\u263A\u2190\u2302\u2502\u2554\u00E9"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.stored);
    std::vector<ShownRun> shown;
    for (const TextRun& run : display_runs(test.stored)) shown.push_back({look_name(run.look), utf8_text(run.text)});
    ASSERT_EQ(shown.size(), test.runs.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
      EXPECT_EQ(shown[k].look, test.runs[k].look) << k;
      EXPECT_EQ(shown[k].text, test.runs[k].text) << k;
    }
  }
}

TEST(DisplayText, CharactersDropTheLooks) {
  EXPECT_EQ(utf8_text(display_characters("^bINT 21^b - ^a1Fx^c41^^")), "INT 21 - xA^");
}

}  // namespace
}  // namespace dbk
