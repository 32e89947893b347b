// How a reference finds its entry among the index's, in memory: the ports
// of a side list by the ranges its titles give.
#include <gtest/gtest.h>

#include "conversion.h"
#include "see_also_links.h"

namespace dbk {
namespace {

using dbk::testing::Conversion;
using dbk::testing::separator;

// The "!seealso:" line of the interrupt entry, in rb001.asc: without a
// section before it, the interrupts open the first file.
std::string first_see_also_line(const Conversion& run) {
  const std::string text = run.file("rb001.asc");
  const std::size_t at = text.find("!seealso:");
  if (at == std::string::npos) return {};
  return text.substr(at, text.find('\r', at) - at);
}

TEST(PortReferences, TheNarrowestRangeThatHoldsThePortWinsTheFirstOfEqualOnes) {
  const std::string list = separator("B-2100") + "\r\nINT 21 - FUNCTION ZERO\r\n" +
                           "SeeAlso: PORT 0062h,PORT 0065h,PORT 0071h,PORT 0080h,PORT 00FFh\r\n";
  std::string ports;
  for (const char* title : {"0060-006F wide range", "0062 narrow port", "0070-0071 first pair",
                            "0070-0071 second pair", "0000-FFFF every port", "0080-0080 lone port"})
    ports += std::string(45, '-') + "\r\n" + title + "\r\ntext\r\n";
  Conversion run;
  SeeAlsoLinks links('-');
  dbk::testing::convert(run, "gr=21-21\r\nif=a.lst\r\ndf=ports.lst\r\nxr=1\r\n",
                        {{"a.lst", list}, {"ports.lst", ports}}, links);
  ASSERT_TRUE(run.succeeded);
  EXPECT_EQ(R"(!seealso: rb002.ngo:"0062 narrow" rb002.ngo:"0060-006F wide" rb002.ngo:"0070-0071 first")"
            R"( rb002.ngo:"0080-0080 lone" rb002.ngo:"0000-FFFF every")",
            first_see_also_line(run));
}

// A qualifier whose quotes stay open at the end of its "SeeAlso:" line
// goes on in the next one, behind a comma: here it names the second of two
// entries of one function, whose title alone holds "TUNE, IN".
TEST(QualifiedReferences, AQualifierGoesOnInTheNextSeeAlsoLine) {
  std::string list;
  for (const char* title : {"RADIO - OFF", "RADIO - TUNE, IN"})
    list += separator("B-2140") + "\r\nINT 21 - " + title + "\r\ntext\r\n";
  list += separator("B-2141") + "\r\nINT 21 - CALLER\r\nSeeAlso: AH=40h\"tune\r\ntext\r\nSeeAlso: in\"\r\n";
  Conversion run;
  SeeAlsoLinks links('-');
  dbk::testing::convert(run, "gr=21-21\r\nif=a.lst\r\nxr=1\r\n", {{"a.lst", list}}, links);
  ASSERT_TRUE(run.succeeded);
  const std::string text = run.file("rb001.asc");
  EXPECT_NE(std::string::npos, text.find("SeeAlso: in\"\r\n!seealso: \"Int 21 40-- [B-] RADIO - Tune,\"\r\n")) << text;
}

// Of two entries of one title in one file the compiler finds the first
// alone: a name leads there, and the second (here a table's entry) is
// named by none.
TEST(InternalNames, TheSecondOfTwoEqualTitlesGetsNoName) {
  std::string list;
  for (const char* text : {"text", "text (Table 01234)"})
    list += separator("B-2140") + "\r\nINT 21 - RADIO - TUNE\r\n" + text + "\r\n";
  list += separator("B-2141") + "\r\nINT 21 - CALLER\r\nSeeAlso: #01234,AH=40h\r\n";
  list += separator("B-2142") + "\r\nINT 21 - OTHER\r\nSeeAlso: #01234\r\n";
  Conversion run;
  SeeAlsoLinks links('-');
  dbk::testing::convert(run, "gr=21-21\r\nif=a.lst\r\nxr=1\r\n", {{"a.lst", list}}, links);
  ASSERT_TRUE(run.succeeded);
  const std::string text = run.file("rb001.asc");
  EXPECT_NE(std::string::npos, text.find("SeeAlso: #01234,AH=40h\r\n!seealso: \"Int 21 40\"\r\n")) << text;
  // The other entry's reference leads to the second alone: no line.
  EXPECT_EQ(text.find("!seealso:"), text.rfind("!seealso:")) << text;
}

}  // namespace
}  // namespace dbk
