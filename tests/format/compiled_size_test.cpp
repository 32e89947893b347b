/*
 * Checks computed sizes against hand-counted ones: whole texts go through compiled_size, and the
 * text behind a short line's colon goes through compiled_short_entry_size.
 */
#include <gtest/gtest.h>

#include "compiled_size.h"

namespace dbk {
namespace {

TEST(CompiledSize, CountsWhatTheCompilerStores) {
  const struct {
    const char* title;
    std::string text;
    // Counts the zero that ends each line. The tab row is a, seven spaces as one two-byte pair, b
    // and a zero, so 5; 300 spaces split into 254 and 46, two pairs and a zero.
    std::size_t size;
  } cases[] = {
      {"a line and its zero byte", "abc\r\n", 4},
      {"a tab widens to the next stop and packs", "a\tb\r\n", 5},
      {"two spaces stay, three pack", "  x   y\r\n", 7},
      {"every line end counts once", "a\nb\rc\r\n", 6},
      {"a last line without line end", "abc", 4},
      {"an empty line", "\r\n", 1},
      {"nothing", "", 0},
      {"a run longer than one count byte takes two pairs", std::string(300, ' ') + "\r\n", 5},
      {"tabs after text", "abcdef\tg\r\n", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(c.size, compiled_size(c.text));
  }
}

// A short line adds its record of 6 bytes and its text behind the colon
// with a zero; the block's header comes once.
TEST(CompiledSize, ShortEntriesOfTheShortListBlock) {
  const struct {
    const char* title;
    std::string text_after_colon;
    // Record plus packed text: in the tab row a blank, a, a two-byte pair, b and the zero make the
    // second 6.
    std::size_t size;
  } cases[] = {
      {"a blank and a title", " title", 6 + 7},
      {"no text at all still stores its zero", "", 6 + 1},
      {"a lone blank", " ", 6 + 2},
      {"a tab widens and packs", " a\tb", 6 + 6},
      {"doubled carets are stored as written", " ^^B", 6 + 5},
      {"76 columns of text", " " + std::string(76, 'x'), 6 + 78},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(c.size, compiled_short_entry_size(c.text_after_colon));
  }
  EXPECT_EQ(26u, compiled_short_list_header);
}

}  // namespace
}  // namespace dbk
