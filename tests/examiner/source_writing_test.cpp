// How decompile writes stored texts back as source lines and what the
// compiler stores from them again: the forms that append to a buffer give
// what the forms that return a string give, on texts of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "source_writing.h"

namespace dbk {
namespace {

const char marker = static_cast<char>(0xFF);

struct TextCase {
  const char* name;
  StoredText stored;
  std::string written;          // what written_entry_line gives
  bool compiler_stores = true;  // a text that dbkc stores from some line
};

const TextCase text_cases[] = {
    {"plain", "Hello, world", "Hello, world"},
    {"space run", std::string("a") + marker + "\x05" + "b", "a     b"},
    {"space run counted FFh", std::string("a") + marker + marker + "b", "a" + std::string(255, ' ') + "b", false},
    {"marker without a count", std::string("end") + marker, "end", false},
    {"leading quote", "'quoted", "''quoted"},
    {"two leading quotes", "''twice", "'''twice"},
    {"keyword line", "!short: not a keyword here", " !short: not a keyword here", false},
    {"keyword line in capitals", "!SEEALSO: x", " !SEEALSO: x", false},
    {"bang that is no keyword", "!hello", "!hello", false},
    {"line ends and a tab", "a\rb\nc\td", "a b c d", false},
    {"three spaces as written", "x   y", "x   y", false},
    {"blanks at both ends", "  both  ", "  both  "},
    {"empty", "", ""},
    {"display codes", "^bbold^b ^a1Fx ^^", "^bbold^b ^a1Fx ^^"},
};

TEST(SourceWriting, LinesAppendedAreTheLinesReturned) {
  for (const TextCase& c : text_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.written, written_entry_line(c.stored));
    std::string out = "before\n";
    append_written_entry_line(c.stored, out);
    EXPECT_EQ("before\n" + c.written, out);
    // Told that the text holds no line end or tab, where it holds none.
    if (!holds_breaks(c.stored)) {
      std::string told = "before\n";
      append_written_entry_line(c.stored, told, false);
      EXPECT_EQ("before\n" + c.written, told);
    }
  }
}

TEST(SourceWriting, StoredLinesAndShortTextsAppendedAreTheOnesReturned) {
  std::vector<std::string> written;
  for (const TextCase& c : text_cases) written.push_back(c.written);
  // Written lines that decompile never makes, which a caller may give:
  // tabs, a CR (where the compiler's own line would end), both.
  for (const char* more : {"a\tb", "\t\tlead", "col\r   umn", "tab\tand\rcr  three   ", "''\tquote"})
    written.emplace_back(more);
  for (const std::string& line : written) {
    SCOPED_TRACE(::testing::PrintToString(line));
    const StoredText stored = stored_entry_line(line);
    ByteBuffer buffer;
    buffer.append(1, Byte{0x55});
    append_stored_entry_line(line, buffer);
    // Built whole, not by inserting into a one-byte vector, which an
    // optimised GCC 12 takes for a write out of bounds.
    std::vector<Byte> expected(stored.size() + 2, Byte{0x55});
    std::copy(stored.begin(), stored.end(), expected.begin() + 1);
    expected.back() = 0;
    EXPECT_EQ(expected, std::vector<Byte>(buffer.bytes().begin(), buffer.bytes().end()));
    const StoredText short_text = stored_short_text(line);
    ByteBuffer short_buffer;
    append_stored_short_text(line, short_buffer);
    std::vector<Byte> expected_short(short_text.begin(), short_text.end());
    expected_short.push_back(0);
    EXPECT_EQ(expected_short, std::vector<Byte>(short_buffer.bytes().begin(), short_buffer.bytes().end()));
  }
  // What the compiler stores, worked out by hand.
  EXPECT_EQ(std::string("a") + marker + "\x05" + "b", stored_entry_line("a     b"));
  EXPECT_EQ("'x", stored_entry_line("''x"));
  EXPECT_EQ(std::string("a") + marker + "\x07" + "b", stored_entry_line("a\tb"));
  EXPECT_EQ(std::string("x") + marker + "\x03" + "y", stored_short_text("x   y"));
}

// Every written line of the table reads back as the stored text it came
// from, where the text is one the compiler stores.
TEST(SourceWriting, WrittenLinesReadBackAsTheyWereStored) {
  for (const TextCase& c : text_cases) {
    SCOPED_TRACE(c.name);
    if (c.compiler_stores) {
      EXPECT_EQ(c.stored, stored_entry_line(c.written));
    }
  }
}

}  // namespace
}  // namespace dbk
