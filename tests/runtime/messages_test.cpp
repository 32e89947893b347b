#include <gtest/gtest.h>

#include "fake_platform.h"
#include "frame.h"
#include "messages.h"

namespace dbk {
namespace {

// The field comes by value, so the formatter writes over this copy through the span and a literal
// can be passed. The string's length is the field width.
std::string filled(std::uint32_t value, NumberSize size, std::string field) {
  format_number(value, size, std::span<char>(field));
  return field;
}

TEST(FormatNumber, RightAlignsAndClearsOlderDigits) {
  EXPECT_EQ("    0", filled(0, NumberSize::word, "_____"));
  EXPECT_EQ(" 1234", filled(1234, NumberSize::word, "_____"));
  EXPECT_EQ("65535", filled(65535, NumberSize::word, "_____"));
  // Older digits must be blanked, not just overwritten: 7 over "12345" leaves four spaces and the
  // 7.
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
  // Fields count from 0, left to right. A refill replaces just its own field, so the five digits
  // of 12345 give way to a padded 7 while b and c keep their numbers.
  line.fill(0, 7);
  EXPECT_EQ("a     7, b     0, c    42", line.text());
}

TEST(Messages, EchoToTheErrorFileByteForByte) {
  testing::FakePlatform platform;
  RunContext run(platform, 16);
  write_message(run, "File not found: ");
  message_line(run, "x.txt");
  EXPECT_EQ("File not found: x.txt\r\n", platform.console);

  // From here messages go to the file as well as the console. What was said earlier stays out of
  // the file, and write_console bypasses it.
  run.error_handle = *platform.create_file("err.txt");
  message_line(run, "Warning: w");
  new_line(run);
  write_console(run, "console only");
  EXPECT_EQ("Warning: w\r\n\r\n", platform.text_of("err.txt"));
  EXPECT_EQ("File not found: x.txt\r\nWarning: w\r\n\r\nconsole only", platform.console);
}

// A program that talks: lines before and after its error file closes, as
// the linker's do, and as many and as long as a case asks.
class TalkingProgram : public Program {
 public:
  struct Talk {
    int lines = 1;
    std::size_t line_length = 10;
    bool close_error_file = false;
    bool flush_each_line = false;
  };
  explicit TalkingProgram(Talk talk) : talk_(talk) {}

  const ProgramTexts& texts() const override { return texts_; }
  std::size_t work_area_size() const override { return 4096; }
  Status parse_command_line(RunContext& run, CommandTail& tail) override {
    for (CommandTail::Item item = tail.next_item(); item.kind != CommandTail::ItemKind::end;
         item = tail.next_item()) {
      if (item.kind != CommandTail::ItemKind::option || item.letter != 'e') return Status::failed;
      tail.skip_blanks();
      run.error_file_name = tail.read_name();
    }
    return Status::ok;
  }
  Status run_program(RunContext& run) override {
    for (int i = 0; i < talk_.lines; ++i) {
      const std::string text(talk_.line_length, static_cast<char>('a' + i % 26));
      write_message(run, text.substr(0, talk_.line_length / 2));
      write_console(run, "|");
      message_line(run, text.substr(talk_.line_length / 2));
      if (talk_.flush_each_line) flush_console(run);
    }
    if (talk_.close_error_file && run.error_handle != stdout_handle) {
      run.platform.close_file(run.error_handle);
      run.error_handle = stdout_handle;
    }
    message_line(run, "  Done.");
    return Status::ok;
  }

 private:
  Talk talk_;
  ProgramTexts texts_{"\r\nTALK \xFE sample\r\n", "Usage: TALK [/E file]", "\r\n"};
};

struct Shown {
  int exit_code;
  std::string console, error_file;
  int console_writes;
};

// Each call builds its own platform and program, so a direct run and a gathered one share no state
// and can be compared field by field.
Shown run_talk(bool gather, const TalkingProgram::Talk& talk, const std::vector<std::string>& arguments) {
  testing::FakePlatform platform;
  platform.gather_console(gather);
  TalkingProgram program(talk);
  const int code = program_entry(platform, program, arguments);
  return {code, platform.console, platform.text_of("err.txt"), platform.console_writes};
}

// Gathered or written as they come, a run shows the same bytes in the same
// order on the console and in the error file; a run that says little does
// it in one write to the console.
TEST(Messages, GatheredRunShowsTheSameBytes) {
  using Talk = TalkingProgram::Talk;
  const std::vector<std::string> with_error_file = {"/E", "err.txt"};
  // The oversized line is three times the capacity, so each half written by the program is one and
  // a half times the capacity and cannot fit even in an empty space.
  struct Case {
    const char* what;
    Talk talk;
    std::vector<std::string> arguments;
    int gathered_writes;  // 0: more than one
  } cases[] = {
      {"a few lines", {3, 10, false, false}, {}, 1},
      {"a few lines and an error file", {3, 10, false, false}, with_error_file, 1},
      {"more than the gathering space holds", {4000, 30, false, false}, with_error_file, 0},
      {"a line larger than the gathering space", {2, 3 * ConsoleGather::capacity, false, false},
       with_error_file, 0},
      {"an error file closed before the last line", {50, 20, true, false}, with_error_file, 1},
      {"a flush after each line", {5, 10, false, true}, with_error_file, 0},
      {"a usage stop", {1, 10, false, false}, {"/x"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Shown direct = run_talk(false, c.talk, c.arguments);
    const Shown gathered = run_talk(true, c.talk, c.arguments);
    EXPECT_EQ(direct.exit_code, gathered.exit_code);
    EXPECT_EQ(direct.console, gathered.console);
    EXPECT_EQ(direct.error_file, gathered.error_file);
    if (c.gathered_writes != 0) {
      EXPECT_EQ(c.gathered_writes, gathered.console_writes);
    }
    // Holds for every row, also those with no exact count. Where the gathered run takes 1 write,
    // the direct one must therefore take at least 2, even for the usage stop.
    EXPECT_LT(gathered.console_writes, direct.console_writes);
  }
}

TEST(Messages, NothingIsLeftGatheredWhenTheErrorFileCloses) {
  testing::FakePlatform platform;
  platform.gather_console(true);
  RunContext run(platform, 16);
  run.error_handle = *platform.create_file("err.txt");
  message_line(run, "Warning: w");
  // Shows that the line really is held back; without this check the test would also pass if
  // gathering were off.
  EXPECT_EQ("", platform.text_of("err.txt"));
  // Closing the error file must bring out the held text first, to the console as well as to the
  // file.
  platform.close_file(run.error_handle);
  EXPECT_EQ("Warning: w\r\n", platform.text_of("err.txt"));
  EXPECT_EQ("Warning: w\r\n", platform.console);
}

}  // namespace
}  // namespace dbk
