/*
 * Checks the walker from both sides: a sound database must pass with the right counts, and each of
 * a list of single damages must be reported. Both tests take their input from a real link run in
 * memory. The damage test edits an unscrambled copy at record positions taken from an undamaged
 * walk, then scrambles it again before walking it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fake_platform.h"
#include "link_runner.h"
#include "linker.h"

namespace dbk::testing {
namespace {

// A database with a short list, a chain of two long entries, an internal
// and an external see-also name and a file reference, linked in memory.
std::string sound_database() {
  FakePlatform platform;
  ObjectSpec a;
  a.shorts = {"A", "B", "C"};
  a.entries = {{0, {"a"}, true, {{"b", 1, ""}, {"x", -1, "c.ngo:C"}}}, {1, {"b"}, false, {}}};
  a.file_references = {{2, "c.ngo"}};
  platform.add_file("guide.lnk", "!name:Walker\r\n!menu:M\r\nA a.ngo\r\n");
  platform.add_file("a.ngo", scrambled(plain_object(a)));
  platform.add_file("c.ngo", scrambled(plain_object({{}, {{-1, {"c"}, false, {}}}, {}})));
  LinkerProgram program;
  const std::vector<std::string> arguments = {"guide.lnk"};
  EXPECT_EQ(0, program_entry(platform, program, arguments)) << platform.console;
  return platform.text_of("guide.ng");
}

TEST(DbWalker, SummarisesASoundDatabase) {
  DatabaseSummary summary;
  EXPECT_FALSE(walk_database_file(sound_database(), &summary));
  EXPECT_TRUE(summary.complete);
  EXPECT_EQ("Walker", summary.title);
  EXPECT_EQ(1u, summary.menus);
  EXPECT_EQ(1u, summary.menu_items);
  EXPECT_EQ(1u, summary.short_lists);
  // Two of the long entries come from a.ngo and the third from c.ngo, which the file reference
  // pulls in.
  EXPECT_EQ(3u, summary.long_entries);
  EXPECT_EQ(3u, summary.short_entries);
  EXPECT_EQ(2u, summary.see_also_targets);
  EXPECT_EQ(0u, summary.unresolved_targets);
}

TEST(DbWalker, FindsEachKindOfBrokenLink) {
  // plain_database works in both directions: here it gives plain bytes to edit, and below it turns
  // them back into the form the walker reads.
  const std::string sound = plain_database(sound_database());
  DatabaseSummary summary;
  ASSERT_FALSE(walk_database_file(sound_database(), &summary));
  const std::vector<std::uint32_t> at = summary.record_positions;  // list, a, b, c
  ASSERT_EQ(4u, at.size());
  const std::uint32_t list = at[0], a = at[1], b = at[2];
  // Records have a 26-byte header. The menu record starts at 378 and has one item, so the item's
  // position is at 378 + 26 and its slot 4 bytes later, at 378 + 30. In the list, the first short
  // record's target is at 26 + 2.
  const struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"incomplete marker", [](std::string& d) { d[0] = 'X'; }},
      {"menu item off by one", [](std::string& d) { put32(d, 378 + 26, get32(d, 378 + 26) + 1); }},
      {"menu slot wrong", [](std::string& d) { put16(d, 378 + 30, 7); }},
      {"short target into a block", [=](std::string& d) { put32(d, list + 28, a + 2); }},
      {"short target at a list not below it", [=](std::string& d) { put32(d, list + 28, list); }},
      {"parent that is a long entry", [=](std::string& d) { put32(d, a + 10, b); }},
      {"parent index past the list", [=](std::string& d) { put16(d, a + 8, 3); }},
      {"next link to a short list", [=](std::string& d) { put32(d, a + 22, list); }},
      {"see-also target nowhere", [=](std::string& d) { put32(d, a + 26 + get16(d, a + 6) + 2, 7); }},
      {"entry of another kind", [=](std::string& d) { put16(d, b, 5); }},
      {"menu index of another menu", [=](std::string& d) { put16(d, b + 14, 1); }},
      {"cut short", [](std::string& d) { d.resize(d.size() - 1); }},
      {"bytes behind the last entry", [](std::string& d) { d += "extra"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = sound;
    c.damage(damaged);
    EXPECT_TRUE(walk_database_file(plain_database(damaged)));
  }
  // The same round trip without damage passes, so the failures above come from the damage alone.
  EXPECT_FALSE(walk_database_file(plain_database(sound)));
}

}  // namespace
}  // namespace dbk::testing
