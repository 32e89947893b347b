#include <gtest/gtest.h>

#include "fake_platform.h"
#include "messages.h"

namespace dbk {
namespace {

std::string filled(std::uint32_t value, NumberSize size, std::string field) {
  format_number(value, size, std::span<char>(field));
  return field;
}

TEST(FormatNumber, RightAlignsAndClearsOlderDigits) {
  EXPECT_EQ("    0", filled(0, NumberSize::word, "_____"));
  EXPECT_EQ(" 1234", filled(1234, NumberSize::word, "_____"));
  EXPECT_EQ("65535", filled(65535, NumberSize::word, "_____"));
  EXPECT_EQ("    7", filled(7, NumberSize::word, "12345"));
  EXPECT_EQ("255", filled(255, NumberSize::byte, "___"));
  EXPECT_EQ("12345678", filled(12345678, NumberSize::dword, "________"));
  EXPECT_EQ("ab", filled(7, NumberSize::word, "ab"));  // too narrow: untouched
}

TEST(MessageTemplate, ShowsTheLastNumbersOfEveryField) {
  MessageTemplate line("a _____, b _____, c _____");
  line.fill(0, 12345);
  line.fill(1, 0);
  line.fill(2, 42);
  EXPECT_EQ("a 12345, b     0, c    42", line.text());
  line.fill(0, 7);
  EXPECT_EQ("a     7, b     0, c    42", line.text());
}

TEST(Messages, EchoToTheErrorFileByteForByte) {
  testing::FakePlatform platform;
  RunContext run(platform, 16);
  write_message(run, "File not found: ");
  message_line(run, "x.txt");
  EXPECT_EQ("File not found: x.txt\r\n", platform.console);

  run.error_handle = *platform.create_file("err.txt");
  message_line(run, "Warning: w");
  new_line(run);
  write_console(run, "console only");
  EXPECT_EQ("Warning: w\r\n\r\n", platform.text_of("err.txt"));
  EXPECT_EQ("File not found: x.txt\r\nWarning: w\r\n\r\nconsole only", platform.console);
}

}  // namespace
}  // namespace dbk
