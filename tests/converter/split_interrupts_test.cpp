/*
 * Converts interrupt lists held in memory and compares the files written, byte for byte or by
 * counting their short lines. Output files are numbered in the order in which they are opened: a
 * change between sections and entries, a new range or a full short list opens the next one, and
 * rb000 is the index. The helpers build an entry and its expected header from the same number,
 * with a short line of 64 bytes, so that a test can work out where a file must end.
 */
#include <gtest/gtest.h>

#include "conversion.h"
#include "hex.h"
#include "text_lines.h"

namespace dbk {
namespace {

using testing::Conversion;
using testing::lines;
using testing::separator;

// An interrupt entry of the default pattern: category D, the number, and a
// first text line of exactly 64 - 8 - 17 = 39 description characters, so
// that its short line is 64 bytes long.
std::string entry64(const std::string& number, char tag = 'a') {
  // "INT 00 - " puts "-" at position 7 and the description at position 9. The description holds no
  // "- ", so it reaches the short line unchanged.
  return lines({separator("D-" + number), "INT " + number + " - " + std::string(39, tag)});
}

std::string section(const std::string& title, const std::string& text = "text") {
  // Any non-empty title makes a section. Its short line, 8 bytes and the title, counts towards the
  // size of the short list.
  return lines({separator("!---" + title), text});
}

std::string short_line64(const std::string& number, char tag = 'a') {
  // 8 for "!short: ", 17 for the number and brackets, and 39 tag characters make 64.
  return "!short: Int " + number + " ---- [D-] " + std::string(39, tag);
}

std::string header64(const std::string& number, char tag = 'a') {
  return short_line64(number, tag) + "\r\nInt " + number + " ---- [D-]\r\n\r\n^bINT " + number + " - " +
         std::string(39, tag) + "\r\n";
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(InterruptFiles, IndexOfRangesWithOneContinuation) {
  // Text ahead of the first separator belongs to no entry and is dropped.
  std::string list = "a preamble that is never converted\r\n" + section("INTRO");
  for (int i = 0; i < 200; ++i) list += entry64("00");
  list += entry64("10") + entry64("20");
  Conversion run;
  testing::convert(run, "gr=00-0F\r\ngr=10-10\r\ngr=20-2F\r\nif=a.lst\r\n", {{"a.lst", list}});
  ASSERT_TRUE(run.succeeded);
  // A range of one number shows that number alone, a wider one both ends. The continuation is
  // listed under the number of the entry that begins it.
  EXPECT_EQ(hex_dump("!short: Int 00 to 0F\r\n"
                     "!file:rb002.ngo\r\n"
                     "!short: Int 00 ^b(Cont.)\r\n"
                     "!file:rb003.ngo\r\n"
                     "!short: Int 10\r\n"
                     "!file:rb004.ngo\r\n"
                     "!short: Int 20 to 2F\r\n"
                     "!file:rb005.ngo\r\n"),
            hex_dump(run.file("rb000.asc")));
  EXPECT_EQ("!short: Intro\r\n\r\n^bIntro\r\n\r\ntext\r\n", run.file("rb001.asc"));
  // The section's 13 bytes count too: 13 + 179 * 64 stays within
  // 12,000 - 512 = 11,488, the 180th entry passes it, and the entry after
  // that begins the continuation.
  EXPECT_EQ(180u, count_of(run.file("rb002.asc"), "!short:"));
  // The remaining 20 of the 200 entries. The entry of interrupt 10 then leaves the range 00-0F and
  // opens the next file.
  EXPECT_EQ(20u, count_of(run.file("rb003.asc"), "!short:"));
  EXPECT_EQ(header64("10"), run.file("rb004.asc"));
  EXPECT_EQ(header64("20"), run.file("rb005.asc"));
}

// sz=2000 is hexadecimal, so the limit is 8192 and the short lines may take 7680. The size is
// tested before an entry is added, which is why the one that passes the mark still goes into the
// old file.
TEST(InterruptFiles, ContinuationWhenShortLinesPassTheLimitLess512) {
  std::string list;
  for (int i = 0; i < 130; ++i) list += entry64("00");
  Conversion run;
  testing::convert(run, "sz=2000\r\nif=a\r\n", {{"a", list}});
  ASSERT_TRUE(run.succeeded);
  // 120 lines make 7,680 bytes, which does not pass 8,192 - 512; the 121st
  // passes it and the 122nd begins a continuation file.
  EXPECT_EQ(121u, count_of(run.file("rb001.asc"), "!short:"));
  EXPECT_EQ(9u, count_of(run.file("rb002.asc"), "!short:"));
  // The first range is listed with rb002 here too, although this list has no section and its
  // entries begin in rb001.
  EXPECT_EQ("!short: Int 00\r\n!file:rb002.ngo\r\n!short: Int 00 ^b(Cont.)\r\n!file:rb002.ngo\r\n",
            run.file("rb000.asc"));
}

// The section interrupts the range without ending it. Entries go on in a new file, but the short
// list's size is not reset, so the continuation comes after 20 more entries and not after 121.
TEST(InterruptFiles, SectionBetweenEntriesOpensFilesButKeepsTheShortListSize) {
  std::string list;
  for (int i = 0; i < 100; ++i) list += entry64("00");
  list += section("S");
  for (int i = 0; i < 30; ++i) list += entry64("00", 'b');
  Conversion run;
  testing::convert(run, "sz=2000\r\ngr=00-FF\r\nif=a\r\n", {{"a", list}});
  ASSERT_TRUE(run.succeeded);
  EXPECT_EQ(100u, count_of(run.file("rb001.asc"), "!short:"));
  EXPECT_EQ("!short: S\r\n\r\n^bS\r\n\r\ntext\r\n", run.file("rb002.asc"));
  // 6,400 + 9 bytes so far: 19 more entries stay within 7,680, the 20th
  // passes it.
  EXPECT_EQ(20u, count_of(run.file("rb003.asc"), "!short:"));
  EXPECT_EQ(10u, count_of(run.file("rb004.asc"), "!short:"));
  // rb003 has no line of its own, because it neither begins a range nor is a continuation.
  EXPECT_EQ("!short: Int 00 to FF\r\n!file:rb002.ngo\r\n!short: Int 00 ^b(Cont.)\r\n!file:rb004.ngo\r\n",
            run.file("rb000.asc"));
}

// Interrupt 11 lies above the range 10-10, so the table moves on to 13-13. 11 and 12 lie below
// that and are left out, and the table does not go back.
TEST(InterruptFiles, RangesOnlyMoveForwardAndSkipWhatLiesBelow) {
  Conversion run;
  testing::convert(run, "gr=10-10\r\ngr=13-13\r\nif=a\r\n",
                   {{"a", entry64("10") + entry64("11") + entry64("12") + entry64("13")}});
  ASSERT_TRUE(run.succeeded);
  EXPECT_EQ(header64("10"), run.file("rb001.asc"));
  EXPECT_EQ(header64("13"), run.file("rb002.asc"));
  EXPECT_EQ("!short: Int 10\r\n!file:rb002.ngo\r\n!short: Int 13\r\n!file:rb002.ngo\r\n", run.file("rb000.asc"));
}

TEST(InterruptFiles, UsedUpTableEndsThisAndEveryLaterFile) {
  Conversion run;
  // Interrupt 30 passes the only range, so file a ends there: neither the later 22, though it
  // would fit, nor the section is converted. File b starts with the table still used up. Its
  // section is written, and its first entry ends it.
  testing::convert(run, "gr=20-2F\r\nif=a\r\nif=b\r\n",
                   {{"a", entry64("21") + entry64("30") + entry64("22") + section("LATE")},
                    {"b", section("B") + entry64("21") + section("NEVER")}});
  ASSERT_TRUE(run.succeeded);
  EXPECT_EQ(header64("21"), run.file("rb001.asc"));
  EXPECT_EQ("!short: B\r\n\r\n^bB\r\n\r\ntext\r\n", run.file("rb002.asc"));
  // The kind changed before the table was found used up.
  EXPECT_TRUE(run.has("rb003.asc"));
  EXPECT_EQ("", run.file("rb003.asc"));
  EXPECT_FALSE(run.has("rb004.asc"));
  EXPECT_EQ("!short: Int 20 to 2F\r\n!file:rb002.ngo\r\n", run.file("rb000.asc"));
  // A used-up table is no error: both names are shown and the run ends with Ok.
  EXPECT_EQ("a\r\nb\r\n  Ok.\r\n", run.platform.console);
}

TEST(InterruptFiles, SkippedSeparatorsDropTheirText) {
  // The first skipped separator has its mark but a filler at the title position; the second has a
  // filler at the mark position. Each ends the entry before it, and its text is dropped up to the
  // next separator. The two sections kept are of one kind and share a file.
  const std::string list = section("KEPT") + lines({std::string(8, '-') + "!" + std::string(36, '-'), "dropped"}) +
                           section("ALSO") + lines({std::string(45, '-'), "dropped too"});
  Conversion run;
  testing::convert(run, "if=a\r\n", {{"a", list}});
  ASSERT_TRUE(run.succeeded);
  EXPECT_EQ("!short: Kept\r\n\r\n^bKept\r\n\r\ntext\r\n!short: Also\r\n\r\n^bAlso\r\n\r\ntext\r\n",
            run.file("rb001.asc"));
}

TEST(InterruptFiles, SeparatorsNeedAWholePatternLeftInTheFile) {
  // The last separator has fewer than 45 bytes behind its start: it is text.
  const std::string list = section("A") + "--------!---B\r\nx\r\n";
  Conversion run;
  testing::convert(run, "if=a\r\n", {{"a", list}});
  ASSERT_TRUE(run.succeeded);
  EXPECT_EQ("!short: A\r\n\r\n^bA\r\n\r\ntext\r\n--------!---B\r\nx\r\n", run.file("rb001.asc"));
}

TEST(InterruptFiles, EntryWithoutTextAndShortLines) {
  // Interrupt 21 is followed directly by the next separator and gets an empty first line. The text
  // of 23 ends without a line end.
  const std::string list = lines({separator("D-21"), separator("D-22"), "INT 22", separator("D-23")}) +
                           std::string(50, 'z');
  Conversion run;
  testing::convert(run, "gr=00-FF\r\nif=a\r\n", {{"a", list}});
  ASSERT_TRUE(run.succeeded);
  // In the last entry position 7 holds z instead of "-", and the description starts at position
  // 11: 50 - 11 = 39 characters. Its bold line ends with CR LF though the input has none.
  EXPECT_EQ("!short: Int 21 ---- [D ] \r\nInt 21 ---- [D ]\r\n\r\n^b\r\n"
            "!short: Int 22 ---- [D ] \r\nInt 22 ---- [D ]\r\n\r\n^bINT 22\r\n"
            "!short: Int 23 ---- [Dz] " + std::string(39, 'z') + "\r\nInt 23 ---- [Dz]\r\n\r\n^b" + std::string(50, 'z') +
                "\r\n",
            run.file("rb001.asc"));
}

// Interrupt 02 leaves no header at all. Interrupt 21 in the test before this one had no text
// either, but more of the file followed it.
TEST(InterruptFiles, ASeparatorWithNothingBehindItEndsTheFile) {
  Conversion run;
  testing::convert(run, "gr=00-FF\r\nif=a\r\n", {{"a", entry64("01") + lines({separator("D-02")})}});
  ASSERT_TRUE(run.succeeded);
  EXPECT_EQ(header64("01"), run.file("rb001.asc"));
}

// Lines of 100 bytes with their CR LF.
std::string text_lines(std::size_t count, char fill = 't') {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += std::string(98, fill) + "\r\n";
  return out;
}

// The short line has 64 characters, so the cut at 70 keeps all of it; the bold line leaves out the
// 8 of "!short: ".
const std::string continuation64 = "\r\n^bContinues\r\n" + short_line64("00").substr(0, 70) + "  ^b(Cont.)\r\n\r\n^b" +
                                   short_line64("00").substr(8, 62) + "  ^b(Cont.)\r\n\r\n";

// With header and text within 8192 bytes an entry is written whole. Beyond that the text goes out
// in portions of up to 8192 bytes, the header not counted, each ending behind the last line end
// that fits. 81 lines make 8100 bytes, so the 82nd goes behind a continuation header.
TEST(InterruptFiles, EntriesUpToTheLimitAreWholeLongerOnesInPortions) {
  const std::size_t header = header64("00").size();
  // 64 + 2 for the short line, 16 + 2 for the number line, 2 for the empty line and 2 + 48 + 2 for
  // the bold line. The lengths of the texts below rest on this sum: 138 + 8000 + 54 = 8192.
  ASSERT_EQ(138u, header);
  const struct {
    const char* title;
    std::string text;
    std::string written;
  } cases[] = {
      // Header and text make exactly 8,192 bytes.
      {"exactly the limit", text_lines(80) + std::string(52, 'e') + "\r\n",
       header64("00") + text_lines(80) + std::string(52, 'e') + "\r\n"},
      // One byte more: portions, but the whole text fits the first budget.
      {"one byte more", text_lines(80) + std::string(53, 'e') + "\r\n",
       header64("00") + text_lines(80) + std::string(53, 'e') + "\r\n"},
      // 8,193 bytes of text whose last CR is the budget's last byte: the
      // portion takes its LF too.
      {"CR at the end of the budget", text_lines(81) + std::string(91, 'e') + "\r\n",
       header64("00") + text_lines(81) + std::string(91, 'e') + "\r\n"},
      // 8,194 bytes: the last line's CR lies past the budget.
      {"last line past the budget", text_lines(81) + std::string(92, 'e') + "\r\n",
       header64("00") + text_lines(81) + continuation64 + std::string(92, 'e') + "\r\n"},
      // No line end within the budget: cut at the budget.
      {"a line longer than the limit", std::string(20000, 'L') + "\r\n",
       header64("00") + std::string(8192, 'L') + continuation64 + std::string(8192, 'L') + continuation64 +
           std::string(3616, 'L') + "\r\n"},
      {"a last line without line end", text_lines(90) + "end",
       header64("00") + text_lines(81) + continuation64 + text_lines(9) + "end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Conversion run;
    testing::convert(run, "sz=2000\r\nif=a\r\n", {{"a", entry64("00") + c.text}});
    ASSERT_TRUE(run.succeeded);
    EXPECT_EQ(hex_dump(c.written), hex_dump(run.file("rb001.asc")));
  }
}

TEST(InterruptFiles, MoreThan999NumberedFiles) {
  // Every change between sections and interrupt entries opens a file.
  std::string list;
  // 501 pairs change the kind often enough for 1002 files, and the data file comes after them.
  for (int i = 0; i < 501; ++i) list += section("S") + entry64("00");
  Conversion run;
  testing::convert(run, "if=a\r\ndf=side\r\n", {{"a", list}, {"side", "x\r\n"}});
  ASSERT_TRUE(run.succeeded);
  // Counts upwards to the first number without a file. Names have at least three digits and grow
  // to four from 1000 on.
  std::size_t last = 0;
  while (run.has("rb" + three_digits(static_cast<std::uint32_t>(last + 1)) + ".asc")) ++last;
  ASSERT_GT(last, 1002u);
  // The numbered files, the index and the link file account for all outputs, so the numbering has
  // no gap.
  EXPECT_EQ(last + 2, run.outputs().size());  // and rb000.asc and zovo.lcf
  EXPECT_TRUE(run.file("rb1000.asc").starts_with("!short: "));
  EXPECT_EQ("!short: side 001\r\n\r\n^bside 001\r\n\r\nx\r\n", run.file("rb" + std::to_string(last) + ".asc"));
  EXPECT_NE(std::string::npos, run.file("zovo.lcf").find("  side\trb" + std::to_string(last) + ".ngo\r\n"));
  EXPECT_TRUE(run.file("rb000.asc").starts_with("!short: Int 00\r\n!file:rb002.ngo\r\n"));
}

TEST(InterruptFiles, LfLineEndsAndAFinalCtrlZ) {
  std::string crlf = "preamble\r\n" + section("NOTES", "a ^ 'note'\tx");
  // The section's 13 bytes and 119 entries make 7629; the 120th passes 7680, so rb002 takes 120
  // entries and rb003 the other 30.
  for (int i = 0; i < 150; ++i) crlf += entry64("00") + "body\r\n";
  std::string lf;
  for (char c : crlf)
    if (c != '\r') lf += c;
  Conversion with_crlf, with_lf;
  testing::convert(with_crlf, "sz=2000\r\nif=a\r\n", {{"a", crlf}});
  // The files must break at the same entries as with CR LF, since the size that decides it is that
  // of the short lines, not of the copied text.
  testing::convert(with_lf, "sz=2000\nif=a\n", {{"a", lf + "\x1A"}});
  ASSERT_TRUE(with_lf.succeeded);
  // The lines the converter writes end with CR LF, copied text keeps its LF.
  for (const std::string name : {"rb000.asc", "rb001.asc", "rb002.asc", "rb003.asc"}) {
    SCOPED_TRACE(name);
    std::string expected;
    const std::string from_crlf = with_crlf.file(name);
    // Keeps two empty files from passing as equal.
    EXPECT_FALSE(from_crlf.empty());
    EXPECT_EQ(std::string::npos, with_lf.file(name).find('\x1A'));
    std::string normalised;
    for (char c : with_lf.file(name))
      if (c != '\r') normalised += c;
    for (char c : from_crlf)
      if (c != '\r') expected += c;
    // Without their CRs both runs must give the same text; the two checks below the loop look at
    // the line ends themselves.
    EXPECT_EQ(expected, normalised);
  }
  EXPECT_NE(std::string::npos, with_lf.file("rb002.asc").find("[D-] " + std::string(39, 'a') + "\r\nInt 00"));
  EXPECT_NE(std::string::npos, with_lf.file("rb002.asc").find("\r\nbody\n!short: Int 00"));
}

}  // namespace
}  // namespace dbk
