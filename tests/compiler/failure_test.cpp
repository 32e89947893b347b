// Failures of the system met by the compiler, through the fake platform: the
// messages, the counts and exit code, and what stays on the disk.
#include <gtest/gtest.h>

#include "compiler.h"
#include "compiler_test_support.h"
#include "fake_platform.h"

namespace dbk::testing {
namespace {

using Operation = FakePlatform::Operation;

const std::string example = "!short: A\r\nText\r\n!seealso: A x.ngo:B\r\n";

std::string statistics(int long_entries) {
  return "  List entries:     1, long entries:     " + std::to_string(long_entries) +
         ", source lines:     4\r\n"
         "  Xref:  !file:     0, ext. seealso:     1, int. seealso:     1\r\n";
}

const std::string passes_1_2 = "  Compiling a.txt\r\n  Pass #1 - reading\r\n  Pass #2 - writing\r\n";
const std::string passes_1_3 = passes_1_2 + "  Pass #3 - xref'ing\r\n";

// The file as pass 2 leaves it: targets to come, the marker still set.
const std::string after_pass_2 = from_hex(
    "4E 47 58 01 0A 00 "
    "00 00, 09 00, 01 00, 00 00, FF FF, FF FF FF FF, 00 00 00 00 00 00 00 00 00 00 00 00 "
    "06 00, FF FF FF FF, 20 41 00 "
    "01 00, 14 00, 01 00, 05 00, 00 00, 06 00 00 00, 00 00, 00 00, FF FF FF FF, FF FF FF FF "
    "54 65 78 74 00 "
    "02 00, FF FF FF FF, FF FF FF FF, 41 00, 42 00, 00 "
    "0A 00, 16 00, 01 00, 00 00, 00 00, 06 00 00 00, 00 00 00 00 00 00 00 00 00 00 00 00 "
    "0C 00, 0E 00, 4E 00 00 00, FF FF FF FF, 00 00 "
    "78 2E 6E 67 6F 3A 42 00");

struct FailureCase {
  std::string name;
  Operation operation;
  int nth;             // on a.ngo
  std::size_t short_bytes;  // a short write instead of a failure when not 0
  std::string report;  // after the banner
  int exit_code;
  std::string stored;  // unscrambled contents of a.ngo
};

TEST(Failures, InPass2Or3TheObjectFileStaysIncomplete) {
  std::string with_short_targets = after_pass_2;
  with_short_targets.replace(34, 4, from_hex("29 00 00 00"));
  std::string with_all_targets = with_short_targets;
  with_all_targets.replace(74, 4, from_hex("29 00 00 00"));
  const std::string disk_full = "Error on output: disk full?\r\n";
  const FailureCase cases[] = {
      {"short-list block not written", Operation::write, 2, 0,
       passes_1_2 + disk_full + statistics(0), 3, after_pass_2.substr(0, 6)},
      {"entries written short", Operation::write, 3, 10,
       passes_1_2 + disk_full + statistics(1), 3, after_pass_2.substr(0, 51)},
      {"reference block not written", Operation::write, 4, 0,
       passes_1_2 + disk_full + statistics(1), 3, after_pass_2.substr(0, 87)},
      {"seek to the short records fails", Operation::seek, 1, 0,
       passes_1_3 + "Error: Seek failed.\r\n" + statistics(1), 3, after_pass_2},
      {"short records not written", Operation::write, 5, 0,
       passes_1_3 + disk_full + statistics(1), 3, after_pass_2},
      {"seek to a see-also target fails", Operation::seek, 2, 0,
       passes_1_3 + "Error: Seek failed.\r\n" + statistics(1), 3, with_short_targets},
      {"seek to the marker fails", Operation::seek, 3, 0,
       passes_1_3 + "Error: Seek failed.\r\n" + statistics(1), 3, with_all_targets},
      {"marker not written", Operation::write, 7, 0,
       passes_1_3 + disk_full + statistics(1), 3, with_all_targets},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.add_file("a.txt", example);
    if (c.short_bytes != 0)
      platform.short_write_nth(c.nth, c.short_bytes, "a.ngo");
    else
      platform.fail_nth(c.operation, c.nth, "a.ngo");
    CompilerProgram program;
    const std::vector<std::string> arguments{"a.txt"};
    EXPECT_EQ(c.exit_code, program_entry(platform, program, arguments));
    EXPECT_EQ(dbkc_banner + c.report + "\r\n\r\n", platform.console);
    const std::string stored = platform.text_of("a.ngo");
    ASSERT_GE(stored.size(), 3u);
    EXPECT_EQ(0x42, static_cast<Byte>(stored[2]));
    EXPECT_EQ(hex_dump(c.stored), hex_dump(unscrambled(stored)));
  }
}

TEST(Failures, OfTheSourceAndOfCreatingTheObjectFile) {
  // A big source is read twice, with a rewind between the passes.
  std::string big;
  for (int i = 0; i < 1700; ++i) big += std::string(40, ' ') + "x\r\n";
  struct Case {
    std::string name;
    Operation operation;
    int nth;
    std::string file;
    std::string source;
    std::string report;
    bool run_stops;
  } cases[] = {
      {"object file not created", Operation::create, 1, "a.ngo", example,
       "  Compiling a.txt\r\n  Pass #1 - reading\r\nCouldn't open .NGO file.\r\n\r\n\r\n", false},
      {"source not read", Operation::read, 1, "a.txt", example,
       "  Compiling a.txt\r\n  Pass #1 - reading\r\nError on input.\r\n\r\n\r\n", false},
      {"source position not known", Operation::tell, 1, "a.txt", big,
       "  Compiling a.txt\r\n  Pass #1 - reading\r\nError on input.\r\n\r\n\r\n", false},
      {"source not opened", Operation::open, 1, "a.txt", example, "Error on input.a.txt\r\n", true},
      {"source not rewound", Operation::seek, 1, "a.txt", big,
       "  Compiling a.txt\r\n  Pass #1 - reading\r\nError: Seek failed.\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.add_file("a.txt", c.source);
    platform.add_file("b.txt", example);
    platform.fail_nth(c.operation, c.nth, c.file);
    CompilerProgram program;
    const std::vector<std::string> arguments{"/S", "a.txt", "b.txt"};
    // Every one of these failures leaves a.txt without an object file, so
    // the run cannot end in success, whether it stops or goes on.
    EXPECT_EQ(3, program_entry(platform, program, arguments));
    EXPECT_FALSE(platform.files.contains("a.ngo"));
    // The run goes on with b.txt unless the failure stopped it.
    const std::string rest = c.run_stops ? "" : passes_1_3 + "\r\n\r\n";
    std::string b_report = rest;
    if (!b_report.empty()) b_report.replace(b_report.find("a.txt"), 5, "b.txt");
    EXPECT_EQ(dbkc_banner + c.report + b_report, platform.console);
    EXPECT_EQ(!c.run_stops, platform.files.contains("b.ngo"));
  }
}

TEST(Failures, ABigSourceCompilesThroughTheFakeAsOnDisk) {
  // The rewind and the second reading of pass 2 give the same bytes as a
  // source that fits the window.
  std::string big = "!short: a\r\n";
  for (int i = 0; i < 1700; ++i) big += std::string(40, ' ') + "x\r\n";
  big += "!short: b\r\nB\r\n";
  FakePlatform platform;
  platform.add_file("a.txt", big);
  CompilerProgram program;
  const std::vector<std::string> arguments{"/S", "a.txt"};
  EXPECT_EQ(0, program_entry(platform, program, arguments)) << platform.console;
  const std::vector<Block> blocks = blocks_of(unscrambled(platform.text_of("a.ngo")));
  ASSERT_EQ(3u, blocks.size());
  std::string lines;
  for (int i = 0; i < 1700; ++i) lines += from_hex("FF 28 78 00");
  EXPECT_EQ(1700, blocks[1].header.count);
  EXPECT_EQ(hex_dump(lines), hex_dump(blocks[1].body));
  EXPECT_EQ(hex_dump(from_hex("42 00")), hex_dump(blocks[2].body));
}

}  // namespace
}  // namespace dbk::testing
