#include <gtest/gtest.h>

#include "link_runner.h"

namespace dbk::testing {
namespace {

constexpr std::uint32_t none = 0xFFFFFFFFu;

EntrySpec entry_of(int owner, const std::string& line) { return {owner, {line}, false, {}}; }

class SeeAlsoTest : public LinkerTest {
 protected:
  void SetUp() override {
    // Short texts as the compiler stores them: a run of three blanks is FFh 03h.
    object("other.ngo", {{"Topic", "Two words", std::string(79, 'q'), "NoLong", "\xFF\x03" "Blank led",
                          "  Spaced out"},
                         {entry_of(0, "topic"), entry_of(1, "two"), entry_of(2, "q79"), entry_of(4, "blank"),
                          entry_of(5, "spaced")},
                         {}});
    object("single.ngo", {{}, {entry_of(-1, "single")}, {}});
    object("third.ngo", {{"Alpha"}, {entry_of(0, "alpha")}, {}});
  }

  // x.ngo: one short entry whose long entry names every text externally.
  void linking_file(const std::vector<std::string>& texts) {
    EntrySpec entry{0, {"see"}, true, {}};
    for (const std::string& text : texts) entry.see_also.push_back({"n", -1, text});
    object("x.ngo", {{"X"}, {entry}, {}});
  }

  // The see-also targets of x.ngo's long entry in the database.
  std::vector<std::uint32_t> targets(const DatabaseSummary& summary) const {
    const std::string db = plain_database(database());
    const std::uint32_t entry = summary.record_positions[1];
    const std::size_t list = entry + 26 + get16(db, entry + 6);
    std::vector<std::uint32_t> found;
    for (std::size_t k = 0; k < get16(db, list); ++k) found.push_back(get32(db, list + 2 + 4 * k));
    return found;
  }
};

TEST_F(SeeAlsoTest, NamesAreResolvedOrWarnedAboutInTheirOrder) {
  const std::string q79(79, 'q'), q80(80, 'q');
  linking_file({
      "other.ngo:Topic",            // 0
      "OTHER.NGO:topic",            // 1: both comparisons blind to case
      "other.ngo:\"Two words\"",    // 2
      "other.ngo:'Two words",       // 3: no closing quote
      "other.ngo:" + q79,           // 4
      "other.ngo:" + q80,           // 5: too long
      "other.ngo:",                 // 6: empty
      "missing.ngo:Topic",          // 7: not linked
      "other.ngo:Nothing",          // 8
      "single.ngo:Whatever",        // 9: a single entry, whatever the name
      "other.ngo:NoLong",           // 10: no long entry of its own
      "third.ngo:Beta",             // 11
      "other.ngo:blank",            // 12: leading blanks and one run passed over
      "other.ngo:spaced",           // 13
      "third.ngo:alpha",            // 14
      ":Topic",                     // 15: no file part
      "other.ngo",                  // 16: no colon
      std::string(1100, 'f') + ".ngo:x",  // 17: a file part longer than the line buffer
      "other.ngo:Two",              // 18: a short text that begins with the name part
  });
  const Linked linked = link("!menu:M\r\nX x.ngo\r\nO other.ngo\r\nS single.ngo\r\nT Third.ngo\r\n");
  const std::string invalid = "Warning: invalid format for !seealso: ";
  const std::string warnings =
      invalid + "other.ngo:'Two words\r\n" + invalid + "other.ngo:" + q80 + "\r\n" + invalid + "other.ngo:\r\n" +
      "Warning: cannot find file for !seealso: missing.ngo:Topic\r\n" + invalid + ":Topic\r\n" + invalid +
      "other.ngo\r\n" + invalid + std::string(1100, 'f') + ".ngo:x\r\n" +
      // then grouped by the file they point into, in the order first met
      "Warning: cannot find !seealso: other.ngo:Nothing\r\n"
      "Warning: cannot find !seealso: other.ngo:NoLong\r\n"
      "Warning: cannot find !seealso: third.ngo:Beta\r\n";
  EXPECT_EQ(passes({"x.ngo", "other.ngo", "single.ngo", "third.ngo"}) + warnings + "\r\n" + statistics(4, 0, 19),
            linked.output);
  EXPECT_EQ(2, linked.exit_code);

  DatabaseSummary summary;
  expect_sound("guide.ng", &summary);
  ASSERT_EQ(11u, summary.record_positions.size());
  const std::vector<std::uint32_t>& at = summary.record_positions;
  const std::uint32_t topic = at[3], two = at[4], q = at[5], blank = at[6], spaced = at[7], single = at[8],
                      alpha = at[10];
  const std::vector<std::uint32_t> expected = {topic, topic, two,    none, q,     none, none, none, none, single,
                                               none,  none,  blank,  spaced, alpha, none, none, none, two};
  EXPECT_EQ(expected, targets(summary));
  EXPECT_EQ('N', database()[0]);
}

// Hundreds of names into one object file: every one is looked up in the
// same sorted short list, blind to case, with encoded blank runs read as two
// spaces, a name part matching the start of a text, and of equal texts the
// one that the bisection meets first.
TEST_F(SeeAlsoTest, ManyNamesIntoOneFile) {
  // Sorted as the lookup sees them: "entry  run", "entry 000" ... "entry 199",
  // "prefab", "prefix", "twin" three times.
  std::vector<std::string> shorts;
  for (int k = 0; k < 200; ++k) shorts.push_back("Entry " + std::to_string(1000 + k).substr(1));
  for (const char* text : {"Twin", "tWIN", "TWIN", "Entry\xFF\x03run", "Prefab", "Prefix"}) shorts.push_back(text);
  std::vector<EntrySpec> entries;
  for (int k = 0; k < static_cast<int>(shorts.size()); ++k) entries.push_back(entry_of(k, "e" + std::to_string(k)));
  object("many.ngo", {shorts, entries, {}});

  struct Case {
    std::string name;
    int short_index;  // whose long entry the name leads to; -1 for none
  };
  std::vector<Case> cases;
  // Every plain text, in an order unlike the list's, the case varied.
  for (int k = 0; k < 200; ++k) {
    const int index = (k * 7) % 200;
    const std::string number = std::to_string(1000 + index).substr(1);
    const std::string file = k % 3 == 0 ? "MANY.NGO" : k % 3 == 1 ? "many.ngo" : "Many.Ngo";
    const std::string text = k % 2 == 0 ? "Entry " : "eNTRY ";
    cases.push_back({file + ":\"" + text + number + "\"", index});
  }
  const std::vector<Case> special = {
      {"many.ngo:twin", 201},                // of three equal texts, the middle one is probed first
      {"many.ngo:\"Entry  run\"", 203},      // the blank run reads as two spaces
      {"many.ngo:\"Entry   run\"", -1},      // ... not three
      {"many.ngo:\"Entry run\"", -1},        // ... nor one
      {"many.ngo:pref", 205},                // both begin with it; the bisection meets prefix
      {"many.ngo:prefab", 204},
      {"many.ngo:\"entry 13\"", 133},        // ten texts begin with it
      {"many.ngo:\"Entry 200\"", -1},
      {"many.ngo:\"Entry 1999\"", -1},
  };
  cases.insert(cases.end(), special.begin(), special.end());

  std::vector<std::string> names;
  std::string warnings;
  for (const Case& c : cases) {
    names.push_back(c.name);
    if (c.short_index < 0) warnings += "Warning: cannot find !seealso: " + c.name + "\r\n";
  }
  linking_file(names);
  const Linked linked = link("!menu:M\r\nX x.ngo\r\nN many.ngo\r\n");
  EXPECT_EQ(passes({"x.ngo", "many.ngo"}) + warnings + "\r\n" + statistics(2, 0, static_cast<int>(cases.size())),
            linked.output);

  DatabaseSummary summary;
  expect_sound("guide.ng", &summary);
  // x's list and entry, many's list, then many's entries in short order.
  ASSERT_EQ(3 + shorts.size(), summary.record_positions.size());
  const std::vector<std::uint32_t> found = targets(summary);
  ASSERT_EQ(cases.size(), found.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const int k = cases[i].short_index;
    EXPECT_EQ(k < 0 ? none : summary.record_positions[3 + static_cast<std::size_t>(k)], found[i]);
  }
}

TEST_F(SeeAlsoTest, AFileLinkedTwiceResolvesToItsFirstCopy) {
  linking_file({"third.ngo:Alpha"});
  const Linked linked = link("!menu:M\r\nT third.ngo\r\nX x.ngo\r\nT third.ngo\r\n");
  EXPECT_EQ(0, linked.exit_code) << linked.output;
  DatabaseSummary summary;
  expect_sound("guide.ng", &summary);
  const std::string db = plain_database(database());
  // Records: third (list, entry), x (list, entry), third again.
  const std::uint32_t entry = summary.record_positions[3];
  EXPECT_EQ(summary.record_positions[1], get32(db, entry + 26 + get16(db, entry + 6) + 2));
}

// A see-also name in a file that is itself linked through a file reference,
// into a file whose short entry's long entry lives in yet another file.
TEST_F(SeeAlsoTest, ThroughFileReferences) {
  object("top.ngo", {{"Sub", "Other"}, {}, {{0, "sub.ngo"}, {1, "third.ngo"}}});
  object("sub.ngo", {{"S"}, {{0, {"s"}, true, {{"top", -1, "top.ngo:other"}}}}, {}});
  const Linked linked = link("!menu:M\r\nTop top.ngo\r\n");
  EXPECT_EQ(passes({"top.ngo", "sub.ngo", "third.ngo"}) + "\r\n" + statistics(3, 2, 1), linked.output);
  DatabaseSummary summary;
  expect_sound("guide.ng", &summary);
  const std::string db = plain_database(database());
  // top's second short entry leads to third's short list; the name follows it.
  const std::uint32_t third = summary.record_positions[3];
  EXPECT_EQ(third, get32(db, summary.record_positions[0] + 26 + 6 + 2));
  const std::uint32_t entry = summary.record_positions[2];
  EXPECT_EQ(third, get32(db, entry + 26 + get16(db, entry + 6) + 2));
}

}  // namespace
}  // namespace dbk::testing
