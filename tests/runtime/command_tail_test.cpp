#include <gtest/gtest.h>

#include "command_tail.h"

namespace dbk {
namespace {

// Reads the whole command line into a compact text: options as /x, names
// as [name].
std::string scan(std::vector<std::string> arguments) {
  CommandTail tail(arguments);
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
  const struct Case {
    std::vector<std::string> arguments;
    std::string items;
  } cases[] = {
      {{"-s", "guides/intro.txt"}, "/s[guides/intro.txt]"},
      {{"/S", "guides/intro.txt"}, "/S[guides/intro.txt]"},
      {{"-s", "--", "/home/me/intro.txt"}, "/s[/home/me/intro.txt]"},
      {{"--help"}, "/?"},
      {{"/D/S"}, "/D/S"},
      {{"/DS"}, "/D[s]"},
      {{"A.TXT", "--", "-x"}, "[a.txt][-x]"},
      {{"--", "--helpme"}, "[--helpme]"},
      {{}, ""},
      {{"/"}, "/\r"},
      // Within one argument the DOS rules hold: a blank ends a switch.
      {{"/D S"}, "/D[s]"},
      {{" /S"}, "/S"},
      {{"", "a", ""}, "[a]"},
      // A name is the rest of its argument, blanks and all.
      {{"My Intro.TXT"}, "[my intro.txt]"},
      {{"a.txt b.txt"}, "[a.txt b.txt]"},
      {{"a.txt /S"}, "[a.txt /s]"},
      {{"/D", "a b", "c"}, "/D[a b][c]"},
      {{"-- x"}, "[x]"},
      {{"--", "/S x"}, "[/s x]"},
      // A switch letter at the end of its argument: the next is a new item.
      {{"/", "a"}, "/ [a]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    EXPECT_EQ(c.items, scan(c.arguments));
  }
}

// What a switch reads behind its letter: blanks and the end of an
// argument are passed over alike, a value ends at its argument's end.
TEST(CommandTail, SwitchValuesReadToTheEndOfTheirArgument) {
  const std::vector<std::string> arguments{"/W5", "/E", "my log.txt", "x y"};
  CommandTail tail(arguments);
  ASSERT_EQ(CommandTail::ItemKind::option, tail.next_item().kind);
  EXPECT_EQ('5', tail.take());
  // The end of an argument reads as a blank, so a one-digit value ends there.
  EXPECT_EQ(' ', tail.peek());
  EXPECT_EQ('E', tail.next_item().letter);
  EXPECT_FALSE(tail.skip_blanks());
  EXPECT_EQ("my log.txt", tail.read_name());
  EXPECT_EQ(CommandTail::ItemKind::name, tail.next_item().kind);
  EXPECT_EQ("x y", tail.read_name());
  EXPECT_TRUE(tail.at_end());
  EXPECT_EQ(CommandTail::ItemKind::end, tail.next_item().kind);
}

TEST(CommandTail, TheEndMarkerIsSeenBeforeAnErrorFileName) {
  const struct Case {
    std::vector<std::string> arguments;
    bool marker;
  } cases[] = {{{"/E", "--"}, true}, {{"/E", "-- "}, true}, {{"/E", "--x"}, false}, {{"/E", "x"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    CommandTail tail(c.arguments);
    (void)tail.next_item();
    (void)tail.skip_blanks();
    EXPECT_EQ(c.marker, tail.at_switch_end_marker());
  }
}

TEST(CommandTail, RemembersTheArgumentsThatBeganWithASlashSwitch) {
  const std::vector<std::string> arguments{"/S", "-s", "/tmp/x", "a/b", "--", "/home"};
  CommandTail tail(arguments);
  while (tail.next_item().kind != CommandTail::ItemKind::end)
    if (tail.peek() != '\r' && tail.peek() != ' ') (void)tail.read_name();
  EXPECT_EQ((std::vector<std::string>{"/S", "/tmp/x"}), tail.slash_switch_arguments());
}

}  // namespace
}  // namespace dbk
