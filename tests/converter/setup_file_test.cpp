/*
 * Checks how the bytes of a setup file become a Setup, and what prepare_setup derives from it
 * afterwards. Most cases parse a short text and turn one part of the result into a string, so that
 * lists, ranges and patterns fit one table. Parsing and preparing stay apart: a test that needs
 * positions or the default range calls prepare_setup itself.
 */
#include <gtest/gtest.h>

#include <functional>

#include "setup_file.h"

namespace dbk {
namespace {

// A rejected text gives an empty optional, so a half-filled setup never reaches a test.
// prepare_setup is not called here.
std::optional<dbk::Setup> parsed(const std::string& text) {
  dbk::Setup setup;
  if (failed(parse_setup(ConstBytes(reinterpret_cast<const Byte*>(text.data()), text.size()), setup)))
    return std::nullopt;
  return setup;
}

std::string ranges_of(const dbk::Setup& setup) {
  std::string out;
  // An item such as "00-0F " takes 6 characters and the closing zero, so 8 bytes hold it.
  char item[8];
  for (const InterruptRange& range : setup.range_table) {
    std::snprintf(item, sizeof item, "%02X-%02X ", range.low, range.high);
    out += item;
  }
  return out;
}

// The semicolon follows each name instead of standing between names, so one empty name (";")
// differs from an empty list ("").
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += name + ";";
  return out;
}

struct SetupCase {
  const char* title;
  std::string text;
  // Renders the part of the setup that the case is about; the result is compared with expected.
  std::function<std::string(const dbk::Setup&)> probe;
  std::string expected;
};

std::string interrupt_names(const dbk::Setup& s) { return joined(s.names_of(s.interrupt_files)); }
std::string data_names(const dbk::Setup& s) { return joined(s.names_of(s.data_files)); }
std::string plain_names(const dbk::Setup& s) { return joined(s.names_of(s.plain_files)); }
std::string limit_of(const dbk::Setup& s) { return std::to_string(s.entry_limit); }
std::string source_of(const dbk::Setup& s) { return s.source_directory; }
std::string output_of(const dbk::Setup& s) { return s.output_directory; }
std::string ip_of(const dbk::Setup& s) { return std::string(s.interrupt_pattern_text()); }
std::string dp_of(const dbk::Setup& s) { return std::string(s.data_pattern_text()); }

// Ranges are read by place: two digits, one character of any kind, two digits. Thus "a0xFf" is
// A0-FF, and "0F-2" is 0F-20 because a missing digit counts as 0. For sd and od the first line
// counts, for ip, dp and sz the last. sz is hexadecimal: 2000 is 8192 and 4268 is 17000.
TEST(ParseSetup, KeysValuesAndIgnoredLines) {
  const SetupCase cases[] = {
      {"ranges, any separating character", "gr=00-0f\r\nGr=00-0F\r\ngR=00,0F\r\ngr=a0xFf\r\n", ranges_of,
       "00-0F 00-0F 00-0F A0-FF "},
      {"names are lowercased and end at a blank", "if=LIST.A extra words\r\nif=b\tc\r\n", interrupt_names,
       "list.a;b;"},
      {"data and plain lists", "DF=One.Lst\r\nuf=READ.ME\r\n", [](const dbk::Setup& s) {
         return data_names(s) + "|" + plain_names(s);
       }, "one.lst;|read.me;"},
      {"lists follow the storage order", "if=a\r\ndf=b\r\nif=c\r\n", [](const dbk::Setup& s) {
         // The names share one storage and a list takes a run of neighbours from it. Two "if"
         // lines with a "df" between them therefore give a and b as interrupt files, and c is in
         // neither list.
         return interrupt_names(s) + "|" + data_names(s);
       }, "a;b;|b;"},
      {"sd gets its backslash, the first one counts", "sd=C:\\LIST\r\nsd=other\r\n", source_of, "c:\\list\\"},
      {"sd that ends with a backslash", "sd=c:\\list\\\r\n", source_of, "c:\\list\\"},
      {"empty sd is the root and blocks later ones", "sd=\r\nsd=x\r\n", source_of, "\\"},
      {"od likewise", "od=OUT\r\nod=no\r\n", output_of, "out\\"},
      {"ip: last line counts, case kept", "ip=abc\r\nip=--------!-i-d---\r\n", ip_of, "--------!-i-d---"},
      {"ip: at most 45 characters", "ip=" + std::string(50, 'x') + "\r\n", ip_of, std::string(45, 'x')},
      {"dp: last line counts", "dp=====\r\ndp=-*-\r\n", dp_of, "-*-"},
      {"defaults", "; nothing\r\n", [](const dbk::Setup& s) {
         // These values stand without prepare_setup, so they come from the Setup itself or from
         // the parser.
         return ip_of(s) + "|" + dp_of(s) + "|" + limit_of(s);
       }, "--------!-i-d--------------------------------|" + std::string(45, '-') + "|12000"},
      {"sz bounds", "sz=2000\r\n", limit_of, "8192"},
      {"sz upper bound, lower-case digits, last counts", "sz=3000\r\nSZ=4268\r\n", limit_of, "17000"},
      {"ignored lines", " if=blank\r\n\tif=tab\r\n;if=semi\r\nx\r\nif-a\r\nzz=1\r\nif=real\r\n", interrupt_names,
       "real;"},
      {"a one-character line, then an ordinary one", "x\r\nif=after\r\n", interrupt_names, "after;"},
      {"a line without any line end", "if=last", interrupt_names, "last;"},
      {"LF and lone CR end lines too", "if=a\ndf=b\rif=c\n", [](const dbk::Setup& s) {
         return interrupt_names(s) + "|" + data_names(s);
       }, "a;b;|b;"},
      {"a short gr value reads as zero digits, never past the line", "gr=1\r\ngr=\r\ngr=0F-2\r\n", ranges_of,
       "10-00 00-00 0F-20 "},
      {"non-hexadecimal characters count as 0", "gr=zz-1g\r\n", ranges_of, "00-10 "},
  };
  for (const SetupCase& c : cases) {
    SCOPED_TRACE(c.title);
    std::optional<dbk::Setup> setup = parsed(c.text);
    // The probe needs a parsed setup. A failed ASSERT leaves the whole test, so the cases behind
    // it do not run.
    ASSERT_TRUE(setup.has_value());
    EXPECT_EQ(c.expected, c.probe(*setup));
  }
}

// Four digits of sz are read, so 12000 counts as 1200h = 4608, below the lower bound of 8192. The
// bounds themselves, 2000h and 4268h, are accepted.
TEST(ParseSetup, RejectedSetups) {
  const struct {
    const char* title;
    std::string text;
    bool accepted;
  } cases[] = {
      {"sz below 2000h", "sz=1FFF\r\n", false},
      {"sz above 4268h", "sz=4269\r\n", false},
      {"sz=12000 is 1200h", "sz=12000\r\n", false},
      {"sz of non-digits is 0", "sz=zzzz\r\n", false},
      // A short value counts its missing digits as 0: "2" is 2000h.
      {"sz cut short", "sz=2", true},
      {"a bad sz stops at once", "sz=0\r\nif=never\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(c.accepted, parsed(c.text).has_value());
  }
}

TEST(ParseSetup, NameAreaHoldsAtMost831Bytes) {
  // 83 names of 9 characters take 830 bytes with their zeros.
  std::string text;
  // Counting from 100000 keeps the number at six digits, so each name has 9 characters and takes
  // 10 bytes with its zero.
  for (int i = 0; i < 83; ++i) text += "if=nam" + std::to_string(100000 + i) + "\r\n";
  // An empty name still costs its zero: 830 + 1 = 831, the last size that fits.
  std::optional<dbk::Setup> full = parsed(text + "df=\r\n");  // one zero more: 831
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(831u, full->name_area_used);
  EXPECT_EQ(83u, full->interrupt_files.count);
  // One letter and its zero need 2 bytes where 1 is left.
  EXPECT_FALSE(parsed(text + "df=a\r\n").has_value());  // 832
  EXPECT_FALSE(parsed(text + "uf=" + std::string(3000, 'n') + "\r\n").has_value());
}

// The 257th range is dropped without an error, unlike a name too many: the parse succeeds and the
// last range kept is still 01-02.
TEST(ParseSetup, OnlyThe256FirstRangesCount) {
  std::string text;
  for (int i = 0; i < 256; ++i) text += "gr=01-02\r\n";
  std::optional<dbk::Setup> setup = parsed(text + "gr=03-04\r\n");
  ASSERT_TRUE(setup.has_value());
  ASSERT_EQ(256u, setup->range_table.size());
  EXPECT_EQ(2, setup->range_table.back().high);
}

// The places of "!", "i" and "d" in the pattern become the mark, number and title positions. In
// "---!---d" they are 3, none and 7, so the number position stays at 10.
TEST(PrepareSetup, PositionsComeFromThePattern) {
  const struct {
    std::string text;
    std::size_t mark, number, title;
  } cases[] = {
      {"", 8, 10, 12},
      {"ip=--------!-i-d---\r\n", 8, 10, 12},
      {"ip=!id\r\n", 0, 1, 2},
      // A pattern without "i" keeps the position it had.
      {"ip=---!---d\r\n", 3, 10, 7},
      // Positions are searched only within the pattern's length.
      {"ip=abc\r\n", 8, 10, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<dbk::Setup> setup = parsed(c.text);
    ASSERT_TRUE(setup.has_value());
    prepare_setup(*setup);
    EXPECT_EQ(c.mark, setup->mark_position);
    EXPECT_EQ(c.number, setup->number_position);
    EXPECT_EQ(c.title, setup->title_position);
  }
}

// With no "gr" line the table would be empty; prepare_setup puts in 00-00, so entries of interrupt
// 00 can still be converted.
TEST(PrepareSetup, NoRangesMeansTheRange00To00) {
  std::optional<dbk::Setup> setup = parsed("if=a\r\n");
  ASSERT_TRUE(setup.has_value());
  prepare_setup(*setup);
  EXPECT_EQ("00-00 ", ranges_of(*setup));
}

}  // namespace
}  // namespace dbk
