// The object files of small sources, byte for byte, from the real dbkc.
// Every expected byte is typed in by hand.
#include <gtest/gtest.h>

#include "compiler_test_support.h"

namespace dbk::testing {
namespace {

class WorkedExample : public ::testing::Test {
 protected:
  // Compiles the source as a.txt and gives the object file as stored.
  std::string compile(const std::string& source, const std::vector<std::string>& switches = {}) {
    dir_.write("a.txt", source);
    std::vector<std::string> arguments = switches;
    arguments.push_back("a.txt");
    result_ = run_dbkc(dir_, arguments);
    return dir_.read("a.ngo");
  }
  TempDir dir_;
  RunResult result_;
};

TEST_F(WorkedExample, OneShortEntryWithOneLine) {
  const std::string stored = compile("!short: One\r\nHello\r\n");
  const std::string expected = from_hex(
      "4E 47 00 01 0A 00 "
      "00 00, 0B 00, 01 00, 00 00, FF FF, FF FF FF FF, 00 00 00 00 00 00 00 00 00 00 00 00 "
      "06 00, 2B 00 00 00 "
      "20 4F 6E 65 00 "
      "01 00, 06 00, 01 00, 00 00, 00 00, 06 00 00 00, 00 00, 00 00, FF FF FF FF, FF FF FF FF "
      "48 65 6C 6C 6F 00");
  ASSERT_EQ(75u, expected.size());
  EXPECT_EQ(hex_dump(expected), hex_dump(unscrambled(stored)));
  // Every byte is stored exclusive-or 1Ah: a complete header on disk.
  EXPECT_EQ(hex_dump(from_hex("54 5D 1A 1B 10 1A")), hex_dump(stored.substr(0, 6)));
  EXPECT_EQ(0, result_.exit_code);
}

TEST_F(WorkedExample, SeeAlsoListAndReferenceBlock) {
  const std::string stored = compile("!short: A\r\nText\r\n!seealso: A x.ngo:B\r\n");
  const std::string expected = from_hex(
      "4E 47 00 01 0A 00 "
      // short-list block: one record, the text of a blank and A
      "00 00, 09 00, 01 00, 00 00, FF FF, FF FF FF FF, 00 00 00 00 00 00 00 00 00 00 00 00 "
      "06 00, 29 00 00 00 "
      "20 41 00 "
      // 41: the long entry, its see-also list at body offset 5
      "01 00, 14 00, 01 00, 05 00, 00 00, 06 00 00 00, 00 00, 00 00, FF FF FF FF, FF FF FF FF "
      "54 65 78 74 00 "
      "02 00, 29 00 00 00, FF FF FF FF, 41 00, 42 00, 00 "
      // 87: the reference block with the external name
      "0A 00, 16 00, 01 00, 00 00, 00 00, 06 00 00 00, 00 00 00 00 00 00 00 00 00 00 00 00 "
      "0C 00, 0E 00, 4E 00 00 00, FF FF FF FF, 00 00 "
      "78 2E 6E 67 6F 3A 42 00");
  ASSERT_EQ(135u, expected.size());
  EXPECT_EQ(hex_dump(expected), hex_dump(unscrambled(stored)));
  EXPECT_EQ(0, result_.exit_code);
}

TEST_F(WorkedExample, ReportOfTheThreePasses) {
  (void)compile("!short: A\r\nText\r\n!seealso: A x.ngo:B\r\n");
  EXPECT_EQ(dbkc_banner +
                "  Compiling a.txt\r\n"
                "  Pass #1 - reading\r\n"
                "  Pass #2 - writing\r\n"
                "  Pass #3 - xref'ing\r\n"
                "  List entries:     1, long entries:     1, source lines:     4\r\n"
                "  Xref:  !file:     0, ext. seealso:     1, int. seealso:     1\r\n"
                "\r\n\r\n",
            result_.output);
}

TEST_F(WorkedExample, SingleEntryWithoutSeeAlso) {
  const std::string stored = compile("First\r\n\tTab\r\n");
  const std::string expected = from_hex(
      "4E 47 00 01 0A 00 "
      "01 00, 0C 00, 02 00, 00 00, FF FF, FF FF FF FF, 00 00, 00 00, FF FF FF FF, FF FF FF FF "
      "46 69 72 73 74 00 "
      "FF 08 54 61 62 00");
  EXPECT_EQ(hex_dump(expected), hex_dump(unscrambled(stored)));
}

TEST_F(WorkedExample, FileReferencesOnly) {
  // No long entries; one reference per short entry, targets 34 and 40.
  const std::string stored = compile("!short:a\r\n!file: B.NGO\r\n!short:b\r\n!file:c\r\n");
  const std::string expected = from_hex(
      "4E 47 00 01 0A 00 "
      "00 00, 10 00, 02 00, 00 00, FF FF, FF FF FF FF, 00 00 00 00 00 00 00 00 00 00 00 00 "
      "0C 00, FF FF FF FF, 0E 00, FF FF FF FF, 61 00, 62 00 "
      "0A 00, 24 00, 02 00, 00 00, 00 00, 06 00 00 00, 00 00 00 00 00 00 00 00 00 00 00 00 "
      "0B 00, 1C 00, 22 00 00 00, 06 00 00 00, 00 00 "
      "0B 00, 22 00, 28 00 00 00, 06 00 00 00, 01 00 "
      "62 2E 6E 67 6F 00 63 00");
  EXPECT_EQ(hex_dump(expected), hex_dump(unscrambled(stored)));
}

TEST_F(WorkedExample, EntriesChainedWithEmptyAndQuotedLines) {
  // Text before the first short entry has no parent; an entry of one empty
  // line keeps no body bytes; "''" keeps one quote; a comment is dropped.
  const std::string stored =
      compile("Pre\r\n!short:a\r\n\r\n!short:b\r\n''q\r\n' note\r\nx   y\r\n!seealso: \r\n");
  EXPECT_EQ(0, result_.exit_code) << result_.output;
  const std::string expected = from_hex(
      "4E 47 00 01 0A 00 "
      // 6: the short list; a's entry at 78 (4Eh), b's at 104 (68h)
      "00 00, 10 00, 02 00, 00 00, FF FF, FF FF FF FF, 00 00 00 00 00 00 00 00 00 00 00 00 "
      "0C 00, 4E 00 00 00, 0E 00, 68 00 00 00, 61 00, 62 00 "
      // 48: Pre, owned by no short entry
      "01 00, 04 00, 01 00, 00 00, FF FF, 06 00 00 00, 00 00, 00 00, FF FF FF FF, 4E 00 00 00 "
      "50 72 65 00 "
      // 78: a's entry of one empty line: no body, one line
      "01 00, 00 00, 01 00, 00 00, 00 00, 06 00 00 00, 00 00, 00 00, 30 00 00 00, 68 00 00 00 "
      // 104: b's entry, two lines and an empty see-also list at offset 8
      "01 00, 0B 00, 02 00, 08 00, 01 00, 06 00 00 00, 00 00, 00 00, 4E 00 00 00, FF FF FF FF "
      "27 71 00 78 FF 03 79 00 00 00 00");
  EXPECT_EQ(hex_dump(expected), hex_dump(unscrambled(stored)));
}

TEST_F(WorkedExample, EmptyLinesAfterSeeAlsoAndFileBelongToNoEntry) {
  // A tab at the start of a short text counts its columns from the colon.
  const std::string stored =
      compile("!short:\tA\r\nx\r\n!seealso: \r\n\r\n\r\n!short:b\r\n!file:f\r\n\r\n!short:c\r\ny\r\n");
  EXPECT_EQ(0, result_.exit_code) << result_.output;
  const std::string expected = from_hex(
      "4E 47 00 01 0A 00 "
      // 6: three short records, texts at 18, 22 and 24; entries at 58 and 89
      "00 00, 1A 00, 03 00, 00 00, FF FF, FF FF FF FF, 00 00 00 00 00 00 00 00 00 00 00 00 "
      "12 00, 3A 00 00 00, 16 00, FF FF FF FF, 18 00, 59 00 00 00 "
      "FF 08 41 00, 62 00, 63 00 "
      // 58: the entry of A: one line and an empty see-also list
      "01 00, 05 00, 01 00, 02 00, 00 00, 06 00 00 00, 00 00, 00 00, FF FF FF FF, 59 00 00 00 "
      "78 00 00 00 00 "
      // 89: the entry of c
      "01 00, 02 00, 01 00, 00 00, 02 00, 06 00 00 00, 00 00, 00 00, 3A 00 00 00, FF FF FF FF "
      "79 00 "
      // 117: the file reference of b
      "0A 00, 10 00, 01 00, 00 00, 00 00, 06 00 00 00, 00 00 00 00 00 00 00 00 00 00 00 00 "
      "0B 00, 0E 00, 28 00 00 00, 06 00 00 00, 01 00 "
      "66 00");
  EXPECT_EQ(hex_dump(expected), hex_dump(unscrambled(stored)));
}

TEST_F(WorkedExample, SingleEntryEndsAtItsSeeAlsoLine) {
  const std::string stored = compile("Text\r\n!seealso: t\r\nnot read\r\n!short: nor this\r\n");
  EXPECT_EQ(0, result_.exit_code) << result_.output;
  const std::string expected = from_hex(
      "4E 47 00 01 0A 00 "
      "01 00, 0E 00, 01 00, 05 00, FF FF, FF FF FF FF, 00 00, 00 00, FF FF FF FF, FF FF FF FF "
      "54 65 78 74 00 "
      "01 00, FF FF FF FF, 74 00, 00");
  EXPECT_EQ(hex_dump(expected), hex_dump(unscrambled(stored)));
}

}  // namespace
}  // namespace dbk::testing
