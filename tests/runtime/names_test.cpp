/*
 * Checks the case-blind name helpers: wildcard matching, ordering and equality.
 */
#include <gtest/gtest.h>

#include "platform.h"

namespace dbk {
namespace {

// The pattern must cover the whole name, so "*.txt" refuses "guide.txtx". A star may stand for
// nothing, but "?" needs one character.
TEST(WildcardMatch, MatchesCaseBlind) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.txt", "guide.txt", true},  {"*.TXT", "Guide.txt", true}, {"*.txt", "guide.txtx", false},
      {"g?ide.*", "GUIDE.ASC", true}, {"*", "", true},              {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},    {"?", "", false},              {"intro.txt", "INTRO.TXT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
    EXPECT_EQ(c.match, wildcard_match(c.pattern, c.name));
  }
}

TEST(NameOrder, IsCaseBlind) {
  EXPECT_TRUE(name_less_caseblind("a.txt", "B.txt"));
  EXPECT_FALSE(name_less_caseblind("B.txt", "a.txt"));
  // A name that is the beginning of another sorts first, whatever the case of either.
  EXPECT_TRUE(name_less_caseblind("ab", "ABC"));
  EXPECT_TRUE(equal_caseblind("Intro.TXT", "intro.txt"));
}

}  // namespace
}  // namespace dbk
