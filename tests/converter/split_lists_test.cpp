/*
 * Runs whole conversions to check how side lists ("df=") and plain texts ("uf=") are cut into
 * entries, how the entries spread over numbered rbNNN.asc files, and what goes into the index and
 * the link file zovo.lcf. A test hands setup text and named inputs to testing::convert, which
 * fills a Conversion, and then compares the files read back from it with exact text, offsets or
 * counts. Success is asserted before a file is looked at. The "sz=" values are hexadecimal, so
 * 2000 is the entry limit of 8,192 bytes.
 */
#include <gtest/gtest.h>

#include "conversion.h"
#include "hex.h"

namespace dbk {
namespace {

using testing::Conversion;
using testing::lines;

const std::string dashes(45, '-');

// The search resumes one character behind the start of a hit, so overlapping hits would count
// separately. The "!short:" that the tests look for cannot overlap itself.
std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The head of an entry without a title of its own. It takes 18 bytes plus the title twice: "f 001"
// gives 28 and "readme 001" gives 38, the figures that the size tests below build on.
std::string generated(const std::string& title) { return "!short: " + title + "\r\n\r\n^b" + title + "\r\n\r\n"; }

TEST(DataFiles, TitlesSeparatorsAndUntitledEntries) {
  // The written text is the whole of rb001.asc. A title line appears twice, in the short line and
  // as the first line of the body, and the two differ: an apostrophe is doubled in the body, where
  // it begins a line, but not behind "!short: ". Number 001 belongs to the text before the first
  // separator even if there is none, hence "side 002" for the first entry behind a separator.
  const struct {
    const char* title;
    std::string list, written;
  } cases[] = {
      {"text before the first separator is entry 001",
       lines({"intro", dashes, "0040\tTimer", "a^b"}),
       generated("side 001") + "intro\r\n!short: 0040    Timer\r\n\r\n0040    Timer\r\na^^b\r\n"},
      {"a separator followed by a separator: the second is the title",
       lines({dashes, dashes, "text"}),
       "!short: " + dashes + "\r\n\r\n" + dashes + "\r\ntext\r\n"},
      {"an empty line after a separator begins an untitled entry",
       lines({dashes, "", "text"}), generated("side 002") + "\r\ntext\r\n"},
      {"a separator with nothing behind it yields nothing",
       lines({"x", dashes}), generated("side 001") + "x\r\n"},
      {"a title without line end", lines({dashes}) + "end", "!short: end\r\n\r\nend"},
      {"a line that begins with an apostrophe", lines({dashes, "'title", "'text"}),
       "!short: 'title\r\n\r\n''title\r\n''text\r\n"},
      {"an empty file still gets an entry, so that it compiles", "", generated("side 001")},
      {"so does a lone separator", lines({dashes}), generated("side 001")},
      {"lone CR and LF line ends", "intro\r" + dashes + "\rtitle\ntext",
       generated("side 001") + "intro\r!short: title\r\n\r\ntitle\ntext"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Conversion run;
    // The setup names the file in capitals, while the input and the link file's menu line have it
    // in small letters.
    testing::convert(run, "df=SIDE.LST\r\n", {{"side.lst", c.list}});
    ASSERT_TRUE(run.succeeded);
    // Both sides go through hex_dump so that a failure shows differing line ends, TABs and blanks.
    EXPECT_EQ(hex_dump(c.written), hex_dump(run.file("rb001.asc")));
    EXPECT_TRUE(run.file("zovo.lcf").ends_with("!menu: ??\r\n  side.lst\trb001.ngo\r\n"));
  }
}

TEST(DataFiles, PatternsOfBytesFrom80hUp) {
  // Box-drawing characters of code page 437 as the separator of a side
  // list and as the filler of an interrupt file.
  const std::string box(45, '\xC4');
  Conversion run;
  // The literal is broken before the last "d" because d is a hex digit: "\xC4d" would be read as
  // one escape too large for a character.
  testing::convert(run, "dp=\xC4\xC4\xC4\r\nip=\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4!\xC4i\xC4" "d\r\nif=a\r\ndf=b\r\n",
                   {{"a", box.substr(0, 8) + "!\xC4\xC4\xC4" "NOTES" + box + "\r\nnote\r\n"},
                    {"b", lines({box, "title", "text"})}});
  ASSERT_TRUE(run.succeeded);
  // The interrupt file takes rb001 and the data file rb002. The heading NOTES comes out as
  // "Notes", and the line of filler around it is not copied.
  EXPECT_EQ("!short: Notes\r\n\r\n^bNotes\r\n\r\nnote\r\n", run.file("rb001.asc"));
  EXPECT_EQ("!short: title\r\n\r\ntitle\r\ntext\r\n", run.file("rb002.asc"));
}

TEST(DataFiles, OnlyDataFilesStillWriteTheIndex) {
  Conversion run;
  testing::convert(run, "df=one\r\n", {{"one", "x\r\n"}});
  ASSERT_TRUE(run.succeeded);
  // No interrupt file is given, yet rb000.asc is written. Its "!file:" line names rb002, the
  // number after the one that the data file took.
  EXPECT_EQ("!short: Int 00\r\n!file:rb002.ngo\r\n", run.file("rb000.asc"));
  EXPECT_EQ(generated("one 001") + "x\r\n", run.file("rb001.asc"));
  EXPECT_EQ("one\r\n  Ok.\r\n", run.platform.console);
}

TEST(PlainFiles, CutBySizeIntoNumberedUntitledEntries) {
  // Lines of 26 bytes with entry_limit 8,192: 38 + 26 n + 256 reaches the
  // limit at n = 304 ("readme 001" makes a short line and header of 38).
  std::string text;
  // 24 letters and CR LF make the 26 bytes that the calculation above relies on.
  for (int i = 0; i < 700; ++i) text += std::string(24, static_cast<char>('a' + i % 26)) + "\r\n";
  Conversion run;
  testing::convert(run, "sz=2000\r\nuf=readme.txt\r\n", {{"readme.txt", text}});
  ASSERT_TRUE(run.succeeded);
  const std::string out = run.file("rb001.asc");
  const std::size_t second = out.find(generated("readme 002"));
  const std::size_t third = out.find(generated("readme 003"));
  ASSERT_TRUE(out.starts_with(generated("readme 001")));
  ASSERT_NE(std::string::npos, second);
  ASSERT_NE(std::string::npos, third);
  // At 303 lines the sum is 8,172, still below 8,192; at 304 it is 8,198, so the cut comes there.
  // The 700 lines fall into entries of 304, 304 and 92.
  EXPECT_EQ(38u + 304 * 26, second);
  EXPECT_EQ(38u + 304 * 26, third - second);
  EXPECT_EQ(std::string::npos, out.find("readme 004"));
  // Three heads and all the text, and nothing else: no line is lost, repeated or given an extra
  // line end at a cut.
  EXPECT_EQ(out.size(), 3 * 38 + 700 * 26u);
}

// A line that does not end within the entry limit begins the next entry;
// where it is longer than an entry holds, it is cut at the limit and goes
// on as a line of its own in the entry after.
TEST(PlainFiles, ALineLongerThanTheLimitIsCutAtIt) {
  // The head counts towards the limit, which leaves 8,192 - 28 = 8,164 bytes for text. The 20,000
  // letters therefore split into 8,164 + 8,164 + 3,672, and the 9,000 into 8,164 + 836. A cut
  // inside a line adds a CR LF; a last line without line end stays without one. In the third case
  // the line end goes past the limit by two bytes rather than moving to the next entry.
  const std::string head = generated("f 001");  // 28 bytes
  const struct {
    const char* title;
    std::string text, written;
  } cases[] = {
      {"after a short line", "before\r\n" + std::string(20000, 'y') + "\r\nafter\r\n",
       head + "before\r\n" + generated("f 002") + std::string(8164, 'y') + "\r\n" + generated("f 003") +
           std::string(8164, 'y') + "\r\n" + generated("f 004") + std::string(3672, 'y') + "\r\nafter\r\n"},
      {"the last line, without line end", std::string(9000, 'z'),
       head + std::string(8164, 'z') + "\r\n" + generated("f 002") + std::string(836, 'z')},
      {"a line end just past the limit stays with its line", std::string(8164, 'x') + "\r\nnext\r\n",
       head + std::string(8164, 'x') + "\r\n" + generated("f 002") + "next\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Conversion run;
    testing::convert(run, "sz=2000\r\nuf=f\r\n", {{"f", c.text}});
    ASSERT_TRUE(run.succeeded);
    EXPECT_EQ(c.written, run.file("rb001.asc"));
  }
}

TEST(DataFiles, ShortListsThatTheCompilerWouldRefuseGoOnInANewFile) {
  // Titles of 72 characters: the compiler stores a record of 6 bytes and
  // the text behind the colon with its zero, 74, of each. 26 + 212 * 80 =
  // 16,986 bytes stay within 17,000, the 213th entry would pass them. The
  // entry limit does not matter.
  std::string list;
  for (int i = 0; i < 300; ++i) list += lines({dashes, std::string(72, 'T'), "text"});
  // The three limits are 8,192, 12,000 and 17,000 bytes. The expected split is the same for all of
  // them.
  for (const char* limit : {"2000", "2EE0", "4268"}) {
    SCOPED_TRACE(limit);
    Conversion run;
    testing::convert(run, std::string("sz=") + limit + "\r\ndf=big.lst\r\ndf=next\r\n",
                     {{"big.lst", list}, {"next", "n\r\n"}});
    ASSERT_TRUE(run.succeeded);
    EXPECT_EQ(212u, count_of(run.file("rb001.asc"), "!short:"));
    // The remaining 300 - 212 entries. The next input does not fill up this file but begins rb003.
    EXPECT_EQ(88u, count_of(run.file("rb002.asc"), "!short:"));
    EXPECT_EQ(1u, count_of(run.file("rb003.asc"), "!short:"));
    // Both parts of the split list stand in the menu under the same name, in the order of their
    // numbers.
    EXPECT_TRUE(run.file("zovo.lcf").ends_with(
        "!menu: ??\r\n  big.lst\trb001.ngo\r\n  big.lst\trb002.ngo\r\n  next\trb003.ngo\r\n"));
  }
}

TEST(DataFiles, AtMost1000ShortEntriesAFileAndNumbersPast999) {
  std::string list;
  // The empty line behind the separator leaves the entry untitled, so its generated title shows
  // its number.
  for (int i = 0; i < 1001; ++i) list += lines({dashes, "", "x"});
  Conversion run;
  // The 1,000 short entries take 26 + 1,000 * 15 or 16 bytes: the count
  // is the limit that they meet.
  testing::convert(run, "sz=4268\r\ndf=list.a\r\n", {{"list.a", list}});
  ASSERT_TRUE(run.succeeded);
  const std::string first = run.file("rb001.asc");
  EXPECT_EQ(1000u, count_of(first, "!short:"));
  // Numbering starts at 002 because no text precedes the first separator. The 1,000 entries of the
  // first file thus run from 002 to 1001, and 1002 goes to the second file. The number carries on
  // across files.
  EXPECT_TRUE(first.starts_with(generated("list 002")));
  EXPECT_TRUE(first.ends_with(generated("list 1001") + "\r\nx\r\n"));
  EXPECT_TRUE(generated("list 1002") + "\r\nx\r\n" == run.file("rb002.asc"));
}

TEST(LinkFile, FixedTextAndMenusOfEightItems) {
  std::vector<testing::InputFile> inputs;
  std::string setup;
  for (int i = 1; i <= 9; ++i) {
    const std::string name = "f" + std::to_string(i) + ".lst";
    // Empty inputs suffice, since an empty file still yields an entry and thereby a numbered file.
    inputs.push_back({name, ""});
    // The ninth file is a plain one, which shows that data and plain files share one run of menu
    // items. Being one more than eight, it opens a second menu.
    setup += (i == 9 ? "uf=" : "df=") + name + "\r\n";
  }
  Conversion run;
  testing::convert(run, setup, inputs);
  ASSERT_TRUE(run.succeeded);
  EXPECT_EQ(hex_dump("!name:List of interrupts\r\n"
                     "'\r\n"
                     "!credits:\r\n"
                     "Zovo Vadoz's interrupt list version ??\r\n"
                     "\r\n"
                     "Last change: yyyy-mm-dd\r\n"
                     "'\r\n"
                     "!menu: /\r\n"
                     "  Interrupts    rb000.ngo\r\n"
                     "  Lists         rb001.ngo\r\n"
                     "!menu: ??\r\n"
                     "  f1.lst\trb001.ngo\r\n"
                     "  f2.lst\trb002.ngo\r\n"
                     "  f3.lst\trb003.ngo\r\n"
                     "  f4.lst\trb004.ngo\r\n"
                     "  f5.lst\trb005.ngo\r\n"
                     "  f6.lst\trb006.ngo\r\n"
                     "  f7.lst\trb007.ngo\r\n"
                     "  f8.lst\trb008.ngo\r\n"
                     "!menu: ??\r\n"
                     "  f9.lst\trb009.ngo\r\n"),
            hex_dump(run.file("zovo.lcf")));
}

TEST(Run, NoInputFilesWritesNothing) {
  Conversion run;
  // A comment line and a key that names no input are accepted without a message. With no input
  // named, even the index and the link file are left out.
  testing::convert(run, "; only a comment\r\nzz=1\r\n", {});
  ASSERT_TRUE(run.succeeded);
  EXPECT_TRUE(run.outputs().empty());
  EXPECT_EQ("", run.platform.console);
}

}  // namespace
}  // namespace dbk
