// How a reference finds its entry among the index's, in memory: the ports
// of a side list by the ranges its titles give.
#include <gtest/gtest.h>

#include "conversion.h"
#include "guide_lines.h"
#include "named_cases.h"
#include "see_also_links.h"
#include "short_text.h"
#include "text.h"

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


// A title as the two programs match it, worked out by the format's own
// steps: the compiler stores it (tabs expanded, blanks packed), then the
// linker normalises what it stored, and the compiler matches it by its
// own rule.
struct Matched {
  std::string external, internal;
};
Matched matched_as_stored(std::string_view title) {
  std::string expanded;
  copy_line_expand_tabs(as_bytes(title), 0, expanded);
  std::vector<Byte> stored;
  compress_spaces(expanded, stored);
  Matched matched;
  matched.internal.assign(stored.size() + 2, '\0');
  const ConstBytes texts(stored);
  char* end = put_internal_match_text(texts, internal_match_start(texts, 0), matched.internal.data(),
                                      matched.internal.data() + matched.internal.size());
  matched.internal.resize(static_cast<std::size_t>(end - matched.internal.data()));
  const std::size_t start = normalise_external_match_text(Bytes(stored), 0);
  matched.external = std::string(text_to_zero(stored, start));
  return matched;
}

struct TitleCase {
  const char* name;
  std::string title;
};

class IndexedTitle : public ::testing::TestWithParam<TitleCase> {};

// The index takes quick ways with plain titles and with the common titles
// of side lists (a tab between words); every title must still be matched
// as both programs match it, and shown only where that is how it shows,
// or names would lead elsewhere.
TEST_P(IndexedTitle, IsMatchedAsBothProgramsMatchWhatTheCompilerStored) {
  const Matched expected = matched_as_stored(GetParam().title);
  ShortTextForms forms;
  stored_forms(GetParam().title, forms);
  EXPECT_EQ(expected.external, forms.match);
  EXPECT_EQ(expected.internal, forms.internal);
  if (expected.external == expected.internal)
    EXPECT_EQ(expected.external, lowered(forms.shown));
  else
    EXPECT_EQ("", forms.shown);
  SeeAlsoLinks links('-');
  links.file_opened(2);
  links.short_line(GetParam().title);
  ASSERT_EQ(1u, links.indexed_count(2));
  EXPECT_EQ(expected.external, links.indexed_text(2, 0));
}

using dbk::testing::PrintTo;
const TitleCase titles[] = {
    {"plain", "Int 21 4C-- [D-] DOS 2+ - Terminate"},
    {"two leading blanks", "  Int 21 4C-- [D-] Exit"},
    {"three leading blanks", "   Int 21 4C-- Exit"},
    {"a tab between words", "0060\tKeyboard Data Port"},
    {"two tabs between words", "0060\t\tKeyboard"},
    {"a leading tab", "\t0060 Keyboard"},
    {"blanks then a tab", "  0060\tKeyboard"},
    {"a trailing run", "0060 Keyboard    "},
    {"a run of 32, its count a blank", "0060" + std::string(32, ' ') + "Keyboard"},
    {"a run of 255, its count a marker", "0060" + std::string(255, ' ') + "Keyboard"},
    {"a run of 256, a marker and a blank", "0060" + std::string(256, ' ') + "Keyboard"},
    {"a run of 258, two markers", "0060" + std::string(258, ' ') + "Keyboard"},
    {"a code in front", "^bBold^b\tText"},
    {"a caret inside", "0060\tA^bB"},
    {"a zero inside", "0060\tKey" + std::string(1, '\0') + "board"},
    {"a marker byte inside", "0060\tKey\xFF" "board"},
    {"capitals and a tab", "MEM 0040h:0017h\tKEYBOARD FLAGS"},
};
INSTANTIATE_TEST_SUITE_P(Titles, IndexedTitle, ::testing::ValuesIn(titles), dbk::testing::case_name);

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
