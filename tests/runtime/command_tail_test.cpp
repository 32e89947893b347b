#include <gtest/gtest.h>

#include "command_tail.h"

namespace dbk {
namespace {

// Reads the whole tail into a compact text: options as /x, names as [name].
std::string scan(std::vector<std::string> arguments) {
  CommandTail tail(make_command_tail(arguments));
  std::string out;
  for (;;) {
    const CommandTail::Item item = tail.next_item();
    if (item.kind == CommandTail::ItemKind::end) return out;
    if (item.kind == CommandTail::ItemKind::option)
      out += std::string("/") + static_cast<char>(item.letter);
    else
      out += "[" + tail.read_name() + "]";
  }
}

TEST(CommandTail, ReadsPosixAndDosForms) {
  EXPECT_EQ("/s[guides/intro.txt]", scan({"-s", "guides/intro.txt"}));
  EXPECT_EQ("/S[guides/intro.txt]", scan({"/S", "guides/intro.txt"}));
  EXPECT_EQ("/s[/home/me/intro.txt]", scan({"-s", "--", "/home/me/intro.txt"}));
  EXPECT_EQ("/?", scan({"--help"}));
  EXPECT_EQ("/D/S", scan({"/D/S"}));
  EXPECT_EQ("/D[s]", scan({"/DS"}));
  EXPECT_EQ("[a.txt][-x]", scan({"A.TXT", "--", "-x"}));
  EXPECT_EQ("[--helpme]", scan({"--", "--helpme"}));
  EXPECT_EQ("", scan({}));
  EXPECT_EQ("/\r", scan({"/"}));
}

TEST(CommandTail, JoinsArgumentsWithBlanksAndEndsWithCr) {
  const std::vector<std::string> arguments{"/e", "err.txt", "x"};
  EXPECT_EQ("/e err.txt x\r", make_command_tail(arguments));
}

}  // namespace
}  // namespace dbk
