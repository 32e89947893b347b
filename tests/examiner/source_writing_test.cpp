// How decompile writes stored texts back as source lines and what the
// compiler stores from them again: the forms that append to a buffer give
// what the forms that return a string give, on texts of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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
    // Markers that dbkc never makes from spaces stay as their bytes, which
    // it stores again as they are.
    {"space run counted FFh", std::string("a") + marker + marker + "b", std::string("a") + marker + marker + "b"},
    {"marker without a count", std::string("end") + marker, std::string("end") + marker},
    {"space run counted 1", std::string("a") + marker + "\x01" + "b", std::string("a") + marker + "\x01" + "b"},
    {"space run counted as a space", std::string("a") + marker + " b", "a" + std::string(32, ' ') + "b", false},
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

// The one-walk writing of an entry line writes what the long way writes,
// and says "stored again as it stands" exactly where dbkc, given the
// written line, stores the text it came from; short texts likewise.
struct AsStoredCase {
  const char* name;
  StoredText stored;
  bool as_stored;
};

std::string runs(std::initializer_list<int> counts) {
  std::string out;
  for (const int count : counts) out += std::string(1, marker) + static_cast<char>(count);
  return out;
}

const AsStoredCase as_stored_cases[] = {
    {"plain", "Hello, world", true},
    {"empty", "", true},
    {"one run", "a" + runs({5}) + "b", true},
    {"run at both ends", runs({3}) + "x" + runs({200}), true},
    {"shortest run", "a" + runs({3}) + "b", true},
    {"run of two markers", "a" + runs({254, 6}) + "b", true},
    {"full run and two spaces", "a" + runs({254}) + "  b", true},
    {"full run and one space at the end", "a" + runs({254}) + " ", true},
    {"one and two spaces", "a b  c ", true},
    {"leading quote", "'quoted" + runs({4}) + "x", true},
    {"display codes", "^bbold^b ^a1Fx ^^", true},
    {"count of a tab, looked at the long way", "a" + runs({9}) + "b", false},
    {"count of a line end, the long way", "a" + runs({13}) + "b" + runs({10}), false},
    {"count of a space", "a" + runs({32}) + "b", true},
    {"keyword line", "!short: x", false},
    {"bang that is no keyword", "!hello", false},
    {"three spaces as written", "x   y", false},
    {"count of two", "a" + runs({2}) + "b", false},
    {"count of zero", "a" + runs({0}) + "b", false},
    {"counted FFh", "a" + runs({255}) + "b", false},
    {"marker without a count", std::string("end") + marker, false},
    {"space in front of a run", "a " + runs({4}) + "b", false},
    {"space behind a short run", "a" + runs({4}) + " b", false},
    {"short run before another", "a" + runs({4, 5}) + "b", false},
    {"full run and three spaces", "a" + runs({254}) + "   b", false},
    {"full run, a space, a run", "a" + runs({254}) + " " + runs({3}), false},
    {"tab", "a\tb", false},
    {"line ends", "a\rb\nc", false},
};

TEST(SourceWriting, EntryLinesWrittenInOneWalkAreTheLongWay) {
  for (const AsStoredCase& c : as_stored_cases) {
    SCOPED_TRACE(c.name);
    std::string out = "before\n";
    EXPECT_EQ(c.as_stored, append_entry_line_as_stored(c.stored, out));
    EXPECT_EQ("before\n" + written_entry_line(c.stored), out);
    if (c.as_stored) {
      EXPECT_EQ(c.stored, stored_entry_line(out.substr(7)));
    }
    // A short text has no quote or keyword rule; else it goes alike.
    const bool line_rule = !c.stored.empty() && (c.stored[0] == '!' || c.stored[0] == '\'');
    if (!line_rule) {
      EXPECT_EQ(c.as_stored, short_text_stored_again(c.stored));
    }
  }
}

// Texts drawn from the bytes that matter (spaces, markers and counts,
// quotes, '!', line ends, tabs), so that every way of standing next to one
// another comes up: the answer is never "as stored" where dbkc would store
// another text, and the written line is always the long way's.
TEST(SourceWriting, EntryLinesWrittenInOneWalkOnDrawnTexts) {
  const char alphabet[] = {'a', ' ', marker, '\x03', '\x02', '\xFE', '\x05', '\'', '!', '\t', '\r', '\n', 'z'};
  std::mt19937 draw(13);
  std::size_t told_as_stored = 0, short_told_as_stored = 0;
  for (int n = 0; n < 20000; ++n) {
    StoredText stored;
    const std::size_t length = draw() % 12;
    for (std::size_t k = 0; k < length; ++k) stored += alphabet[draw() % sizeof alphabet];
    SCOPED_TRACE(::testing::PrintToString(stored));
    std::string out;
    const bool same = append_entry_line_as_stored(stored, out);
    ASSERT_EQ(written_entry_line(stored), out);
    // Told that it holds no LF, where it holds none.
    if (stored.find('\n') == std::string::npos) {
      std::string told;
      ASSERT_EQ(same, append_entry_line_as_stored(stored, told, false));
      ASSERT_EQ(out, told);
    }
    if (same) {
      ++told_as_stored;
      ASSERT_EQ(stored, stored_entry_line(out));
    }
    // The same for a short text, which has no quote or keyword rule.
    if (short_text_stored_again(stored)) {
      ++short_told_as_stored;
      ASSERT_EQ(stored, stored_short_text(written_short_text(stored)));
    }
  }
  // Both answers come up often enough to have been tried.
  EXPECT_GT(told_as_stored, 1000u);
  EXPECT_LT(told_as_stored, 19000u);
  EXPECT_GT(short_told_as_stored, told_as_stored);
  EXPECT_LT(short_told_as_stored, 19000u);
}

}  // namespace
}  // namespace dbk
