#include <gtest/gtest.h>

#include "compiled_size.h"
#include "text_lines.h"

namespace dbk {
namespace {

TEST(CopyTextLine, ApostrophesCaretsAndTabs) {
  // In "a^^b" with two TABs the text ends at column 4, although six bytes are written: the first
  // TAB gives 4 blanks, the second 8.
  const struct {
    std::string line, written;
  } cases[] = {
      {"'quoted\r\n", "''quoted\r\n"},
      {"a^b\r\n", "a^^b\r\n"},
      {"abc\tx\r\n", "abc     x\r\n"},
      {"don't\r\n", "don't\r\n"},
      // The first character follows the same rules as the others.
      {"\tx\r\n", "        x\r\n"},
      {"^b\r\n", "^^b\r\n"},
      // A doubled character counts as one column.
      {"'^\tx\r\n", "''^^      x\r\n"},
      {"'\tx\r\n", "''       x\r\n"},
      {"a^^b\t\t^\r\n", "a^^^^b            ^^\r\n"},
      {"\x80\xFE\x01\r\n", "\x80\xFE\x01\r\n"},
      {"lf only\n", "lf only\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.written, copy_text_line(c.line));
  }
}

TEST(CopyTextLine, PiecesGiveTheSameTextAsTheWholeLine) {
  const std::string line = "'a\tb^c\t\td'e\r\n";
  // Both ends are included, so one piece is empty at cut 0 and at the full length. The copier has
  // to carry the column and the line start from piece to piece: an apostrophe that begins the
  // second piece in mid-line must stay single, and an empty first piece must not use up the line
  // start.
  for (std::size_t cut = 0; cut <= line.size(); ++cut) {
    SCOPED_TRACE(cut);
    TextLineCopier copier;
    std::string out;
    copier.feed(ConstBytes(reinterpret_cast<const Byte*>(line.data()), cut), out);
    copier.feed(ConstBytes(reinterpret_cast<const Byte*>(line.data()) + cut, line.size() - cut), out);
    EXPECT_EQ(copy_text_line(line), out);
  }
}

TEST(TitledShort, TabsExpandedUpTo76Columns) {
  // With 74 letters and three carets the title has 77 columns, so one caret is dropped and the
  // other two are written as four. A TAB at column 75 runs to 80, past the limit, and the z behind
  // it is lost. Whatever ends the title line, CR LF CR LF is written.
  const struct {
    std::string title_line, written;
  } cases[] = {
      {"0040\tTimer\r\n", "!short: 0040    Timer\r\n\r\n"},
      {"\tindented\r\n", "!short:         indented\r\n\r\n"},
      {"a^b 'c'\n", "!short: a^^b 'c'\r\n\r\n"},
      // A doubled caret is one column.
      {std::string(74, 'y') + "^^^\r\n", "!short: " + std::string(74, 'y') + "^^^^\r\n\r\n"},
      {std::string(80, 'y') + "\r\n", "!short: " + std::string(76, 'y') + "\r\n\r\n"},
      // A TAB that begins before column 76 is expanded in full.
      {std::string(75, 'y') + "\tz\r\n", "!short: " + std::string(75, 'y') + std::string(5, ' ') + "\r\n\r\n"},
      {"no line end", "!short: no line end\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title_line);
    EXPECT_EQ(c.written, titled_short(c.title_line));
  }
}

// The side lists take a titled entry's compiled size from its short
// text's: the same as measuring the whole, whatever blanks, TABs and
// carets the title holds.
TEST(TitledShort, CompiledSizeFollowsFromTheShortText) {
  const std::string title_lines[] = {
      "0040\tTimer\r\n", "\tindented\r\n", "\t\t\t\t\t\t\t\t\t\tx", "a   b    c\r\n",
      "   three blanks first\r\n", "x" + std::string(90, ' ') + "\r\n", std::string(100, ' '),
      "a^b^^c\t^\r\n", "ends in blanks   \n", "\r\n", "", "1\t2\t3\t4 \t5  \t6\r",
      std::string(75, 'y') + "\tz\r\n",
  };
  for (const std::string& title_line : title_lines) {
    SCOPED_TRACE(title_line);
    const std::string text = titled_short(title_line);
    const std::string_view after_colon = std::string_view(text).substr(7, text.find('\r') - 7);
    EXPECT_EQ(compiled_size(text), titled_short_compiled(compiled_size(after_colon)));
  }
}

ConstBytes bytes(const std::string& text) { return ConstBytes(reinterpret_cast<const Byte*>(text.data()), text.size()); }

// Interrupt text: carets doubled everywhere, apostrophes only where a line
// begins (at the start of the text too), TABs as they are.
TEST(InterruptText, WrittenFormAndItsSize) {
  const struct {
    std::string text, written;
  } cases[] = {
      {"^Break pressed\r\n", "^^Break pressed\r\n"},
      {"'quoted\r\n'again\n'lf\r'cr", "''quoted\r\n''again\n''lf\r''cr"},
      {"don't 'x'\r\n", "don't 'x'\r\n"},
      {"\tAL = 01h ^ 1\t\r\n", "\tAL = 01h ^^ 1\t\r\n"},
      {"^^\r\n\r\n'", "^^^^\r\n\r\n''"},
      {"\x80^\xFE", "\x80^^\xFE"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string written;
    escape_interrupt_text(bytes(c.text), written);
    EXPECT_EQ(c.written, written);
    // The growth is the number of bytes that doubling adds, not the written size.
    EXPECT_EQ(c.written.size() - c.text.size(), interrupt_text_growth(bytes(c.text)));
    // The longest start within each budget is the one whose written form fits.
    for (std::size_t budget = 0; budget <= c.written.size() + 1; ++budget) {
      // Tries all lengths as a slow reference. The written form never shrinks as the start grows,
      // so the last length that fits is the longest. For "^^" a budget of 3 gives 1, because the
      // second caret would need 4 bytes.
      std::size_t longest = 0;
      for (std::size_t length = 0; length <= c.text.size(); ++length) {
        std::string part;
        escape_interrupt_text(bytes(c.text.substr(0, length)), part);
        if (part.size() <= budget) longest = length;
      }
      EXPECT_EQ(longest, interrupt_text_within(bytes(c.text), budget)) << budget;
    }
  }
}

TEST(Titles, CaretsDoubledAndCountedAsOneColumn) {
  EXPECT_EQ("^^C/^^Break", escaped_title("^C/^Break"));
  EXPECT_EQ("", escaped_title(""));
  // A doubled caret is taken whole or not at all: one column of "^^^^" is 2 bytes. More columns
  // than the title has give its full length, as 5 for "ab" gives 2.
  const struct {
    std::string written;
    std::size_t columns, bytes;
  } cases[] = {
      {"abc", 2, 2}, {"a^^b", 2, 3}, {"a^^b", 1, 1}, {"^^^^", 2, 4}, {"^^^^", 1, 2}, {"ab", 5, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written + " " + std::to_string(c.columns));
    EXPECT_EQ(c.bytes, title_bytes_for_columns(c.written, c.columns));
  }
}

TEST(GeneratedTitles, NameBeforeTheFirstDotAndTheEntryNumber) {
  GeneratedTitles titles;
  titles.start("readme.txt");
  const std::string first = titles.generated_short();
  EXPECT_EQ("!short: readme 001\r\n\r\n^breadme 001\r\n\r\n", first);
  EXPECT_EQ(38u, first.size());

  // Starting another file sets the number back to 001, also after it has reached 1000.
  titles.start("table.lst");
  titles.next_entry_number();
  EXPECT_EQ("table 002", titles.title());
  titles.start("list.a.b");
  // 999 steps from 001 reach 1000: three digits are the least width, not a limit.
  for (int i = 1; i < 1000; ++i) titles.next_entry_number();
  EXPECT_EQ("list 1000", titles.title());
  titles.start("averyverylongname.txt");
  EXPECT_EQ("averyverylongname 001", titles.title());
  titles.start("nodot");
  EXPECT_EQ("nodot 001", titles.title());
}

}  // namespace
}  // namespace dbk
