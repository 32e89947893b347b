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
