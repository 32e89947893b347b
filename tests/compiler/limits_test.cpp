// The limits of one source, at and just past each, and the mended handling
// of long lines, long space runs and entries larger than the window.
#include <gtest/gtest.h>

#include "compiler_test_support.h"

namespace dbk::testing {
namespace {

// What one run left behind. The stored bytes stay empty when no object file was made, so tests
// check made or the exit code before they decode them.
struct Compiled {
  RunResult result;
  bool made = false;
  std::string stored;  // the object file as on disk
};

// Compiles the source alone in a directory of its own. The switches are taken by value so that the
// source name can be added behind them, and the object file is read here because the directory is
// local to this call.
Compiled compile(const std::string& source, std::vector<std::string> switches = {}) {
  TempDir dir;
  dir.write("a.txt", source);
  switches.push_back("a.txt");
  Compiled compiled;
  compiled.result = run_dbkc(dir, switches);
  compiled.made = dir.exists("a.ngo");
  if (compiled.made) compiled.stored = dir.read("a.ngo");
  return compiled;
}

bool has(const RunResult& result, const std::string& text) {
  return result.output.find(text) != std::string::npos;
}

std::string repeat(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// One source at a limit or one step past it. Most limits come as such a pair, so a limit that
// moves by a single byte or entry fails one of the two rows.
struct LimitCase {
  std::string name;
  std::string source;
  std::vector<std::string> switches;
  int exit_code;
  std::string message;  // a line the report must hold; empty: no Error or Warning at all
  bool made;  // a.ngo stands after the run: a failed one is removed
};

// Checks the exit code, the object file and the report of one row. The message must be followed
// directly by CR LF: "The list of short entries is too long" therefore does not match the same
// text with ". (line   100)." or any other tail behind it.
void expect_limit(const LimitCase& c) {
  SCOPED_TRACE(c.name);
  const Compiled compiled = compile(c.source, c.switches);
  EXPECT_EQ(c.exit_code, compiled.result.exit_code);
  EXPECT_EQ(c.made, compiled.made);
  // A row without a message searches the whole output for both words, so neither may turn up in it
  // for any other reason.
  if (c.message.empty()) {
    EXPECT_FALSE(has(compiled.result, "Error") || has(compiled.result, "Warning"))
        << compiled.result.output;
  } else {
    EXPECT_TRUE(has(compiled.result, c.message + "\r\n")) << compiled.result.output;
  }
}

TEST(Limits, ShortEntriesAndReferences) {
  const std::string file_refs_949 = repeat("!short:s\r\n!file:f\r\n", 949);
  const std::string names_949 = repeat(" f.ngo:n", 949);
  const LimitCase cases[] = {
      {"1,000 short entries", repeat("!short:x\r\n", 1000), {}, 0, "", true},
      {"1,001 short entries", repeat("!short:x\r\n", 1001), {}, 3,
       "Error: The list of short entries is too long (line  1001).", false},
      {"949 external names", "!short: a\r\ntext\r\n!seealso:" + names_949 + "\r\n", {}, 0, "", true},
      {"950 external names", "!short: a\r\ntext\r\n!seealso:" + names_949 + " f.ngo:n\r\n", {}, 3,
       "Error: There are too many references to other files. (line     3).", false},
      {"949 file references", file_refs_949, {}, 0, "", true},
      {"950 file references", file_refs_949 + "!short:s\r\n!file:f\r\n", {}, 3,
       "Error: There are too many references to other files. (line  1900).", false},
      // The reference names take at most 17,099 bytes, zero bytes included.
      {"reference names fill their area",
       "!short:a\r\n!file:" + std::string(8549, 'f') + "\r\n!short:b\r\n!file:" + std::string(8548, 'g'),
       {}, 0, "", true},
      {"reference names overflow their area",
       "!short:a\r\n!file:" + std::string(8549, 'f') + "\r\n!short:b\r\n!file:" + std::string(8549, 'g'),
       {}, 3, "Error: There are too many references to other files. (line     4).", false},
  };
  for (const LimitCase& c : cases) expect_limit(c);
}

TEST(Limits, ShortTextsAndTheShortListBlock) {
  // With a zero byte each, these texts take 99 * 180 = 17,820 bytes and leave 179 of the 17,999. A
  // last text of 178 characters just fits, one of 179 does not. The tab rows hold at most 25
  // characters as written, which would fit easily, so only the expanded width can refuse them.
  const std::string texts_99 = repeat("!short:" + std::string(179, 't') + "\r\n", 99);
  // For a single short entry the block is 33 bytes longer than its text: 16,967 + 33 is 17,000 and
  // 4,063 + 33 is 4,096. Past the /W limit the object file is kept and the exit code is 2; past
  // 17,000 bytes the file is removed and the code is 3.
  const LimitCase cases[] = {
      // Pass 1 takes short texts up to 17,999 bytes; the block is then too
      // big for pass 2, which reports it without a line number.
      {"short texts fill their area", texts_99 + "!short:" + std::string(178, 't'), {}, 3,
       "Error: The list of short entries is too long", false},
      {"short texts overflow their area", texts_99 + "!short:" + std::string(179, 't'), {}, 3,
       "Error: The list of short entries is too long (line   100).", false},
      // The room is measured with tabs expanded, not as the text is stored.
      {"expanded tabs fill the area", texts_99 + "!short:" + std::string(22, '\t') + "t", {}, 3,
       "Error: The list of short entries is too long", false},
      {"expanded tabs overflow the area", texts_99 + "!short:" + std::string(22, '\t') + "ttt", {}, 3,
       "Error: The list of short entries is too long (line   100).", false},
      {"block of 17,000 bytes", "!short:" + std::string(16967, 's'), {}, 0, "", true},
      {"block of 17,001 bytes", "!short:" + std::string(16968, 's'), {}, 3,
       "Error: The list of short entries is too long", false},
      {"block of 4,096 bytes at /W4", "!short:" + std::string(4063, 's'), {"/W4"}, 0, "", true},
      {"block of 4,097 bytes at /W4", "!short:" + std::string(4064, 's'), {"/W4"}, 2,
       "Warning: The list exceeds limit.", true},
  };
  for (const LimitCase& c : cases) expect_limit(c);
}

TEST(Limits, LongEntriesAndTheWarnLimit) {
  // A single entry of one line of n characters is 26 + n + 1 bytes long.
  const auto entry_of = [](std::size_t size) { return std::string(size - 27, 'e') + "\r\n"; };
  // The number behind /W counts units of 1,024 bytes, from 4 to 16. The sizes in the rows that
  // change nothing are chosen to show it: /W3 taken as given would warn at 3,072 bytes, /W17 cut
  // down to 16 would warn at 16,384, and /W99 read as a single 9 would warn at 9,216.
  const LimitCase cases[] = {
      {"17,000 bytes", entry_of(17000), {}, 0, "", true},
      {"17,001 bytes", entry_of(17001), {}, 3,
       "Error: There is an entry longer than the 17,000 bytes limit.", false},
      {"4,096 bytes at /W4", entry_of(4096), {"/W4"}, 0, "", true},
      {"4,097 bytes at /W4", entry_of(4097), {"/W4"}, 2,
       "Warning: There is an entry longer than the specified limit.", true},
      {"4,097 bytes at /W04", entry_of(4097), {"/W04"}, 2,
       "Warning: There is an entry longer than the specified limit.", true},
      {"16,384 bytes at /W16", entry_of(16384), {"/W16"}, 0, "", true},
      {"16,385 bytes at /W16", entry_of(16385), {"/W16"}, 2,
       "Warning: There is an entry longer than the specified limit.", true},
      {"/W3 changes nothing", entry_of(4000), {"/W3"}, 0, "", true},
      {"/W0 changes nothing", entry_of(4000), {"/W0"}, 0, "", true},
      {"/W17 changes nothing", entry_of(17000), {"/W17"}, 0, "", true},
      {"/W99 changes nothing", entry_of(16000), {"/W99"}, 0, "", true},
      {"17,001 bytes in a list", "!short: a\r\n" + entry_of(17001) + "!short: b\r\n", {}, 3,
       "Error: There is an entry longer than the 17,000 bytes limit.", false},
      // Many lines: the entry's text runs on past the first window.
      {"70,000 bytes of lines", "!short: a\r\n" + repeat("abcdefghijklmnopqrstuvwxyz\r\n", 2600), {}, 3,
       "Error: There is an entry longer than the 17,000 bytes limit.", false},
  };
  for (const LimitCase& c : cases) expect_limit(c);
}

TEST(Limits, InternalSeeAlsoNamesFillTheWorkArea) {
  // Each name takes a 4-byte slot and 11 bytes of text in a 54,452-byte area.
  const LimitCase cases[] = {
      {"3,630 names", "text\r\n!seealso:" + repeat(" abcdefghij", 3630) + "\r\n", {}, 3,
       "Error: There is an entry longer than the 17,000 bytes limit.", false},
      {"3,631 names", "text\r\n!seealso:" + repeat(" abcdefghij", 3631) + "\r\n", {}, 3,
       "Error: Too many !seealso references.", false},
  };
  // Names take 15 bytes each: 3,630 of them need 54,450 and fit, 3,631 need 54,465 and do not.
  // Both rows fail with code 3, as the list that fits is still too long for an entry, so only the
  // message tells which check refused it.
  for (const LimitCase& c : cases) expect_limit(c);
}

TEST(Limits, AFailedEntryLeavesNoObjectFile) {
  // 16,974 characters and 27 more bytes make 17,001, one past the limit. The failure comes in pass
  // 2, so the report has no pass 3 but still ends with the counts. The line count is 2 because the
  // empty rest behind the last CR LF counts as a line.
  const Compiled compiled = compile(std::string(16974, 'e') + "\r\n");
  EXPECT_FALSE(compiled.made);
  EXPECT_EQ(dbkc_banner +
                "  Compiling a.txt\r\n"
                "  Pass #1 - reading\r\n"
                "  Pass #2 - writing\r\n"
                "Error: There is an entry longer than the 17,000 bytes limit.\r\n"
                "  List entries:     0, long entries:     1, source lines:     2\r\n"
                "  Xref:  !file:     0, ext. seealso:     0, int. seealso:     0\r\n"
                "\r\n\r\n",
            compiled.result.output);
}

TEST(LongLines, SpaceRunsBeyond254AreCutIntoPairs) {
  const Compiled compiled = compile("x" + std::string(300, ' ') + "y" + std::string(255, ' ') + "\r\n");
  ASSERT_TRUE(compiled.made) << compiled.result.output;
  const std::vector<Block> blocks = blocks_of(unscrambled(compiled.stored));
  ASSERT_EQ(1u, blocks.size());
  // A run is stored as FF and its length, at most FE. The 300 spaces become 254 + 46, hence FF FE
  // FF 2E; the 255 become 254 + 1, and the single space left over is a plain 20. The last 00 ends
  // the line.
  EXPECT_EQ(hex_dump(from_hex("78 FF FE FF 2E 79 FF FE 20 00")), hex_dump(blocks[0].body));
}

TEST(LongLines, ALineLongerThanTheWindowIsRefusedAndTheRunGoesOn) {
  TempDir dir;
  dir.write("a.txt", "!short: a\r\n" + std::string(70000, 'x') + "\r\n!short: b\r\n");
  dir.write("b.txt", std::string(70000, 'y'));  // the first line already
  dir.write("c.txt", "!short: c\r\nfine\r\n");
  // The /S switch keeps the count lines out of the expected output.
  const RunResult result = run_dbkc(dir, {"/S", "a.txt", "b.txt", "c.txt"});
  EXPECT_EQ(dbkc_banner +
                "  Compiling a.txt\r\n  Pass #1 - reading\r\n"
                "Error: Line too long (line     2).\r\n\r\n\r\n"
                "  Compiling b.txt\r\n  Pass #1 - reading\r\n"
                "Error: Line too long (line     1).\r\n\r\n\r\n"
                "  Compiling c.txt\r\n  Pass #1 - reading\r\n  Pass #2 - writing\r\n"
                "  Pass #3 - xref'ing\r\n\r\n\r\n",
            result.output);
  // The errors of the first two sources decide the exit code, although the last one compiles.
  EXPECT_EQ(3, result.exit_code);
  EXPECT_FALSE(dir.exists("a.ngo"));
  EXPECT_FALSE(dir.exists("b.ngo"));
  EXPECT_TRUE(dir.exists("c.ngo"));
}

TEST(LongLines, LinesAndEntriesLargerThanTheOldBuffersCompile) {
  // A line of 63,000 spaces that straddles the first window's end, behind
  // 1,000 short lines of the same entry.
  const std::string source = "!short: a\r\n" + repeat("w\r\n", 1000) + std::string(63000, ' ') +
                             "z\r\n!short: b\r\nB\r\n";
  const Compiled compiled = compile(source);
  ASSERT_EQ(0, compiled.result.exit_code) << compiled.result.output;
  const std::vector<Block> blocks = blocks_of(unscrambled(compiled.stored));
  // The list block, then one block for each of the two entries. Stopping here on a wrong count
  // keeps the indexes below in range.
  ASSERT_EQ(3u, blocks.size());
  const Block& entry = blocks[1];
  EXPECT_EQ(1001, entry.header.count);
  // The short lines take two bytes each, 2,000 in all. The 63,000 spaces are 248 * 254 + 8, so 248
  // full pairs and one pair FF 08 follow, then "z" and its zero byte: 2,500 bytes.
  ASSERT_EQ(2000u + 248 * 2 + 2 + 2, entry.body.size());
  EXPECT_EQ(repeat(std::string("w\0", 2), 1000), entry.body.substr(0, 2000));
  EXPECT_EQ(repeat("\xFF\xFE", 248) + std::string("\xFF\x08z\0", 4), entry.body.substr(2000));
  EXPECT_EQ(std::string("B\0", 2), blocks[2].body);
  EXPECT_EQ(blocks[2].position, entry.header.next_position);
}

TEST(ReadingPass, TheOrderCheckStartsAfreshAfterARefill) {
  // The "!seealso:" line stands in the second window, right after a refill:
  // the pair (none, seealso) is accepted there.
  std::string source = "!short: a\r\n" + repeat("' comment\r\n", 12344) + "!seealso: a\r\n";
  // Within one window the same pair, "!short:" then "!seealso:" with only comments between, is
  // refused. The number and length of the comment lines put the last line where it is, 135,795
  // bytes into the source, so a change to either can alter the result.
  const Compiled compiled = compile(source);
  EXPECT_EQ(0, compiled.result.exit_code) << compiled.result.output;
  EXPECT_TRUE(has(compiled.result, "source lines: 12347\r\n"));
}

}  // namespace
}  // namespace dbk::testing
