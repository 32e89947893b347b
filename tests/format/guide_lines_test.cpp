// The line routines: keyword lines, comment and text lines, see-also names,
// tab expansion and the encoding of space runs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "guide_lines.h"

namespace dbk {
namespace {

ConstBytes bytes_of(std::string_view text) {
  return {reinterpret_cast<const Byte*>(text.data()), text.size()};
}

LineData window_of(std::string_view text, bool exhausted = true) {
  LineData data;
  data.bytes = bytes_of(text);
  data.input_exhausted = exhausted;
  const std::size_t cr = text.rfind('\r');
  data.last_line_end = cr == std::string_view::npos ? 0 : cr;
  return data;
}

std::vector<Byte> encoded(std::string_view text) {
  std::vector<Byte> out;
  const std::size_t length = compress_spaces(text, out);
  EXPECT_EQ(out.size(), length + 1);
  return out;
}

TEST(MatchKeyword, RecognisesKeywordsInEitherCaseAndNothingElse) {
  struct Case {
    std::string_view text;
    std::optional<std::uint8_t> kind;
    std::size_t after_colon;
  } cases[] = {
      {"!short: One\r\n", kind_short, 7},
      {"!SHORT:", kind_short, 7},
      {"!SeeAlso: a", kind_see_also, 9},
      {"!file:b.ngo", kind_file, 6},
      {"!shortcut\r\n", std::nullopt, 0},
      {"!short\r\n", std::nullopt, 0},
      {"!shor", std::nullopt, 0},  // the data ends inside the keyword
      {"!", std::nullopt, 0},
      {" !short:", std::nullopt, 0},
      {"!menu:", std::nullopt, 0},
      // Eight bytes and more behind the '!' are compared as one word: only
      // letters match in either case, every other byte as it stands.
      {"!sHoRt: text", kind_short, 7},
      {"!SEEALSO:\"x\"", kind_see_also, 9},
      {"!FILE:a.ngo", kind_file, 6},
      {"!short\x1A more", std::nullopt, 0},
      {"!SHORT; more", std::nullopt, 0},
      {"![hort: more", std::nullopt, 0},
      {"!\xD3hort: more", std::nullopt, 0},
      {"!seealsO  more", std::nullopt, 0},
      {"!fil:e more", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const std::optional<KeywordMatch> match = match_keyword(bytes_of(c.text), 0, guide_keywords);
    ASSERT_EQ(c.kind.has_value(), match.has_value());
    if (match) {
      EXPECT_EQ(*c.kind, match->kind);
      EXPECT_EQ(c.after_colon, match->after_colon);
    }
  }
}

TEST(MatchKeyword, UsesTheTableItIsGiven) {
  const Keyword link_keywords[] = {{"name:", 2}, {"credits:", 3}, {"menu:", 4}};
  const std::optional<KeywordMatch> match = match_keyword(bytes_of("x!Menu:Intro"), 1, link_keywords);
  ASSERT_TRUE(match);
  EXPECT_EQ(4, match->kind);
  EXPECT_EQ(7u, match->after_colon);
  EXPECT_FALSE(match_keyword(bytes_of("!short:"), 0, link_keywords));
  const std::optional<KeywordMatch> long_data = match_keyword(bytes_of("!CREDITS: Ann and Bob"), 0, link_keywords);
  ASSERT_TRUE(long_data);
  EXPECT_EQ(3, long_data->kind);
  // A keyword longer than a word is still compared byte by byte.
  const Keyword long_keywords[] = {{"copyright:", 7}};
  const std::optional<KeywordMatch> long_keyword = match_keyword(bytes_of("!Copyright: 1991"), 0, long_keywords);
  ASSERT_TRUE(long_keyword);
  EXPECT_EQ(11u, long_keyword->after_colon);
  EXPECT_FALSE(match_keyword(bytes_of("!Copyleft: 1991"), 0, long_keywords));
}

TEST(ScanToKeyword, ClassifiesLinesOnTheWay) {
  struct Case {
    std::string_view name;
    std::string_view text;
    bool keyword;
    std::uint8_t kind;
    std::size_t line_ends;
    std::optional<std::size_t> first_text;
    std::size_t bytes_left;
  } cases[] = {
      {"keyword first", "!short: a\r\n", true, kind_short, 0, std::nullopt, 11},
      {"comment then keyword", "' note\r\n!file: x\r\n", true, kind_file, 1, std::nullopt, 10},
      {"two quotes are text", "''quoted\r\n!seealso: a\r\n", true, kind_see_also, 1, 0, 13},
      {"empty line is text", "' c\r\n\r\n!file: x", true, kind_file, 2, 5, 8},
      {"blank before ! is text", " !short: a\r\n!short: b", true, kind_short, 1, 0, 9},
      {"no keyword", "Hello\r\nWorld", false, kind_none, 1, 0, 5},
      {"ends on CR", "Hello\r\n", false, kind_none, 1, 0, 0},
      {"comments only", "'a\r\n'b\r\n", false, kind_none, 2, std::nullopt, 0},
      {"lone quote at end", "'a\r\n'", false, kind_none, 1, std::nullopt, 1},
      {"empty data", "", false, kind_none, 0, std::nullopt, 0},
      {"lone CR ends lines", "a\r'b\r!short:", true, kind_short, 2, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const ScanResult result = scan_to_keyword(window_of(c.text), 0, guide_keywords);
    EXPECT_EQ(c.keyword, result.keyword_found);
    EXPECT_EQ(c.kind, result.kind);
    EXPECT_EQ(c.line_ends, result.line_ends_passed);
    EXPECT_EQ(c.first_text, result.first_text_line);
    EXPECT_EQ(c.bytes_left, result.bytes_left);
    if (c.keyword) {
      EXPECT_EQ(c.text.size() - c.bytes_left, result.keyword_position);
    }
  }
}

TEST(ScanToKeyword, LeavesAnIncompleteLastLineForTheNextFill) {
  // The keyword line has no CR yet and more input is to come: the scan must
  // not act on it, and reports its bytes as the tail to carry.
  const std::string_view text = "text\r\n!short: par";
  const ScanResult waiting = scan_to_keyword(window_of(text, false), 0, guide_keywords);
  EXPECT_FALSE(waiting.keyword_found);
  EXPECT_EQ(1u, waiting.line_ends_passed);
  EXPECT_EQ(11u, waiting.bytes_left);
  EXPECT_EQ(6u, waiting.stop_position);

  const ScanResult no_cr_at_all = scan_to_keyword(window_of("!short: x", false), 0, guide_keywords);
  EXPECT_FALSE(no_cr_at_all.keyword_found);
  EXPECT_EQ(9u, no_cr_at_all.bytes_left);

  const ScanResult at_end = scan_to_keyword(window_of(text, true), 0, guide_keywords);
  EXPECT_TRUE(at_end.keyword_found);
  EXPECT_EQ(6u, at_end.keyword_position);
}

TEST(ScanToKeyword, PassesTheLineFeedOfALineEndSplitByAFill) {
  const ScanResult result = scan_to_keyword(window_of("\n!file: a\r\n"), 0, guide_keywords);
  EXPECT_TRUE(result.keyword_found);
  EXPECT_EQ(1u, result.keyword_position);
  EXPECT_EQ(7u, result.after_colon);
}

// What a scan must give, read line by line without any shortcut.
ScanResult scan_line_by_line(const LineData& data, std::size_t position) {
  ScanResult result;
  const ConstBytes bytes = data.bytes;
  const auto stop_at = [&](std::size_t at) {
    result.stop_position = std::min(at, bytes.size());
    result.bytes_left = bytes.size() - result.stop_position;
    return result;
  };
  for (;;) {
    if (position < bytes.size() && bytes[position] == '\n') ++position;
    if (!line_is_complete(data, position) || position >= bytes.size()) return stop_at(position);
    if (const auto match = match_keyword(bytes, position, guide_keywords)) {
      result.keyword_found = true;
      result.kind = match->kind;
      result.keyword_position = result.stop_position = position;
      result.after_colon = match->after_colon;
      result.bytes_left = bytes.size() - position;
      return result;
    }
    if (!result.first_text_line) {
      if (bytes[position] == '\'' && position + 1 >= bytes.size()) return stop_at(position);
      if (bytes[position] != '\'' || bytes[position + 1] == '\'') result.first_text_line = position;
    }
    std::size_t cr = position;
    while (cr < bytes.size() && bytes[cr] != '\r') ++cr;
    if (cr >= bytes.size()) return stop_at(position);
    ++result.line_ends_passed;
    if (cr + 1 >= bytes.size()) return stop_at(bytes.size());
    position = cr + 1;
  }
}

// The scan passes runs of text lines in bulk; it must end where a line by
// line reading ends, with the same counts, whatever the lines and the fill.
TEST(ScanToKeyword, PassesTextLinesInBulkAsLineByLine) {
  // Long lines too, so that the bulk counts run over many vector steps.
  const std::string long_line(70, 't');
  const std::string_view pieces[] = {"text", "!short: a", "!seealso: b", "!file: c", "'note", "''q",
                                     "!other", "a!b", "", " !short: x", "!", "!SHORT:y", long_line};
  const std::string_view ends[] = {"\r\n", "\r", "\r\n"};
  std::mt19937 random(11);
  for (int i = 0; i < 6000; ++i) {
    std::string text;
    const int lines = static_cast<int>(random() % 12);
    for (int l = 0; l < lines; ++l)
      text += std::string(pieces[random() % std::size(pieces)]) + std::string(ends[random() % 3]);
    if (random() % 2) text += pieces[random() % std::size(pieces)];  // no line end yet
    for (bool exhausted : {true, false}) {
      SCOPED_TRACE(::testing::PrintToString(text) + (exhausted ? " exhausted" : " more to come"));
      const LineData data = window_of(text, exhausted);
      const std::size_t start = text.size() > 2 ? random() % 3 : 0;
      const ScanResult expected = scan_line_by_line(data, start);
      const ScanResult got = scan_to_keyword(data, start, guide_keywords);
      EXPECT_EQ(expected.keyword_found, got.keyword_found);
      EXPECT_EQ(expected.line_ends_passed, got.line_ends_passed);
      EXPECT_EQ(expected.first_text_line, got.first_text_line);
      EXPECT_EQ(expected.kind, got.kind);
      EXPECT_EQ(expected.keyword_position, got.keyword_position);
      EXPECT_EQ(expected.after_colon, got.after_colon);
      EXPECT_EQ(expected.bytes_left, got.bytes_left);
      EXPECT_EQ(expected.stop_position, got.stop_position);
    }
  }
}

TEST(ScanToKeyword, CanEndAtTheFirstTextLine) {
  const ScanResult result =
      scan_to_keyword(window_of("'note\r\ntext\r\nmore\r\n!seealso: a\r\n"), 0, guide_keywords,
                      ScanEnd::first_text_line);
  EXPECT_FALSE(result.keyword_found);
  EXPECT_EQ(7u, result.first_text_line);
  EXPECT_EQ(7u, result.stop_position);
}

TEST(LineMovers, SkipLineAndEmptyLines) {
  const ConstBytes data = bytes_of("ab\r\ncd\re");
  EXPECT_EQ(std::optional<std::size_t>(4), skip_line(data, 0));
  EXPECT_EQ(std::optional<std::size_t>(7), skip_line(data, 4));
  EXPECT_FALSE(skip_line(data, 7));
  EXPECT_EQ(std::optional<std::size_t>(2), skip_line(bytes_of("a\r"), 0));

  EXPECT_EQ(6u, skip_empty_lines(bytes_of("\r\n\r\n\r\nx"), 0));
  EXPECT_EQ(3u, skip_empty_lines(bytes_of("\r\r\nx\r\n"), 0));  // lone CR lines too
  EXPECT_EQ(0u, skip_empty_lines(bytes_of("x\r\n"), 0));
  EXPECT_EQ(2u, skip_empty_lines(bytes_of("\r\n"), 0));
}

TEST(CopyLineExpandTabs, ExpandsToStopsEveryEightColumns) {
  struct Case {
    std::string_view line;
    std::string_view expanded;
  } cases[] = {
      {"plain\r\n", "plain"},
      {"\tx\r\n", "        x"},
      {"abc\tx", "abc     x"},
      {"abcdefg\tx\r", "abcdefg x"},
      {"abcdefgh\tx\r", "abcdefgh        x"},
      {"\t\t", "                "},
      {"\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    std::string out = "old contents";
    const CopiedLine copied = copy_line_expand_tabs(bytes_of(c.line), 0, out);
    EXPECT_EQ(c.expanded, out);
    EXPECT_EQ(c.expanded.size(), copied.length);
    EXPECT_EQ(c.line.size(), copied.next_position);
  }
}

TEST(CopyLineExpandTabs, CopiesLinesLongerThanTheOldLineBuffer) {
  std::string line(5000, 'x');
  line[1500] = '\t';
  line += "\r\nnext";
  std::string out;
  const CopiedLine copied = copy_line_expand_tabs(bytes_of(line), 0, out);
  EXPECT_EQ(5000u - 1 + 4, copied.length);  // column 1500 tabs to 1504
  EXPECT_EQ(5002u, copied.next_position);
  EXPECT_EQ(std::string(4, ' '), out.substr(1500, 4));
}

TEST(CompressSpaces, EncodesRunsOfThreeOrMoreSpaces) {
  const auto run = [](std::size_t n) { return std::string(n, ' '); };
  struct Case {
    std::string text;
    std::vector<Byte> bytes;
  } cases[] = {
      {"a" + run(3) + "b", {0x61, 0xFF, 0x03, 0x62, 0x00}},
      {"a b", {0x61, 0x20, 0x62, 0x00}},
      {"a  b", {0x61, 0x20, 0x20, 0x62, 0x00}},
      {run(8), {0xFF, 0x08, 0x00}},
      {"", {0x00}},
      {run(254) + "x", {0xFF, 0xFE, 0x78, 0x00}},
      // Longer runs become several pairs, none with a count of FFh; a
      // remainder of one or two spaces stays spaces.
      {run(255), {0xFF, 0xFE, 0x20, 0x00}},
      {run(256), {0xFF, 0xFE, 0x20, 0x20, 0x00}},
      {run(257), {0xFF, 0xFE, 0xFF, 0x03, 0x00}},
      {run(508), {0xFF, 0xFE, 0xFF, 0xFE, 0x00}},
      {run(1000) + "!", {0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xEE, 0x21, 0x00}},
      {std::string("ab\0cd", 5), {0x61, 0x62, 0x00}},  // the text ends at its zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(c.bytes, encoded(c.text));
  }
}

TEST(CompressSpaces, AppendsBehindWhatIsThere) {
  std::vector<Byte> out{0x41, 0x00};
  EXPECT_EQ(2u, compress_spaces("bc", out));
  EXPECT_EQ((std::vector<Byte>{0x41, 0x00, 0x62, 0x63, 0x00}), out);
}

// The text line encoder must store what expanding tabs and then encoding
// spaces stores, on its quick path as on its slow one.
TEST(EncodeTextLine, StoresWhatTabExpansionAndSpaceEncodingStore) {
  const std::string_view lines[] = {
      "", "plain words, single spaces", "\tleading tab", "  \t mixed lead", "a\tb\t\tc",
      "two  spaces stay", "three   spaces", "trailing   ", "ends in two  ", "x\0after zero",
      "\0", std::string_view("tab\0\tafter", 11), "\r\nnext line", "cr only\rnext",
  };
  std::vector<std::string> cases(std::begin(lines), std::end(lines));
  for (std::size_t run : {253u, 254u, 255u, 256u, 257u, 508u, 509u, 510u, 2033u}) {
    cases.push_back("a" + std::string(run, ' ') + "b");
    cases.push_back(std::string(run, ' ') + "leading run");
    cases.push_back(std::string(run / 8, '\t') + " leading tabs");
  }
  std::mt19937 random(7);
  const std::string alphabet = "ab  \t\t\0\xFF";
  for (int i = 0; i < 2000; ++i) {
    std::string line(random() % 100, ' ');
    for (char& c : line) c = alphabet[random() % alphabet.size()];
    // Half the lines have a line end and a rest behind them.
    cases.push_back(line + (i % 2 ? "\r\n" + std::string(20, 'r') : ""));
  }
  // Plain lines of up to 150 bytes with one byte that needs encoding, or
  // none, anywhere in them; what follows the CR holds such bytes too, and
  // must not count.
  const std::string_view specials[] = {"\t", std::string_view("\0", 1), "   "};
  for (int i = 0; i < 3000; ++i) {
    std::string line(random() % 150, 'w');
    if (i % 4 != 0 && !line.empty())
      line.insert(random() % line.size(), specials[random() % std::size(specials)]);
    cases.push_back(line + "\r\n" + std::string(random() % 80, 'r') + "\t   " + std::string(80, 'r'));
  }
  for (const std::string& line : cases) {
    SCOPED_TRACE(::testing::PrintToString(line));
    std::string expanded;
    const CopiedLine copied = copy_line_expand_tabs(bytes_of(line), 0, expanded);
    std::vector<Byte> expected = {0x55};
    compress_spaces(expanded, expected);
    ByteBuffer buffer;
    buffer.append(1, 0x55);
    const CopiedLine encoded_line = encode_text_line(bytes_of(line), 0, buffer);
    const std::vector<Byte> stored(buffer.bytes().begin(), buffer.bytes().end());
    EXPECT_EQ(expected, stored);
    EXPECT_EQ(stored.size() - 2, encoded_line.length);
    EXPECT_EQ(copied.next_position, encoded_line.next_position);
  }
}

// A run of text lines ends at a line the caller must look at itself, or
// once the bytes stored pass the limit; what it stores is what storing the
// lines one by one stores.
TEST(EncodeTextLines, StopsWhereTheCallerMustLook) {
  struct Case {
    std::string_view name;
    std::string_view text;
    bool exhausted;
    std::size_t limit;
    std::size_t lines;
    std::string_view rest;  // from where the run stopped
  } cases[] = {
      {"keyword line", "a\r\n\tb\r\n!short: x\r\n", true, 1000, 2, "!short: x\r\n"},
      {"other '!' line", "a\r\n!note\r\n", true, 1000, 1, "!note\r\n"},
      {"comment line", "a\r\n'note\r\nb\r\n", true, 1000, 1, "'note\r\nb\r\n"},
      {"line not whole yet", "a\r\nb\r\npart", false, 1000, 2, "part"},
      {"last line of the input", "a\r\nlast", true, 1000, 2, ""},
      {"limit passed", "aaaa\r\nbbbb\r\ncccc\r\n", true, 9, 2, "cccc\r\n"},
      {"limit reached, not passed", "aaaa\r\nbbbb\r\ncccc\r\n", true, 10, 3, ""},
      {"nothing to take", "!short: x\r\n", true, 1000, 0, "!short: x\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LineData data = window_of(c.text, c.exhausted);
    ByteBuffer run, one_by_one;
    const EncodedLines result = encode_text_lines(data, 0, run, 0, c.limit);
    EXPECT_EQ(c.lines, result.line_count);
    EXPECT_EQ(c.rest, c.text.substr(result.next_position));
    std::size_t position = 0;
    for (std::size_t i = 0; i < c.lines; ++i) position = encode_text_line(data.bytes, position, one_by_one).next_position;
    EXPECT_EQ(position, result.next_position);
    EXPECT_EQ(std::vector<Byte>(one_by_one.bytes().begin(), one_by_one.bytes().end()),
              std::vector<Byte>(run.bytes().begin(), run.bytes().end()));
    EXPECT_EQ(run.size(), result.stored);
  }
}

// The search for a line's CR looks at the first bytes itself and leaves
// the rest to the library: every position, before and past that
// boundary, and data that ends without a CR.
TEST(LineEndOf, FindsTheCrWhereverItIs) {
  for (std::size_t size = 0; size < 100; ++size) {
    for (std::size_t cr = 0; cr <= size; ++cr) {
      std::string text(size, 'x');
      if (cr < size) text[cr] = '\r';
      for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{17}}) {
        if (from > size) continue;
        const std::size_t expected = cr >= from ? cr : size;
        EXPECT_EQ(expected, line_end_of(bytes_of(text), from)) << "size " << size << ", CR at " << cr << ", from " << from;
      }
    }
  }
}

TEST(ScanName, ReadsTheThreeFormsOfSeeAlsoName) {
  struct Case {
    std::string_view line;  // the name starts at 0; the line ends at its CR
    bool ok;
    std::string_view name;
    bool external;
    std::size_t end;
  } cases[] = {
      {"one two\r\n", true, "one", false, 3},
      {"one\r\n", true, "one", false, 3},
      {"\"two words\" x\r\n", true, "two words", false, 11},
      {"'two words'tail x\r\n", true, "two words", false, 11},
      {"\"unclosed name\r\n", false, "", false, 0},
      {"\"\" x\r\n", false, "", false, 0},
      {"'a\"\r\n", false, "", false, 0},
      {"other.ngo:Three\r\n", true, "other.ngo:Three", true, 15},
      {"OTHER.NGO:Three x\r\n", true, "OTHER.NGO:Three", true, 15},
      {"x.ngo:\"Two Words\" y\r\n", true, "x.ngo:\"Two Words\"", true, 17},
      {"x.ngo:'' y\r\n", true, "x.ngo:''", true, 8},
      {"x.ngo:\"open\r\n", false, "", false, 0},
      {"x.ngo: y\r\n", true, "x.ngo:", true, 6},
      {"a.ngo:\r\n", true, "a.ngo:", false, 6},  // six characters to the line end
      {"a.ngo:B\r\n", true, "a.ngo:B", true, 7},
      {".ngo:abc\r\n", true, ".ngo:abc", false, 8},  // the marker must not stand first
      {"ab c.ngo:x\r\n", true, "ab", false, 2},  // the search stops at a blank
      {"a\tb\r\n", true, "a", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    const ConstBytes data = bytes_of(c.line);
    const std::size_t line_end = c.line.find('\r');
    const std::optional<ScannedName> name = scan_name(data, 0, line_end);
    ASSERT_EQ(c.ok, name.has_value());
    if (!name) continue;
    EXPECT_EQ(c.name, c.line.substr(name->start, name->length));
    EXPECT_EQ(c.external, name->external);
    EXPECT_EQ(c.end, name->end);
  }
}

TEST(ScanName, NeverReadsPastTheData) {
  // The line end given may lie past the data when no CR is left.
  const std::string_view text = "x.ngo:\"ab";
  EXPECT_FALSE(scan_name(bytes_of(text), 0, 100));
  const std::optional<ScannedName> plain = scan_name(bytes_of("word"), 0, 100);
  ASSERT_TRUE(plain);
  EXPECT_EQ(4u, plain->length);
  EXPECT_FALSE(scan_name(bytes_of("word"), 4, 4));
}

}  // namespace
}  // namespace dbk
