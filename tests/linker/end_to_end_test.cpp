#include <gtest/gtest.h>

#include "link_runner.h"

namespace dbk::testing {
namespace {

using EndToEndTest = LinkerTest;

// Sources compiled by the real dbkc: a "!file:" line and external see-also
// names in both directions.
TEST_F(EndToEndTest, CompiledSourcesLinkAndTheirNamesResolve) {
  dir.write("main.txt",
            "!short: Intro\r\nWelcome.\r\n!seealso: sub.ngo:Detail Other\r\n!short: Other\r\n!file: sub.ngo\r\n");
  dir.write("sub.txt", "!short: Detail\r\nDetails here.\r\n!seealso: main.ngo:\"Intro\"\r\n");
  const RunResult compiled = run_tool(tool_path("dbkc"), {"*.txt"}, dir.path());
  ASSERT_EQ(0, compiled.exit_code) << compiled.output;

  const Linked linked = link("!name: Test\r\n!menu: Main\r\n  Intro  main.ngo\r\n");
  EXPECT_EQ(passes({"main.ngo", "sub.ngo"}) + "\r\n" + statistics(2, 1, 2), linked.output);
  EXPECT_EQ(0, linked.exit_code);
  DatabaseSummary summary;
  expect_sound("guide.ng", &summary);
  // main: list, Intro's entry; sub: list, Detail's entry.
  ASSERT_EQ(4u, summary.record_positions.size());
  const std::vector<std::uint32_t>& at = summary.record_positions;
  const std::string db = plain_database(database());
  auto target = [&db](std::uint32_t entry, std::size_t k) {
    return get32(db, entry + 26 + get16(db, entry + 6) + 2 + 4 * k);
  };
  EXPECT_EQ(at[3], target(at[1], 0));  // sub.ngo:Detail
  EXPECT_EQ(at[1], target(at[3], 0));  // main.ngo:"Intro", quoted name part
  EXPECT_EQ(at[2], get32(db, at[0] + 26 + 6 + 2));
}

}  // namespace
}  // namespace dbk::testing
