// Failures of the system met by the compiler, through the fake platform: the
// messages, the counts and exit code, and what stays on the disk.
#include <gtest/gtest.h>

#include <optional>

#include "compiler.h"
#include "compiler_test_support.h"
#include "fake_platform.h"

namespace dbk::testing {
namespace {

using Operation = FakePlatform::Operation;

const std::string example = "!short: A\r\nText\r\n!seealso: A x.ngo:B\r\n";

// Larger than the window: read in two fills and rewound between the passes.
std::string big_source() {
  std::string big = "!short: a\r\n";
  for (int i = 0; i < 1700; ++i) big += std::string(40, ' ') + "x\r\n";
  return big + "!short: b\r\nB\r\n";
}
const std::string big = big_source();

// Exactly as large as the window: one full fill, after which the window
// looks for a byte more to know that the source ends there.
std::string window_sized_source() {
  std::string source = "!short: a\r\n";
  while (source.size() + 2 * 43 + 14 <= compiler_work_area_size) source += std::string(40, ' ') + "x\r\n";
  source += std::string(compiler_work_area_size - source.size() - 14 - 2, 'x') + "\r\n";
  return source + "!short: b\r\nB\r\n";
}
const std::string window_sized = window_sized_source();

std::string statistics(int long_entries) {
  return "  List entries:     1, long entries:     " + std::to_string(long_entries) +
         ", source lines:     4\r\n"
         "  Xref:  !file:     0, ext. seealso:     1, int. seealso:     1\r\n";
}
std::string big_statistics(int long_entries) {
  return "  List entries:     2, long entries:     " + std::to_string(long_entries) +
         ", source lines:  1704\r\n"
         "  Xref:  !file:     0, ext. seealso:     0, int. seealso:     0\r\n";
}

std::string pass_1(const std::string& name) {
  return "  Compiling " + name + "\r\n  Pass #1 - reading\r\n";
}
const std::string passes_1_2 = pass_1("a.txt") + "  Pass #2 - writing\r\n";
const std::string passes_1_3 = passes_1_2 + "  Pass #3 - xref'ing\r\n";
const std::string source_closed = "\r\n\r\n";
const std::string b_report = pass_1("b.txt") + "  Pass #2 - writing\r\n  Pass #3 - xref'ing\r\n" +
                             statistics(1) + source_closed;

const std::string disk_full = "Error on output: disk full?\r\n";
const std::string on_input = "Error on input.\r\n";
const std::string seek_failed = "Error: Seek failed.\r\n";

// The file without the targets that pass 2 writes into the staged bytes,
// the marker still set. The see-also target A was known while its entry
// was staged, so pass 2 wrote it; the external one is the linker's.
const std::string after_pass_2 = from_hex(
    "4E 47 58 01 0A 00 "
    "00 00, 09 00, 01 00, 00 00, FF FF, FF FF FF FF, 00 00 00 00 00 00 00 00 00 00 00 00 "
    "06 00, FF FF FF FF, 20 41 00 "
    "01 00, 14 00, 01 00, 05 00, 00 00, 06 00 00 00, 00 00, 00 00, FF FF FF FF, FF FF FF FF "
    "54 65 78 74 00 "
    "02 00, 29 00 00 00, FF FF FF FF, 41 00, 42 00, 00 "
    "0A 00, 16 00, 01 00, 00 00, 00 00, 06 00 00 00, 00 00 00 00 00 00 00 00 00 00 00 00 "
    "0C 00, 0E 00, 4E 00 00 00, FF FF FF FF, 00 00 "
    "78 2E 6E 67 6F 3A 42 00");

std::string patched(std::string object, std::size_t position, const std::string& bytes) {
  return object.replace(position, bytes.size(), bytes);
}
// Pass 2 writes the short record's target while the block is staged; pass
// 3 clears the marker.
const std::string with_short_targets = patched(after_pass_2, 34, from_hex("29 00 00 00"));
const std::string complete_example = patched(with_short_targets, 2, from_hex("00"));

// The big source's file once pass 2 has written its short-list block.
const std::string big_after_short_list = from_hex(
    "4E 47 58 01 0A 00 "
    "00 00, 12 00, 02 00, 00 00, FF FF, FF FF FF FF, 00 00 00 00 00 00 00 00 00 00 00 00 "
    "0C 00, FF FF FF FF, 0F 00, FF FF FF FF, 20 61 00, 20 62 00");

// An object file of an earlier run, which must survive a failure before
// a.ngo is created anew.
const std::string older_object = "an older a.ngo";


enum class ErrorFile { none, not_created, banner_lost };

struct Row {
  std::string name;
  Injection injection;
  std::string source;                 // of a.txt; b.txt holds the example
  std::string report;                 // of a.txt, after the banner
  int exit_code;
  std::optional<std::string> object;  // a.ngo unscrambled; none: the older a.ngo stays
  bool run_stops = false;             // b.txt is not compiled
  ErrorFile error_file = ErrorFile::none;
};

TEST(Failures, EachFailureGivesItsMessageExitCodeAndObjectFile) {
  const std::string a_complete = passes_1_3 + statistics(1) + source_closed;
  const Row rows[] = {
      // Start-up: the error file.
      {"error file not created", fails(Operation::create, 1, "err.txt"), example,
       "Couldn't open error file.\r\n", 3, {}, true, ErrorFile::not_created},
      {"banner not written to the error file", fails(Operation::write, 1, "err.txt"), example,
       a_complete, 0, complete_example, false, ErrorFile::banner_lost},
      // The source and pass 1.
      {"source not opened", fails(Operation::open, 1, "a.txt"), example, "Error on input.a.txt\r\n", 3, {},
       true},
      {"source not read", fails(Operation::read, 1, "a.txt"), example, pass_1("a.txt") + on_input + source_closed,
       3, {}},
      // The size the source had when it was opened tells the window that
      // a full window is followed by more; a window of just that size is
      // followed by a read of one byte, which finds the end.
      {"source not read on the refill", fails(Operation::read, 2, "a.txt"), big,
       pass_1("a.txt") + on_input + source_closed, 3, {}},
      {"byte past a window of the source's size not read", fails(Operation::read, 2, "a.txt"), window_sized,
       pass_1("a.txt") + on_input + source_closed, 3, {}},
      {"source position not known past a window of its size", fails(Operation::tell, 1, "a.txt"), window_sized,
       pass_1("a.txt") + on_input + source_closed, 3, {}},
      {"source not rewound", fails(Operation::seek, 1, "a.txt"), big, pass_1("a.txt") + seek_failed, 3, {}, true},
      // Creating the object file: no statistics.
      {"object file not created", fails(Operation::create, 1, "a.ngo"), example,
       pass_1("a.txt") + "Couldn't open .NGO file.\r\n" + source_closed, 3, {}},
      {"header not written", fails(Operation::write, 1, "a.ngo"), example,
       pass_1("a.txt") + disk_full + source_closed, 3, ""},
      {"header written short", short_write(1, 3, "a.ngo"), example, pass_1("a.txt") + disk_full + source_closed, 3,
       after_pass_2.substr(0, 3)},
      // Pass 2: the short-list block, the entry and the reference block
      // are staged together and go out in one write.
      {"staged blocks not written", fails(Operation::write, 2, "a.ngo"), example,
       passes_1_2 + disk_full + statistics(1) + source_closed, 3, after_pass_2.substr(0, 6)},
      {"staged blocks written short", short_write(2, 10, "a.ngo"), example,
       passes_1_2 + disk_full + statistics(1) + source_closed, 3, with_short_targets.substr(0, 16)},
      {"source not read again", fails(Operation::read, 3, "a.txt"), big,
       passes_1_2 + on_input + big_statistics(0) + source_closed, 3, big_after_short_list},
      {"source not read on the second refill", fails(Operation::read, 4, "a.txt"), big,
       passes_1_2 + on_input + big_statistics(0) + source_closed, 3, big_after_short_list},
      // Pass 3: the short records' targets went with the staged bytes; only
      // the marker is left.
      {"seek to the marker fails", fails(Operation::seek, 1, "a.ngo"), example,
       passes_1_3 + seek_failed + statistics(1) + source_closed, 3, with_short_targets},
      {"marker not written", fails(Operation::write, 3, "a.ngo"), example,
       passes_1_3 + disk_full + statistics(1) + source_closed, 3, with_short_targets},
      {"marker written short", short_write(3, 0, "a.ngo"), example,
       passes_1_3 + disk_full + statistics(1) + source_closed, 3, with_short_targets},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform platform;
    platform.add_file("a.txt", row.source);
    platform.add_file("b.txt", example);
    platform.add_file("a.ngo", older_object);
    platform.inject(row.injection);
    std::vector<std::string> arguments{"a.txt", "b.txt"};
    if (row.error_file != ErrorFile::none) arguments.insert(arguments.begin(), {"/E", "err.txt"});

    CompilerProgram program;
    EXPECT_EQ(row.exit_code, program_entry(platform, program, arguments));
    const std::string after_banner = row.report + (row.run_stops ? "" : b_report);
    EXPECT_EQ(dbkc_banner + after_banner, platform.console);

    // A failed object file is removed and the older a.ngo stays; what was
    // written is seen in the draft the fake kept.
    const bool complete = row.object && *row.object == complete_example;
    const std::string stored = complete ? platform.text_of("a.ngo") : platform.discarded_text("a.ngo");
    if (!complete) {
      EXPECT_EQ(older_object, platform.text_of("a.ngo"));
    }
    EXPECT_EQ(0u, platform.open_outputs());
    if (row.object) {
      EXPECT_EQ(hex_dump(*row.object), hex_dump(unscrambled(stored)));
      // The marker is cleared only in a complete file.
      if (stored.size() > 2) {
        EXPECT_EQ(*row.object == complete_example ? 0x1A : 0x42, static_cast<Byte>(stored[2]));
      }
    }
    EXPECT_EQ(!row.run_stops, platform.files.contains("b.ngo"));
    EXPECT_EQ(row.source, platform.text_of("a.txt"));
    EXPECT_EQ(example, platform.text_of("b.txt"));
    if (row.error_file == ErrorFile::not_created) {
      EXPECT_FALSE(platform.files.contains("err.txt"));
    }
    if (row.error_file == ErrorFile::banner_lost) {
      EXPECT_EQ(after_banner, platform.text_of("err.txt"));
    }
  }
}

// Names whose target B comes only after their entry has left the staging
// area: three entries of about 15,000 bytes fill it first. Pass 3 has to
// write these targets.
std::string forward_source(const std::string& names) {
  std::string source = "!short: A\r\nText\r\n!seealso: " + names + "\r\n";
  for (int i = 0; i < 3; ++i) source += "!short: F\r\n" + std::string(15000, 'x') + "\r\n";
  return source + "!short: B\r\nText\r\n";
}
// The file's first slot: header, short list of five records and texts,
// A's entry header, its text and the see-also count.
constexpr std::size_t forward_first_slot = 6 + 26 + 5 * 6 + 15 + 26 + 5 + 2;
// B's long entry, behind A's (text, count, m slots and names, a zero)
// and the three others.
std::uint32_t forward_target(std::size_t m) {
  return static_cast<std::uint32_t>(6 + 26 + 5 * 6 + 15 + (26 + 5 + 2 + 6 * m + 1) + 3 * (26 + 15001));
}

// The short-list block has gone out with the first entries, so pass 3
// writes the short records. A single target goes with a seek and a write;
// three or more nearby are read back and written at once. Each step can
// fail and leaves the file incomplete, counted.
TEST(Failures, SeeAlsoTargetsWrittenInPass3) {
  const std::string pass_3_report = pass_1("a.txt") + "  Pass #2 - writing\r\n  Pass #3 - xref'ing\r\n";
  const struct {
    const char* name;
    std::string names;
    Operation operation;
    int nth;
    std::string message;
  } rows[] = {
      {"seek to the short records fails", "B", Operation::seek, 1, seek_failed},
      {"short records not written", "B", Operation::write, 4, disk_full},
      {"seek to the target fails", "B", Operation::seek, 2, seek_failed},
      {"target not written", "B", Operation::write, 5, disk_full},
      {"seek to the group fails", "B B B", Operation::seek, 2, seek_failed},
      {"group not read back", "B B B", Operation::read, 1, on_input},
      {"seek back to the group fails", "B B B", Operation::seek, 3, seek_failed},
      {"group not written", "B B B", Operation::write, 5, disk_full},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string source = forward_source(row.names);
    const std::size_t m = (row.names.size() + 1) / 2;
    const std::size_t slots = 4 * m;
    {
      FakePlatform platform;
      platform.add_file("a.txt", source);
      CompilerProgram program;
      ASSERT_EQ(0, program_entry(platform, program, std::vector<std::string>{"/S", "a.txt"}));
      const ul32 target(forward_target(m));
      std::string targets;
      for (std::size_t i = 0; i < m; ++i) targets.append(target.raw.begin(), target.raw.end());
      EXPECT_EQ(hex_dump(targets), hex_dump(unscrambled(platform.text_of("a.ngo")).substr(forward_first_slot, slots)));
    }
    FakePlatform platform;
    platform.add_file("a.txt", source);
    platform.fail_nth(row.operation, row.nth, "a.ngo");
    CompilerProgram program;
    EXPECT_EQ(3, program_entry(platform, program, std::vector<std::string>{"/S", "a.txt"}));
    EXPECT_EQ(dbkc_banner + pass_3_report + row.message + source_closed, platform.console);
    EXPECT_FALSE(platform.files.contains("a.ngo"));
    const std::string stored = platform.discarded_text("a.ngo");
    ASSERT_GT(stored.size(), forward_first_slot + slots);
    EXPECT_EQ(0x42, static_cast<Byte>(stored[2]));
    EXPECT_EQ(std::string(slots, '\xFF'), unscrambled(stored).substr(forward_first_slot, slots));
  }
}

// A fake file system on which a.txt changes at a chosen moment: after the
// directory listing found it, when pass 2 rewinds it, or while pass 2
// reads it (at its first read after the rewind).
class ChangingPlatform : public FakePlatform {
 public:
  enum class Moment { after_listing, at_rewind, during_pass_2 };
  ChangingPlatform(Moment moment, std::string appended, bool newer)
      : moment_(moment), appended_(std::move(appended)), newer_(newer) {}

  Status find_first(const std::string& pattern, FindRecord& record) override {
    const Status result = FakePlatform::find_first(pattern, record);
    if (moment_ == Moment::after_listing) change();
    return result;
  }
  std::optional<Handle> open_listed(const std::string& directory, const std::string& name) override {
    const std::optional<Handle> handle = FakePlatform::open_listed(directory, name);
    if (handle && name == "a.txt") source_ = *handle;
    return handle;
  }
  std::optional<std::uint32_t> seek_start(Handle handle, std::uint32_t offset) override {
    if (handle == source_ && offset == 0) {
      rewound_ = true;
      if (moment_ == Moment::at_rewind) change();
    }
    return FakePlatform::seek_start(handle, offset);
  }
  std::optional<std::size_t> read_file(Handle handle, Bytes place) override {
    if (handle == source_ && rewound_ && moment_ == Moment::during_pass_2) change();
    return FakePlatform::read_file(handle, place);
  }

 private:
  void change() {
    if (changed_) return;
    changed_ = true;
    std::vector<Byte>& bytes = files["a.txt"];
    bytes.insert(bytes.end(), appended_.begin(), appended_.end());
    if (newer_) modified["a.txt"] = 1;
  }

  Moment moment_;
  std::string appended_;
  bool newer_;
  bool changed_ = false;
  Handle source_ = -1;
  bool rewound_ = false;
};

// What a source is compiled to when nothing changes it.
std::string object_compiled_from(const std::string& source) {
  FakePlatform platform;
  platform.add_file("a.txt", source);
  CompilerProgram program;
  EXPECT_EQ(0, program_entry(platform, program, std::vector<std::string>{"a.txt"}));
  return platform.text_of("a.ngo");
}

// A source is read to its real end, not to the size its listing gave; one
// read twice that changed between the readings (its size or its time of
// change) gets no complete object file, counts an error and the run goes
// on. A change while pass 2 reads it leaves the older object too.
TEST(Failures, ASourceThatChangesIsReadToItsEndOrRefused) {
  using Moment = ChangingPlatform::Moment;
  const std::string added = "!short: c\r\nC\r\n";
  const std::string changed = "Error on input.a.txt\r\n";
  const struct {
    const char* name;
    Moment moment;
    std::string source;
    std::string appended;
    bool newer;
    std::string report;                 // of a.txt, after the banner
    int exit_code;
    std::optional<std::string> object;  // a.ngo as stored; none: the older one stays
  } rows[] = {
      {"a source that grew after it was listed", Moment::after_listing, example, added, true,
       passes_1_3 + "  List entries:     2, long entries:     2, source lines:     6\r\n"
                    "  Xref:  !file:     0, ext. seealso:     1, int. seealso:     1\r\n" + source_closed,
       0, object_compiled_from(example + added)},
      // Listed smaller than the window, read past it: the end is where a
      // read gives nothing.
      {"a source that grew past the window after it was listed", Moment::after_listing, example, big, true,
       passes_1_3 + "  List entries:     3, long entries:     3, source lines:  1707\r\n"
                    "  Xref:  !file:     0, ext. seealso:     1, int. seealso:     1\r\n" + source_closed,
       0, object_compiled_from(example + big)},
      {"a big source that grew between the passes", Moment::at_rewind, big, added, false,
       pass_1("a.txt") + changed + source_closed, 3, {}},
      {"a big source changed in its time only between the passes", Moment::at_rewind, big, "", true,
       pass_1("a.txt") + changed + source_closed, 3, {}},
      {"a big source changed while pass 2 read it", Moment::during_pass_2, big, "", true,
       passes_1_2 + changed + big_statistics(2) + source_closed, 3, {}},
      {"a small source is read once: a change after is not seen", Moment::at_rewind, example, added, true,
       passes_1_3 + statistics(1) + source_closed, 0, object_compiled_from(example)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ChangingPlatform platform(row.moment, row.appended, row.newer);
    platform.add_file("a.txt", row.source);
    platform.add_file("b.txt", example);
    platform.add_file("a.ngo", older_object);
    CompilerProgram program;
    EXPECT_EQ(row.exit_code, program_entry(platform, program, std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(dbkc_banner + row.report + b_report, platform.console);
    const std::string stored = platform.text_of("a.ngo");
    EXPECT_EQ(hex_dump(row.object.value_or(older_object)), hex_dump(stored));
    EXPECT_TRUE(platform.files.contains("b.ngo"));
  }
}

TEST(Failures, ABigSourceCompilesThroughTheFakeAsOnDisk) {
  // The rewind and the second reading of pass 2 give the same bytes as a
  // source that fits the window.
  FakePlatform platform;
  platform.add_file("a.txt", big);
  CompilerProgram program;
  const std::vector<std::string> arguments{"/S", "a.txt"};
  EXPECT_EQ(0, program_entry(platform, program, arguments)) << platform.console;
  const std::string object = unscrambled(platform.text_of("a.ngo"));
  // The short-list block as the failure rows expect it, but for its targets.
  EXPECT_EQ(hex_dump(big_after_short_list.substr(6, 26)), hex_dump(object.substr(6, 26)));
  EXPECT_EQ(hex_dump(big_after_short_list.substr(44)), hex_dump(object.substr(44, 6)));
  const std::vector<Block> blocks = blocks_of(object);
  ASSERT_EQ(3u, blocks.size());
  std::string lines;
  for (int i = 0; i < 1700; ++i) lines += from_hex("FF 28 78 00");
  EXPECT_EQ(1700, blocks[1].header.count);
  EXPECT_EQ(hex_dump(lines), hex_dump(blocks[1].body));
  EXPECT_EQ(hex_dump(from_hex("42 00")), hex_dump(blocks[2].body));
}

}  // namespace
}  // namespace dbk::testing
