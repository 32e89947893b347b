// Reading a source: its kind, the order of keyword lines, the see-also name
// forms and the messages with their line numbers, through the real dbkc.
#include <gtest/gtest.h>

#include "compiler_test_support.h"

namespace dbk::testing {
namespace {

// The whole output of a run that ends in pass 1. Each message must bring its own CR LF; with no
// messages this is also the output for a source that holds nothing to compile.
std::string refused(const std::string& messages) {
  return dbkc_banner + "  Compiling a.txt\r\n  Pass #1 - reading\r\n" + messages + "\r\n\r\n";
}

struct ReadCase {
  std::string name;
  std::string source;
  std::string messages;  // empty: the source compiles
};

// A source that compiles need only reach pass 3 and leave its object file. A refused one is
// compared by its whole output, so an additional message or a start of pass 2 fails the test too.
void expect_read(const ReadCase& c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  dir.write("a.txt", c.source);
  const RunResult result = run_dbkc(dir, {"a.txt"});
  if (c.messages.empty()) {
    EXPECT_EQ(0, result.exit_code) << result.output;
    EXPECT_TRUE(dir.exists("a.ngo"));
    EXPECT_NE(std::string::npos, result.output.find("Pass #3")) << result.output;
  } else {
    EXPECT_EQ(refused(c.messages), result.output);
    EXPECT_EQ(3, result.exit_code);
    EXPECT_FALSE(dir.exists("a.ngo"));
  }
}

TEST(ReadingPass, RefusesTheSixKeywordPairs) {
  // Rows are named by the line kind before and the one refused. Comments leave the kind before
  // unchanged, while an empty line counts as text and so turns "short, file" into "text, file". An
  // error does not end pass 1: the last row gets both messages, and only then does the source stop
  // short of pass 2.
  const ReadCase cases[] = {
      {"short, seealso", "!short: a\r\n!seealso: a\r\n", "Error: Unexpected keyword (line     2).\r\n"},
      {"text, file", "!short: a\r\ntext\r\n!file: x\r\n", "Error: Unexpected keyword (line     3).\r\n"},
      {"file, seealso", "!short: a\r\n!file: x\r\n!seealso: a\r\n",
       "Error: Unexpected keyword (line     3).\r\n"},
      {"file, file", "!short: a\r\n!file: x\r\n!file: y\r\n", "Error: Unexpected keyword (line     3).\r\n"},
      {"seealso, seealso", "!short: a\r\ntext\r\n!seealso: a\r\n!seealso: a\r\n",
       "Error: Unexpected keyword (line     4).\r\n"},
      {"seealso, file", "!short: a\r\ntext\r\n!seealso: a\r\n!file: x\r\n",
       "Error: Unexpected keyword (line     4).\r\n"},
      {"a comment is no text", "!short: a\r\n' note\r\n!seealso: a\r\n",
       "Error: Unexpected keyword (line     3).\r\n"},
      {"an empty line is text", "!short: a\r\n\r\n!file: x\r\n", "Error: Unexpected keyword (line     3).\r\n"},
      {"the pass goes on", "!short: a\r\n!seealso: a\r\n!short: b\r\n!file: x\r\n!file: y\r\n",
       "Error: Unexpected keyword (line     2).\r\nError: Unexpected keyword (line     5).\r\n"},
  };
  for (const ReadCase& c : cases) expect_read(c);
}

TEST(ReadingPass, AcceptsEveryOtherPair) {
  // In a source without "!short:" the lines behind "!seealso:" are ignored. The "single entry" row
  // therefore compiles with a "!file:" line there, although the pair "seealso, file" is refused in
  // a list.
  const ReadCase cases[] = {
      {"short, short", "!short: a\r\n!short: b\r\n", ""},
      {"short, file, short", "!short: a\r\n!file: x\r\n!short: b\r\n", ""},
      {"text, seealso, short", "!short: a\r\ntext\r\n!seealso: a\r\n!short: b\r\n", ""},
      {"text after seealso", "!short: a\r\ntext\r\n!seealso: b\r\nmore\r\n!short: b\r\n", ""},
      {"text before the first short", "one\r\ntwo\r\n!short: a\r\n", ""},
      {"single entry", "text\r\n!seealso: a\r\nignored !file: x\r\n!file: y\r\n", ""},
      {"single entry without keyword", "' note\r\nHello\r\n", ""},
  };
  for (const ReadCase& c : cases) expect_read(c);
}

TEST(ReadingPass, DecidesTheKindFromTheFirstKeywordLine) {
  // An empty message already means that the source compiles, so a bare CR LF marks the rows that
  // have nothing to compile. The loop below picks them out before expect_read could take it for a
  // message.
  const ReadCase cases[] = {
      {"file first", "!file: x\r\ntext\r\n", "Error: Unexpected keyword (line     1).\r\n"},
      {"seealso without text", "' c\r\n' d\r\n!seealso: a\r\n", "Error: Unexpected keyword (line     3).\r\n"},
      {"file after text", "text\r\n!file: x\r\n", "Error: Unexpected keyword (line     2).\r\n"},
      {"only comments", "' one\r\n' two\r\n", "\r\n"},
      {"empty source", "", "\r\n"},
  };
  for (ReadCase c : cases) {
    // A source without anything to compile ends pass 1 without a message.
    if (c.messages == "\r\n") {
      SCOPED_TRACE(c.name);
      TempDir dir;
      dir.write("a.txt", c.source);
      const RunResult result = run_dbkc(dir, {"a.txt"});
      EXPECT_EQ(refused(""), result.output);
      // Nothing to compile is not an error: the exit code is 0 although there is no object file,
      // which is why expect_read does not suit these rows.
      EXPECT_EQ(0, result.exit_code);
      EXPECT_FALSE(dir.exists("a.ngo"));
      continue;
    }
    expect_read(c);
  }
}

// The number stands in a field five wide behind one space: 12 gets three more spaces in front,
// 12346 fills the field.
TEST(ReadingPass, LineNumbersStandRightAligned) {
  std::string source = "!short: a\r\n";
  for (int i = 0; i < 10; ++i) source += "line\r\n";
  source += "!file: x\r\n";  // line 12, after text
  expect_read({"line 12", source, "Error: Unexpected keyword (line    12).\r\n"});

  // Three bytes a line keep the source at about 37,000 bytes. It must not need a refill before the
  // last line, since the order check starts afresh after one and the expected error would not
  // come.
  std::string many = "!short: a\r\n";
  for (int i = 0; i < 12344; ++i) many += "'\r\n";  // all in the first window
  many += "!seealso: a\r\n";
  expect_read({"line 12346", many, "Error: Unexpected keyword (line 12346).\r\n"});
}

TEST(ReadingPass, RefusesMalformedSeeAlsoAndFileLines) {
  const std::string bad = "Error: Bad !seealso or !file format (line     3).\r\n";
  // Both kinds of quotes must be closed and hold something. Blanks alone are accepted behind
  // "!seealso:" but refused behind "!file:", which needs a name. A missing line end does no harm
  // once there is a name.
  const ReadCase cases[] = {
      {"nothing after the colon", "!short: a\r\ntext\r\n!seealso:\r\n", bad},
      {"nothing at the end of the data", "!short: a\r\ntext\r\n!seealso:", bad},
      {"quote not closed", "!short: a\r\ntext\r\n!seealso: one \"two words\r\n", bad},
      {"empty quotes", "!short: a\r\ntext\r\n!seealso: ''\r\n", bad},
      {"external quote not closed", "!short: a\r\ntext\r\n!seealso: x.ngo:'Two\r\n", bad},
      {"empty file name", "!short: a\r\nb\r\n!short: b\r\n!file:   \r\n",
       "Error: Bad !seealso or !file format (line     4).\r\n"},
      {"blanks only", "!short: a\r\ntext\r\n!seealso:  \t \r\n", ""},
      {"no line end", "!short: a\r\ntext\r\n!seealso: a", ""},
  };
  for (const ReadCase& c : cases) expect_read(c);
}

TEST(ReadingPass, CountsAndStoresTheSeeAlsoNameForms) {
  TempDir dir;
  dir.write("a.txt",
            "!short: one\r\ntext\r\n"
            "!seealso: one \"two words\" other.NGO:Three 'x y'z a.ngo:\r\n"
            "!short: b\r\n!file: B.NGO tail\r\n");
  const RunResult result = run_dbkc(dir, {"a.txt"});
  // The four internal names are one, two words, x y and "a.ngo:", which has no name behind its
  // colon and so is not external. The z directly behind the closing quote is dropped.
  EXPECT_NE(std::string::npos,
            result.output.find(
                "  Xref:  !file:     1, ext. seealso:     1, int. seealso:     4\r\n"))
      << result.output;
  const std::string object = unscrambled(dir.read("a.ngo"));
  const std::vector<Block> blocks = blocks_of(object);
  // The list, the entry "one" and the references. The entry "b" has no block of its own, as it
  // only points to another file.
  ASSERT_EQ(3u, blocks.size());
  const Block& references = blocks[2];
  EXPECT_EQ(block_references, references.header.kind);
  EXPECT_EQ(2, references.header.count);
  // The external name as written; the file name lowercased, up to its blank.
  EXPECT_EQ(std::string("other.NGO:Three\0b.ngo\0", 22), references.body.substr(28));
  // Offset 14 is the second record, the one for the "!file:" line.
  const std::optional<ReferenceRecord> file = read_record<ReferenceRecord>(bytes_of(references.body), 14);
  ASSERT_TRUE(file);
  EXPECT_EQ(reference_file, file->kind);
  EXPECT_EQ(40u, file->target);  // the target field of short record 1
  EXPECT_EQ(1, file->short_index);
  // The see-also list: five names, the external one by its name part.
  const Block& entry = blocks[1];
  // The offset counts from the start of the body. Two bytes and five 4-byte slots come before the
  // names, which take 4 + 10 + 6 + 4 + 7 = 31 bytes; one more zero byte follows them and makes 32.
  EXPECT_EQ(std::string("one\0two words\0Three\0x y\0a.ngo:\0\0", 32),
            entry.body.substr(entry.header.see_also_offset + 2 + 5 * 4));
}

}  // namespace
}  // namespace dbk::testing
