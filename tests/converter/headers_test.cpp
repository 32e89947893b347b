#include <gtest/gtest.h>

#include "headers.h"

namespace dbk {
namespace {

// The builders find category, number and title through the positions in the setup, so
// prepare_setup has to run first. For the default pattern these are 8, 10 and 12.
dbk::Setup default_setup() {
  dbk::Setup setup;
  prepare_setup(setup);
  return setup;
}

// The title starts at position 12 and ends before the next filler, so "NOTES" gives "Notes". The
// length is 8 for "!short: " plus the title: 8 + 5 = 13, and 8 alone when the title is empty.
TEST(SectionHeader, TitleUpToTheFirstFillerFirstCharacterKept) {
  const dbk::Setup setup = default_setup();
  const struct {
    std::string separator, text;
    std::size_t short_length;
  } cases[] = {
      {"--------!---NOTES-----------------------------", "!short: Notes\r\n\r\n^bNotes\r\n\r\n", 13},
      {"--------!---Section one-----------------------", "!short: Section one\r\n\r\n^bSection one\r\n\r\n", 19},
      // No filler behind the title: it runs to the end of the line.
      {"--------!---ABC", "!short: Abc\r\n\r\n^bAbc\r\n\r\n", 11},
      // A separator that ends before the title position has an empty title.
      {"--------!-", "!short: \r\n\r\n^b\r\n\r\n", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.separator);
    const EntryHeader header = build_section_header(c.separator, setup);
    EXPECT_EQ(c.text, header.text);
    EXPECT_EQ(c.short_length, header.short_length);
  }
}

// Section titles are not cut, unlike the short text of an interrupt entry: 8 + 5000 = 5008.
TEST(SectionHeader, AnyLengthOfTitle) {
  const std::string title(5000, 'A');
  const EntryHeader header = build_section_header("--------!---" + title, default_setup());
  const std::string shown = "A" + std::string(4999, 'a');
  EXPECT_EQ("!short: " + shown + "\r\n\r\n^b" + shown + "\r\n\r\n", header.text);
  EXPECT_EQ(5008u, header.short_length);
}

// In the first case the separator gives D at position 8, 21 at 10 and the next four characters,
// 4C--. The second character in the brackets is position 7 of the first line: "-" in "INT 21 -", U
// in "INT 2F U". Lowercasing starts behind the first "- " that follows the description's start and
// spares one letter, hence "Quit - end the program".
TEST(InterruptHeader, WorkedExamples) {
  const dbk::Setup setup = default_setup();
  const struct {
    std::string separator, first_line, text;
  } cases[] = {
      {"--------D-214C-------------------------------", "INT 21 - SYSTEM 2+ - QUIT - END THE PROGRAM",
       "!short: Int 21 4C-- [D-] SYSTEM 2+ - Quit - end the program\r\n"
       "Int 21 4C-- [D-]\r\n"
       "\r\n"
       "^bINT 21 - SYSTEM 2+ - QUIT - END THE PROGRAM\r\n"},
      {"--------P-2F1234-----------------------------", "INT 2F U - PRODUCT - GET STATUS",
       "!short: Int 2F 1234 [PU] PRODUCT - Get status\r\n"
       "Int 2F 1234 [PU]\r\n"
       "\r\n"
       "^bINT 2F U - PRODUCT - GET STATUS\r\n"},
      // No "- " behind the description's start: copied unchanged.
      {"--------B-10---------------------------------", "INT 10 - VIDEO",
       "!short: Int 10 ---- [B-] VIDEO\r\nInt 10 ---- [B-]\r\n\r\n^bINT 10 - VIDEO\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_line);
    EXPECT_EQ(c.text, build_interrupt_header(c.separator, c.first_line, setup).text);
  }
}

// The prefix "Int 21 ---- [D-] " takes 17 columns, which leaves 59 of the 100 X: 17 + 59 = 76. The
// line below keeps the first line whole, and short_length is 8 + 76 = 84.
TEST(InterruptHeader, ShortTextIsCutAfter76Characters) {
  const std::string first_line = "INT 21 - " + std::string(100, 'X');
  const EntryHeader header =
      build_interrupt_header("--------D-21---------------------------------", first_line, default_setup());
  const std::string short_text = "Int 21 ---- [D-] " + std::string(59, 'X');
  ASSERT_EQ(76u, short_text.size());
  EXPECT_EQ("!short: " + short_text + "\r\nInt 21 ---- [D-]\r\n\r\n^b" + first_line + "\r\n", header.text);
  EXPECT_EQ(84u, header.short_length);
}

// A line too short for a position must not be read past its end. "INT 21" has no position 7, so
// the bracket shows "[D ]"; a separator that ends behind 21 gives four blanks in place of the four
// characters after the number.
TEST(InterruptHeader, PositionsBeyondALineReadAsBlanks) {
  const dbk::Setup setup = default_setup();
  const struct {
    const char* title;
    std::string separator, first_line, text;
  } cases[] = {
      {"entry without text", "--------D-21---------------------------------", "",
       "!short: Int 21 ---- [D ] \r\nInt 21 ---- [D ]\r\n\r\n^b\r\n"},
      {"first line shorter than its description start", "--------D-21---------------------------------",
       "INT 21", "!short: Int 21 ---- [D ] \r\nInt 21 ---- [D ]\r\n\r\n^bINT 21\r\n"},
      {"separator that ends at the number", "--------D-21", "INT 21 - X",
       "!short: Int 21      [D-] X\r\nInt 21      [D-]\r\n\r\n^bINT 21 - X\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(c.text, build_interrupt_header(c.separator, c.first_line, setup).text);
  }
}

// Carets are the reader's escape: every one that the list holds is doubled
// in titles and first lines, and widths count it as one column.
TEST(Headers, CaretsDoubled) {
  const dbk::Setup setup = default_setup();
  const EntryHeader section = build_section_header("--------!---EXTENDED ^C/^K CHECKING----------", setup);
  EXPECT_EQ("!short: Extended ^^c/^^k checking\r\n\r\n^bExtended ^^c/^^k checking\r\n\r\n", section.text);
  // The title has 23 characters, and its two carets are doubled to make 25: short_length counts
  // bytes, not columns.
  EXPECT_EQ(8u + 25, section.short_length);

  // 76 columns of the short text, the last of them a caret.
  const std::string first_line = "INT 21 - " + std::string(58, 'X') + "^^tail";
  const EntryHeader entry = build_interrupt_header("--------D-21---------------------------------", first_line, setup);
  // 17 + 58 columns are taken, so the first caret is the 76th column and the second is cut. The
  // pair must stay together, which makes the text 77 bytes long.
  const std::string short_text = "Int 21 ---- [D-] " + std::string(58, 'X') + "^^";
  EXPECT_EQ("!short: " + short_text + "\r\nInt 21 ---- [D-]\r\n\r\n^bINT 21 - " + std::string(58, 'X') +
                "^^^^tail\r\n",
            entry.text);
  EXPECT_EQ(8 + short_text.size(), entry.short_length);

  // The continuation keeps 70 columns: the doubled caret at the 70th whole.
  const std::string short_line = "!short: Int 21 ---- [D-] " + std::string(44, 'X') + "^^YZ";
  // 8 + 17 + 44 = 69 columns come before the caret, so its pair is the 70th and YZ is dropped.
  const std::string cut = "!short: Int 21 ---- [D-] " + std::string(44, 'X') + "^^ ";
  EXPECT_EQ("\r\n^bContinues\r\n" + cut + " ^b(Cont.)\r\n\r\n^b" + cut.substr(8) + " ^b(Cont.)\r\n\r\n",
            build_continuation_header(short_line + "\r\n"));
}

// The index run takes the short line alone and the header's size without
// building the header: both as the header that is written has them.
TEST(InterruptHeader, ShortLineAndSizeAloneAreThoseOfTheHeader) {
  const dbk::Setup setup = default_setup();
  const struct {
    std::string separator, first_line;
  } cases[] = {
      {"--------D-214C-------------------------------", "INT 21 - SYSTEM 2+ - QUIT - END THE PROGRAM"},
      {"--------D-21---------------------------------", "INT 21 - " + std::string(58, 'X') + "^^tail"},
      {"--------^-21^^-------------------------------", "INT 21 ^ - CARETS ^ IN THE LABEL"},
      {"--------D-21---------------------------------", ""},
      {"--------D-21", "INT 21 - " + std::string(100, 'Y')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_line);
    const EntryHeader header = build_interrupt_header(c.separator, c.first_line, setup);
    std::string short_line = "kept ";
    const std::size_t header_size = append_interrupt_short_line(short_line, c.separator, c.first_line, setup);
    EXPECT_EQ("kept " + header.text.substr(0, header.short_length), short_line);
    EXPECT_EQ(header.text.size(), header_size);
  }
}

// The worked line has 59 characters and is kept whole, followed by two blanks. The text behind its
// CR LF does not show in the result.
TEST(ContinuationHeader, ShortLineCutTo70CharactersThenTwoBlanks) {
  const std::string worked = "!short: Int 21 4C-- [D-] SYSTEM 2+ - Quit - end the program";
  EXPECT_EQ("\r\n^bContinues\r\n" + worked + "  ^b(Cont.)\r\n\r\n^b" + worked.substr(8) +
                "  ^b(Cont.)\r\n\r\n",
            build_continuation_header(worked + "\r\nInt 21 4C-- [D-]\r\n\r\n^bINT 21\r\n"));

  const std::string long_line = "!short: Int 21 ---- [D-] " + std::string(59, 'X');
  ASSERT_EQ(84u, long_line.size());
  const std::string header = build_continuation_header(long_line + "\r\n");
  const std::string cut = long_line.substr(0, 70);
  // 70 characters, two blanks and the 9 of "^b(Cont.)" make 81. The bold line repeats the cut text
  // without the 8 characters of "!short: ".
  const std::string short_line = cut + "  ^b(Cont.)";
  EXPECT_EQ(81u, short_line.size());
  EXPECT_EQ("\r\n^bContinues\r\n" + short_line + "\r\n\r\n^b" + cut.substr(8) + "  ^b(Cont.)\r\n\r\n", header);
}

}  // namespace
}  // namespace dbk
