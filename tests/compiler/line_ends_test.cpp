// A source gives the same object file whether its lines end in CR LF, in LF
// or in CR, also when it is larger than one window.
#include <gtest/gtest.h>

#include "compiler_test_support.h"

namespace dbk::testing {
namespace {

const std::vector<std::string> rich_source = {
    "' a guide with every kind of line",
    "",
    "Before the list",
    "!short: \tFirst entry",
    "Text of the first",
    "''quoted",
    "' a comment inside",
    "",
    "   indented   runs",
    "!seealso: Second \"Third one\" other.ngo:Far",
    "",
    "",
    "!short:Second",
    "!file: remote.ngo",
    "",
    "!short:Third one",
    "",
    "!short:Last",
    "tab\there",
    "!seealso: First",
    "after the last entry",
};

std::string big_source() {
  std::vector<std::string> lines;
  for (int i = 0; i < 900; ++i) {
    lines.push_back("!short: Entry " + std::to_string(i));
    lines.push_back("");
    lines.push_back("    Line one of entry " + std::to_string(i) + " with some words in it");
    lines.push_back("\tLine two\tof it");
    if (i % 3 == 0) lines.push_back("!seealso: \"Entry " + std::to_string(i + 1) + "\" x.ngo:y");
    lines.push_back("");
  }
  return source_of(lines);
}

std::string with_line_ends(const std::string& crlf_text, std::string_view line_end) {
  std::string text;
  for (std::size_t at = 0; at < crlf_text.size(); ++at) {
    if (crlf_text.compare(at, 2, "\r\n") == 0) {
      text += line_end;
      ++at;
    } else {
      text += crlf_text[at];
    }
  }
  return text;
}

struct Output {
  RunResult result;
  std::string object;
};

Output compile(const std::string& source) {
  TempDir dir;
  dir.write("a.txt", source);
  Output output;
  output.result = run_dbkc(dir, {"a.txt"});
  output.object = dir.read("a.ngo");
  return output;
}

TEST(LineEnds, CrLfLfAndCrGiveTheSameObjectFile) {
  struct Case {
    std::string name;
    std::string source;  // with CR LF
  } cases[] = {
      {"rich source", source_of(rich_source)},
      {"no line end at the end", source_of(rich_source) + "last line without end"},
      {"larger than the window", big_source()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Output crlf = compile(c.source);
    ASSERT_EQ(0, crlf.result.exit_code) << crlf.result.output;
    ASSERT_FALSE(crlf.object.empty());
    for (std::string_view line_end : {"\n", "\r"}) {
      SCOPED_TRACE(line_end == "\n" ? "LF" : "CR");
      const Output other = compile(with_line_ends(c.source, line_end));
      EXPECT_EQ(crlf.result.output, other.result.output);
      EXPECT_EQ(hex_dump(crlf.object), hex_dump(other.object));
    }
    // A DOS end-of-file mark behind the text is not read as text.
    const Output marked = compile(c.source + "\x1A");
    EXPECT_EQ(hex_dump(crlf.object), hex_dump(marked.object));
  }
}

// Line ends that change kind part way, past the first window, or only in
// the last line: the second reading of the source still reads them all.
TEST(LineEnds, MixedLineEndsInABigSource) {
  const std::string crlf = big_source();
  const Output expected = compile(crlf);
  const std::size_t half = crlf.find("\r\n", crlf.size() / 2) + 2;
  const std::size_t last = crlf.rfind("\r\n", crlf.size() - 3) + 2;
  const std::string sources[] = {
      crlf.substr(0, half) + with_line_ends(crlf.substr(half), "\n"),
      with_line_ends(crlf.substr(0, half), "\n") + crlf.substr(half),
      crlf.substr(0, last) + with_line_ends(crlf.substr(last), "\n"),
  };
  for (const std::string& source : sources) {
    const Output mixed = compile(source);
    EXPECT_EQ(expected.result.output, mixed.result.output);
    EXPECT_EQ(hex_dump(expected.object), hex_dump(mixed.object));
  }
}

TEST(LineEnds, ABigSourceIsChainedThroughAllItsEntries) {
  const std::string object = unscrambled(compile(big_source()).object);
  const std::vector<Block> blocks = blocks_of(object);
  ASSERT_EQ(1u + 900 + 1, blocks.size());
  for (std::size_t i = 1; i <= 900; ++i) {
    const BlockHeader& header = blocks[i].header;
    SCOPED_TRACE(i);
    EXPECT_EQ(i - 1, header.parent_index);
    // The empty line and the two text lines; without a see-also line the
    // empty line in front of the next "!short:" belongs to the entry too.
    EXPECT_EQ((i - 1) % 3 == 0 ? 3 : 4, header.count);
    EXPECT_EQ(i == 1 ? no_position : blocks[i - 1].position, header.previous_position);
    EXPECT_EQ(i == 900 ? no_position : blocks[i + 1].position, header.next_position);
    EXPECT_EQ(blocks[i].position, dword_at(object, 34 + 6 * (i - 1)));
  }
}

}  // namespace
}  // namespace dbk::testing
