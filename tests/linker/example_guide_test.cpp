#include <gtest/gtest.h>

#include "link_runner.h"

namespace dbk::testing {
namespace {

using ExampleGuideTest = LinkerTest;

// The bundled example, as the README's main job builds it.
TEST_F(ExampleGuideTest, CompilesAndLinksWithoutAWarning) {
  const std::filesystem::path example = DBK_EXAMPLE_GUIDE_DIR;
  ASSERT_TRUE(std::filesystem::exists(example / "guide.lnk"));
  std::filesystem::copy(example, dir.path(), std::filesystem::copy_options::recursive);
  const RunResult compiled = run_tool(tool_path("dbkc"), {"*.txt"}, dir.path());
  ASSERT_EQ(0, compiled.exit_code) << compiled.output;
  const Linked linked = run({"guide.lnk"});
  // What the README shows of the run.
  EXPECT_EQ(passes({"format.ngo", "keywords.ngo", "about.ngo"}) + "\r\n" + statistics(3, 1, 9), linked.output);
  EXPECT_EQ(0, linked.exit_code);
  DatabaseSummary summary;
  expect_sound("guide.ng", &summary);
  EXPECT_EQ("The guide source format", summary.title);
  EXPECT_EQ(2u, summary.menu_items);
  EXPECT_GT(summary.see_also_targets, 0u);
  EXPECT_EQ(0u, summary.unresolved_targets);
}

}  // namespace
}  // namespace dbk::testing
