// Failures of the system met by the linker, through the fake platform: the
// messages, the counts and exit code, and what stays on the disk.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>

#include "fake_platform.h"
#include "frame.h"
#include "link_runner.h"
#include "linker.h"

namespace dbk::testing {
namespace {

using Operation = FakePlatform::Operation;

// 1,000 lines of 39 characters: two such entries make a.ngo larger than
// the window, so that it is linked over two fills.
EntrySpec big_entry() {
  EntrySpec entry{-1, {}, false, {}};
  entry.lines.assign(1000, std::string(39, 'x'));
  return entry;
}

// a.ngo names b.ngo:B outside and, for its second short entry, c.ngo by a
// file reference; a.ngo and b.ngo are menu items.
ObjectSpec a_object(const std::vector<std::string>& names = {"b.ngo:B"}) {
  EntrySpec entry{0, {"a"}, true, {}};
  for (const std::string& name : names) entry.see_also.push_back({"n", -1, name});
  return {{"A", "C"}, {entry, big_entry(), big_entry()}, {{1, "c.ngo"}}};
}
const ObjectSpec b_object = {{"B"}, {{0, {"b"}, false, {}}}, {}};
const ObjectSpec c_object = {{"C"}, {{0, {"c"}, false, {}}}, {}};

void add_guide(FakePlatform& platform, const std::vector<std::string>& names = {"b.ngo:B"}) {
  platform.add_file("guide.lnk", "!menu:M\r\nA a.ngo\r\nB b.ngo\r\n");
  platform.add_file("a.ngo", scrambled(plain_object(a_object(names))));
  platform.add_file("b.ngo", scrambled(plain_object(b_object)));
  platform.add_file("c.ngo", scrambled(plain_object(c_object)));
}

// The sizes of the short-list and long-entry blocks of an object file, the
// bytes that the linker copies into the database.
std::vector<std::size_t> entry_block_sizes(const std::string& plain) {
  std::vector<std::size_t> sizes;
  for (std::size_t at = 6; at + 26 <= plain.size();) {
    const std::size_t size = 26 + get16(plain, at + 2);
    if (get16(plain, at) != 0x0A) sizes.push_back(size);
    at += size;
  }
  return sizes;
}
std::size_t sum(const std::vector<std::size_t>& sizes, std::size_t count = SIZE_MAX) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < count && i < sizes.size(); ++i) total += sizes[i];
  return total;
}

struct Outcome {
  int exit_code;
  std::uint16_t errors;
  std::string output;  // behind the banner
};

Outcome run_linker(FakePlatform& platform, const std::vector<std::string>& arguments = {"guide.lnk"}) {
  LinkerProgram program;
  RunContext ctx(platform, program.work_area_size());
  const std::optional<int> stop = start_up(ctx, program, arguments);
  const Status result = stop ? Status::failed : program.run_program(ctx);
  std::string output = platform.console;
  if (output.starts_with(linker_banner)) output.erase(0, linker_banner.size());
  return {stop ? *stop : exit_code_of(ctx, program, result), ctx.total_errors, output};
}


// A database of an earlier run, which must survive a failure before guide.ng
// is created anew.
const std::string older_database = "an older guide.ng";
constexpr std::size_t untouched = SIZE_MAX;  // no database was begun

TEST(LinkerFailures, EachFailureStopsWithItsMessageAndTheOlderDatabaseKept) {
  const std::vector<std::size_t> a_blocks = entry_block_sizes(plain_object(a_object()));
  ASSERT_EQ(4u, a_blocks.size());
  const std::size_t a_first_fill = sum(a_blocks, 3);  // the second big entry crosses the window's end
  ASSERT_LT(6 + a_first_fill, 63'488u);
  ASSERT_GT(6 + a_first_fill + a_blocks[3], 63'488u);
  const std::size_t a_size = sum(a_blocks);
  const std::size_t b_size = sum(entry_block_sizes(plain_object(b_object)));
  const std::size_t c_size = sum(entry_block_sizes(plain_object(c_object)));
  // The header, then the menu record of M with the items A and B: a 26-byte
  // header, two positions, three slots, the texts M, A, B and a zero byte.
  const std::size_t header = 378;
  const std::size_t menus = header + 26 + 8 + 24 + 6 + 1;
  const std::size_t whole = menus + a_size + b_size + c_size;
  // Every byte of a complete link but the 'N'.
  const std::size_t but_marker = SIZE_MAX - 1;
  FakePlatform clean;
  add_guide(clean);
  ASSERT_EQ(0, run_linker(clean).exit_code);
  const std::string complete = clean.text_of("guide.ng");
  ASSERT_EQ(whole, complete.size());

  const std::string pass_1 = "  Pass #1 - parsing linkfile\r\n";
  const std::string passes_1_2 = pass_1 + "  Pass #2 - building guide.ng\r\n";
  const std::string a_linked = passes_1_2 + "     a.ngo\r\n";
  const std::string b_linked = a_linked + "     b.ngo\r\n";
  const std::string all_linked = b_linked + "     c.ngo\r\n  Pass #3 - cross-referencing\r\n";
  const std::string disk_full = "Error on output: disk full?\r\n";
  const std::string on_input = "Error on input.\r\n";
  const std::string seek_failed = "Error: Seek failed.\r\n";
  const struct Case {
    const char* what;
    Injection injection;
    std::string output;
    int exit_code;
    std::uint16_t errors;
    std::size_t database_size;  // as written, or `untouched`
    bool with_error_file = false;
  } cases[] = {
      // Start-up: the error file.
      {"the error file cannot be created", fails(Operation::create, 1, "err.txt"), "Couldn't open error file.\r\n",
       3, 0, untouched, true},
      {"the banner is lost in the error file", fails(Operation::write, 1, "err.txt"),
       all_linked + "\r\n" + statistics(3, 1, 1), 0, 0, whole, true},
      // Pass 1.
      {"the link file cannot be opened", fails(Operation::open, 1, "guide.lnk"),
       pass_1 + "Error on input.guide.lnk\r\n", 3, 0, untouched},
      {"the link file cannot be read", fails(Operation::read, 1, "guide.lnk"), pass_1 + on_input, 3, 0, untouched},
      // Pass 2.
      {"the database cannot be created", fails(Operation::create, 1, "guide.ng"),
       passes_1_2 + "Couldn't open .NG file.\r\n", 3, 0, untouched},
      {"the header cannot be written", fails(Operation::write, 1, "guide.ng"), passes_1_2 + disk_full, 3, 0, 0},
      {"the header comes out short", short_write(1, 100, "guide.ng"), passes_1_2 + disk_full, 3, 0, 100},
      {"the menus cannot be written", fails(Operation::write, 2, "guide.ng"), passes_1_2 + disk_full, 3, 0, header},
      {"the menus come out short", short_write(2, 10, "guide.ng"), passes_1_2 + disk_full, 3, 0, header + 10},
      {"an object file's header cannot be read", fails(Operation::read, 1, "a.ngo"), a_linked + on_input, 3, 0,
       menus},
      {"an object file cannot be read", fails(Operation::read, 2, "a.ngo"), a_linked + on_input, 3, 0, menus},
      {"an object file's position is not known", fails(Operation::tell, 1, "a.ngo"), a_linked + on_input, 3, 0,
       menus},
      {"an object file's blocks come out short", short_write(3, 10, "guide.ng"), a_linked + disk_full, 3, 0,
       menus + 10},
      // A full window is followed by a read of one byte, and the file moved
      // back when there is one.
      {"the byte past an object file's full window cannot be read", fails(Operation::read, 3, "a.ngo"),
       a_linked + on_input, 3, 0, menus},
      {"an object file cannot be moved back behind its full window", fails(Operation::seek, 1, "a.ngo"),
       a_linked + on_input, 3, 0, menus},
      {"an object file's second fill cannot be read", fails(Operation::read, 4, "a.ngo"), a_linked + on_input, 3, 0,
       menus + a_first_fill},
      {"an object file's second fill cannot be written", fails(Operation::write, 4, "guide.ng"),
       a_linked + disk_full, 3, 0, menus + a_first_fill},
      {"an object file cannot be opened", fails(Operation::open, 1, "b.ngo"),
       a_linked + "Error on input.b.ngo\r\n", 3, 0, menus + a_size},
      {"a file reference's object file cannot be opened", fails(Operation::open, 1, "c.ngo"),
       b_linked + "Error on input.c.ngo\r\n", 3, 0, menus + a_size + b_size},
      {"a file reference's object file cannot be written", fails(Operation::write, 6, "guide.ng"),
       b_linked + "     c.ngo\r\n" + disk_full, 3, 0, menus + a_size + b_size},
      // Pass 3: the database is whole but for its patches and its marker.
      {"the seek back to the menus fails", fails(Operation::seek, 1, "guide.ng"), all_linked + seek_failed, 3, 1,
       whole},
      {"the menus cannot be written again", fails(Operation::write, 7, "guide.ng"), all_linked + disk_full, 3, 0,
       whole},
      {"the menus come out short again", short_write(7, 10, "guide.ng"), all_linked + disk_full, 3, 0, whole},
      {"the seek to a file reference fails", fails(Operation::seek, 2, "guide.ng"), all_linked + seek_failed, 3, 1,
       whole},
      {"a file reference cannot be written", fails(Operation::write, 8, "guide.ng"), all_linked + disk_full, 3, 0,
       whole},
      {"the seek to read back fails", fails(Operation::seek, 3, "guide.ng"), all_linked + seek_failed, 3, 1, whole},
      {"reading back a header fails", fails(Operation::read, 1, "guide.ng"), all_linked + on_input, 3, 0, whole},
      {"reading back a body fails", fails(Operation::read, 2, "guide.ng"), all_linked + on_input, 3, 0, whole},
      {"reading back a header comes out short", short_read(1, 10, "guide.ng"), all_linked + on_input, 3, 0,
       whole},
      {"reading back a body comes out short", short_read(2, 1, "guide.ng"), all_linked + on_input, 3, 0, whole},
      {"the seek to a see-also target fails", fails(Operation::seek, 4, "guide.ng"), all_linked + seek_failed, 3, 1,
       whole},
      {"a see-also target cannot be written", fails(Operation::write, 9, "guide.ng"), all_linked + disk_full, 3, 0,
       whole},
      // Only the marker is missing.
      {"the seek to offset 0 fails", fails(Operation::seek, 5, "guide.ng"), all_linked + seek_failed, 3, 1,
       but_marker},
      {"the 'N' cannot be written", fails(Operation::write, 10, "guide.ng"), all_linked, 3, 0, but_marker},
      {"the 'N' comes out short", short_write(10, 0, "guide.ng"), all_linked, 3, 0, but_marker},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    add_guide(platform);
    const std::map<std::string, std::vector<Byte>> inputs = platform.files;
    platform.add_file("guide.ng", older_database);
    platform.inject(c.injection);
    std::vector<std::string> arguments = {"guide.lnk"};
    if (c.with_error_file) arguments.insert(arguments.begin(), {"/E", "err.txt"});

    const Outcome outcome = run_linker(platform, arguments);
    EXPECT_EQ(c.output, outcome.output);
    EXPECT_EQ(c.exit_code, outcome.exit_code);
    EXPECT_EQ(c.errors, outcome.errors);
    // A failed database is removed and the older one stays; the fake keeps
    // what was written.
    const bool failed_run = c.exit_code == 3;
    const std::string database =
        failed_run ? platform.discarded_text("guide.ng") : platform.text_of("guide.ng");
    if (failed_run) {
      EXPECT_EQ(older_database, platform.text_of("guide.ng"));
    }
    EXPECT_EQ(0u, platform.open_outputs());
    if (c.database_size == untouched) {
      EXPECT_EQ("", database);
    } else if (c.database_size == but_marker) {
      EXPECT_EQ(hex_dump("X" + complete.substr(1)), hex_dump(database));
    } else {
      EXPECT_EQ(c.database_size, database.size());
      if (!database.empty()) {
        EXPECT_EQ(c.exit_code == 0 ? 'N' : 'X', database[0]);
      }
    }
    if (c.exit_code == 0) {
      EXPECT_FALSE(walk_database_file(database));
    }
    // No input is changed.
    for (const auto& [name, bytes] : inputs) EXPECT_TRUE(platform.files.at(name) == bytes) << name;
    if (c.with_error_file && c.exit_code == 0) {
      EXPECT_EQ(c.output, platform.text_of("err.txt"));
    }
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
