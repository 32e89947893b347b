#include <gtest/gtest.h>

#include "compiled_size.h"

namespace dbk {
namespace {

TEST(CompiledSize, CountsWhatTheCompilerStores) {
  const struct {
    const char* title;
    std::string text;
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

}  // namespace
}  // namespace dbk
