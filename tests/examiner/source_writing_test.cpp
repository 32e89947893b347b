// How decompile writes stored texts back as source lines and what the
// compiler stores from them again: the writing of a whole entry at once
// gives what the long way gives line by line, on texts of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "source_writing.h"

namespace dbk {
namespace {

const char marker = static_cast<char>(0xFF);

// A long entry of these lines as the reader gives it: one behind the
// other, each with its zero byte.
LongEntryBody entry_of(const std::vector<StoredText>& lines) {
  LongEntryBody entry;
  for (const StoredText& line : lines) {
    entry.lines.push_back({static_cast<std::uint32_t>(entry.body.size()), static_cast<std::uint32_t>(line.size())});
    entry.body.insert(entry.body.end(), line.begin(), line.end());
    entry.body.push_back(0);
  }
  return entry;
}

std::vector<Byte> bytes_of(ConstBytes bytes) { return {bytes.begin(), bytes.end()}; }

// What dbkc stores from written lines, each with its zero byte.
std::vector<Byte> stored_lines(const std::vector<std::string>& written) {
  std::vector<Byte> out;
  for (const std::string& line : written) {
    const StoredText stored = stored_entry_line(line);
    out.insert(out.end(), stored.begin(), stored.end());
    out.push_back(0);
  }
  return out;
}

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

TEST(SourceWriting, EntryLinesWrittenAreTheLinesOneByOne) {
  std::vector<StoredText> all;
  std::string all_written = "before\n";
  std::vector<std::string> written;
  for (const TextCase& c : text_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.written, written_entry_line(c.stored));
    std::string out = "before\n";
    ByteBuffer rebuilt;
    const std::vector<Byte> stored = bytes_of(write_entry_lines(entry_of({c.stored}), out, rebuilt));
    EXPECT_EQ("before\n" + c.written + "\n", out);
    EXPECT_EQ(stored_lines({c.written}), stored);
    all.push_back(c.stored);
    all_written += c.written + "\n";
    written.push_back(c.written);
  }
  // All in one entry: the lines that need the long way among those that
  // do not.
  std::string out = "before\n";
  ByteBuffer rebuilt;
  const std::vector<Byte> stored = bytes_of(write_entry_lines(entry_of(all), out, rebuilt));
  EXPECT_EQ(all_written, out);
  EXPECT_EQ(stored_lines(written), stored);
  // One empty line, which dbkc stores without a body.
  LongEntryBody empty;
  empty.lines.push_back({0, 0});
  out.clear();
  EXPECT_EQ(std::vector<Byte>{0}, bytes_of(write_entry_lines(empty, out, rebuilt)));
  EXPECT_EQ("\n", out);
}

TEST(SourceWriting, StoredLinesAndShortTexts) {
  // What the compiler stores, worked out by hand: from written lines that
  // decompile makes, and from ones it never makes, with tabs and a CR
  // (where the compiler's own line would end).
  EXPECT_EQ(std::string("a") + marker + "\x05" + "b", stored_entry_line("a     b"));
  EXPECT_EQ("'x", stored_entry_line("''x"));
  EXPECT_EQ(std::string("a") + marker + "\x07" + "b", stored_entry_line("a\tb"));
  EXPECT_EQ(std::string("x") + marker + "\x03" + "y", stored_short_text("x   y"));
  EXPECT_EQ(std::string(1, marker) + "\x10" + "lead", stored_entry_line("\t\tlead"));
  EXPECT_EQ(std::string("col\r") + marker + "\x03" + "umn", stored_entry_line("col\r   umn"));
  EXPECT_EQ("'" + std::string(1, marker) + "\x07" + "quote", stored_entry_line("''\tquote"));
  // A short text as written reads back as what rebuilt_short_text says,
  // which is the stored text where dbkc stores that again.
  for (const TextCase& c : text_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stored_short_text(written_short_text(c.stored)), rebuilt_short_text(c.stored));
  }
  EXPECT_EQ("a b", rebuilt_short_text("a\rb"));
}

// An object file's source writes every see-also name it holds, where a
// database's decompile writes only names that read back as themselves;
// on those the two agree.
TEST(SourceWriting, InternalNamesOfBothDecompilers) {
  const struct {
    StoredText name;
    std::optional<std::string> written;
    std::string verbatim;
  } names[] = {{"plain", "plain", "plain"},
               {"two words", "\"two words\"", "\"two words\""},
               {"say \"hi\"", "'say \"hi\"'", "'say \"hi\"'"},
               {"'lead", "\"'lead\"", "\"'lead\""},
               {"x.NGO:y", "\"x.NGO:y\"", "\"x.NGO:y\""},
               {"", std::nullopt, "\"\""},
               {"a\rb", std::nullopt, "a\rb"},
               {"both \" and '", std::nullopt, "'both \" and ''"}};
  for (const auto& c : names) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    EXPECT_EQ(c.written, written_internal_name(c.name));
    EXPECT_EQ(c.verbatim, verbatim_internal_name(c.name));
  }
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
    const LongEntryBody entry = entry_of({c.stored});
    std::string out = "before\n";
    ByteBuffer rebuilt;
    const ConstBytes stored = write_entry_lines(entry, out, rebuilt);
    const std::string written = written_entry_line(c.stored);
    EXPECT_EQ("before\n" + written + "\n", out);
    EXPECT_EQ(stored_lines({written}), bytes_of(stored));
    // Told "stored again as it stands", the lines are given from the body
    // itself, not encoded again.
    EXPECT_EQ(c.as_stored, stored.data() == entry.body.data());
    // A short text has no quote or keyword rule; else it goes alike.
    const bool line_rule = !c.stored.empty() && (c.stored[0] == '!' || c.stored[0] == '\'');
    if (!line_rule && c.as_stored) {
      EXPECT_EQ(c.stored, rebuilt_short_text(c.stored));
    }
    EXPECT_EQ(stored_short_text(written_short_text(c.stored)), rebuilt_short_text(c.stored));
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
    // Entries of one to three lines, so that an LF in one line meets the
    // others.
    std::vector<StoredText> lines(1 + draw() % 3);
    std::vector<std::string> written;
    std::string expected_out;
    for (StoredText& stored : lines) {
      const std::size_t length = draw() % 12;
      for (std::size_t k = 0; k < length; ++k) stored += alphabet[draw() % sizeof alphabet];
      written.push_back(written_entry_line(stored));
      expected_out += written.back() + "\n";
    }
    SCOPED_TRACE(::testing::PrintToString(lines));
    const LongEntryBody entry = entry_of(lines);
    std::string out;
    ByteBuffer rebuilt;
    const ConstBytes stored = write_entry_lines(entry, out, rebuilt);
    ASSERT_EQ(expected_out, out);
    ASSERT_EQ(stored_lines(written), bytes_of(stored));
    // Given as it stands, it is what the entry holds.
    if (stored.data() == entry.body.data()) {
      ++told_as_stored;
      ASSERT_EQ(entry.body, bytes_of(stored));
    }
    // The same for a short text, which has no quote or keyword rule.
    const StoredText& text = lines.front();
    const StoredText short_rebuilt = rebuilt_short_text(text);
    ASSERT_EQ(stored_short_text(written_short_text(text)), short_rebuilt);
    if (short_rebuilt == text) ++short_told_as_stored;
  }
  // Both answers come up often enough to have been tried.
  EXPECT_GT(told_as_stored, 300u);
  EXPECT_LT(told_as_stored, 19000u);
  EXPECT_GT(short_told_as_stored, 1000u);
  EXPECT_LT(short_told_as_stored, 19000u);
}

}  // namespace
}  // namespace dbk
