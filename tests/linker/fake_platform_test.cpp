#include <gtest/gtest.h>

#include <functional>

#include "fake_platform.h"
#include "frame.h"
#include "link_runner.h"
#include "linker.h"

namespace dbk::testing {
namespace {

using Operation = FakePlatform::Operation;

// a.ngo names b.ngo:B outside; both are menu items.
void add_guide(FakePlatform& platform, const std::vector<std::string>& names = {"b.ngo:B"}) {
  EntrySpec entry{0, {"a"}, true, {}};
  for (const std::string& name : names) entry.see_also.push_back({"n", -1, name});
  platform.add_file("guide.lnk", "!menu:M\r\nA a.ngo\r\nB b.ngo\r\n");
  platform.add_file("a.ngo", scrambled(plain_object({{"A"}, {entry}, {}})));
  platform.add_file("b.ngo", scrambled(plain_object({{"B"}, {{0, {"b"}, false, {}}}, {}})));
}

struct Outcome {
  int exit_code;
  std::uint16_t errors;
  std::string output;  // behind the banner
};

Outcome run_linker(FakePlatform& platform) {
  LinkerProgram program;
  RunContext ctx(platform, program.work_area_size());
  const std::vector<std::string> arguments = {"guide.lnk"};
  if (std::optional<int> stop = start_up(ctx, program, arguments)) return {*stop, 0, platform.console};
  const Status result = program.run_program(ctx);
  std::string output = platform.console;
  if (output.starts_with(linker_banner)) output.erase(0, linker_banner.size());
  return {exit_code_of(ctx, program, result), ctx.total_errors, output};
}

TEST(LinkerFailures, EachFailureStopsWithItsMessageAndTheDatabaseMarked) {
  const std::string passes_1_2 = "  Pass #1 - parsing linkfile\r\n  Pass #2 - building guide.ng\r\n";
  const std::string all_linked = passes_1_2 + "     a.ngo\r\n     b.ngo\r\n  Pass #3 - cross-referencing\r\n";
  const struct Case {
    const char* what;
    std::function<void(FakePlatform&)> fail;
    std::string output;
    std::uint16_t errors;
    bool database_made;
  } cases[] = {
      {"the link file cannot be read", [](FakePlatform& p) { p.fail_nth(Operation::read, 1, "guide.lnk"); },
       "  Pass #1 - parsing linkfile\r\nError on input.\r\n", 0, false},
      {"the database cannot be created", [](FakePlatform& p) { p.fail_nth(Operation::create, 1, "guide.ng"); },
       passes_1_2 + "Couldn't open .NG file.\r\n", 0, false},
      {"the header comes out short", [](FakePlatform& p) { p.short_write_nth(1, 100, "guide.ng"); },
       passes_1_2 + "Error on output: disk full?\r\n", 0, true},
      {"the menus cannot be written", [](FakePlatform& p) { p.fail_nth(Operation::write, 2, "guide.ng"); },
       passes_1_2 + "Error on output: disk full?\r\n", 0, true},
      {"an object file's blocks cannot be written", [](FakePlatform& p) { p.short_write_nth(3, 10, "guide.ng"); },
       passes_1_2 + "     a.ngo\r\nError on output: disk full?\r\n", 0, true},
      {"an object file cannot be read", [](FakePlatform& p) { p.fail_nth(Operation::read, 2, "a.ngo"); },
       passes_1_2 + "     a.ngo\r\nError on input.\r\n", 0, true},
      {"an object file cannot be opened", [](FakePlatform& p) { p.fail_nth(Operation::open, 1, "b.ngo"); },
       passes_1_2 + "     a.ngo\r\nFile not found: b.ngo\r\n", 0, true},
      {"the seek back to the menus fails", [](FakePlatform& p) { p.fail_nth(Operation::seek, 1, "guide.ng"); },
       all_linked + "Error: Seek failed.\r\n", 1, true},
      {"reading back fails", [](FakePlatform& p) { p.fail_nth(Operation::read, 1, "guide.ng"); },
       all_linked + "Error on input.\r\n", 0, true},
      {"a patch cannot be written", [](FakePlatform& p) { p.fail_nth(Operation::write, 6, "guide.ng"); },
       all_linked + "Error on output: disk full?\r\n", 0, true},
      {"the seek to offset 0 fails", [](FakePlatform& p) { p.fail_nth(Operation::seek, 4, "guide.ng"); },
       all_linked + "Error: Seek failed.\r\n", 1, true},
      {"the 'N' cannot be written", [](FakePlatform& p) { p.fail_nth(Operation::write, 7, "guide.ng"); },
       all_linked, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    add_guide(platform);
    c.fail(platform);
    const Outcome outcome = run_linker(platform);
    EXPECT_EQ(c.output, outcome.output);
    EXPECT_EQ(3, outcome.exit_code);
    EXPECT_EQ(c.errors, outcome.errors);
    EXPECT_EQ(c.database_made, platform.files.contains("guide.ng"));
    if (c.database_made) {
      EXPECT_EQ('X', platform.text_of("guide.ng")[0]);
    }
    // Nothing is deleted.
    for (const char* name : {"guide.lnk", "a.ngo", "b.ngo"}) EXPECT_TRUE(platform.files.contains(name)) << name;
  }
}

TEST(LinkerFailures, WithoutFailuresTheSameRunCompletes) {
  FakePlatform platform;
  add_guide(platform);
  const Outcome outcome = run_linker(platform);
  EXPECT_EQ(0, outcome.exit_code) << outcome.output;
  EXPECT_FALSE(walk_database_file(platform.text_of("guide.ng")));
}

// All names into b.ngo are settled with one read-back of its first block
// (a header and a body): a third read of the database would fail.
TEST(LinkerFailures, ATargetFileIsReadBackOnceForAllNamesIntoIt) {
  FakePlatform platform;
  add_guide(platform, {"b.ngo:B", "b.ngo:Nope", "B.NGO:b"});
  platform.fail_nth(Operation::read, 3, "guide.ng");
  const Outcome outcome = run_linker(platform);
  EXPECT_EQ(2, outcome.exit_code) << outcome.output;
  EXPECT_NE(std::string::npos, outcome.output.find("Warning: cannot find !seealso: b.ngo:Nope\r\n"));
  EXPECT_FALSE(walk_database_file(platform.text_of("guide.ng")));
}

}  // namespace
}  // namespace dbk::testing
