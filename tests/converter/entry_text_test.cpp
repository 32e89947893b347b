// The portions of a long interrupt entry: the cut that one walk over the
// lines finds must be the one that halving over every budget finds, the
// way the converter once chose it, on texts whose compiled size passes the
// compiler's bound at every kind of place.
#include <gtest/gtest.h>

#include "compiled_size.h"
#include "entry_text.h"
#include "fake_platform.h"
#include "ilcv_program.h"
#include "named_cases.h"
#include "run_context.h"

namespace dbk {
namespace {

// The portion as halving over the budgets chose it: the largest budget
// whose portion compiles, each budget tried by a scan of its own.
Status halved_portion(InputStream& input, const Setup& setup, std::size_t overhead, TextScan& scan,
                      std::size_t& portion, bool& rest_fits, bool& cut) {
  // The entry limit counts written bytes: carets and leading apostrophes
  // take two.
  std::size_t limit = 0;
  if (failed(scan_written(input, setup, setup.entry_limit, scan, limit))) return Status::failed;
  portion = portion_of(scan, limit, rest_fits);
  cut = false;
  if (overhead >= compiled_entry_capacity || compiles(input.view(), overhead, portion)) return Status::ok;
  cut = true;
  std::size_t low = 1, high = portion - 1, best = 1;
  while (low <= high) {
    const std::size_t budget = low + (high - low) / 2;
    TextScan trial;
    bool trial_rest = false;
    if (failed(scan_text(input, setup, budget, trial))) return Status::failed;
    if (compiles(input.view(), overhead, portion_of(trial, budget, trial_rest))) {
      best = budget;
      low = budget + 1;
    } else {
      high = budget - 1;
    }
  }
  if (failed(scan_text(input, setup, best, scan))) return Status::failed;
  portion = portion_of(scan, best, rest_fits);
  return Status::ok;
}

// One input file read through the converter's own window.
struct OpenInput {
  OpenInput(const std::string& text) : run(platform, converter_work_area_size), input(run) {
    platform.add_file("a", text);
    const std::optional<Handle> handle = platform.open_read("a");
    EXPECT_TRUE(handle.has_value());
    input.start(*handle);
  }
  testing::FakePlatform platform;
  RunContext run;
  InputStream input;
};

struct PortionCase {
  const char* name;
  std::string text;         // the entry's text, after its header
  bool compiler_cuts;       // behind a header, some portion is cut back for the compiler
};

std::string repeated(const std::string& line, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += line;
  return out;
}

// Lines of every length from 1 to 97, their content mixed from tabs, runs
// of blanks of both packings and plain text, and now and then a run of
// 300 blanks.
std::string mixed_lines(const std::string& line_end) {
  std::string out;
  const std::string pieces[] = {"a\t", "b\t", "c ", "d   ", "x\t\t", "e\tb", "^", "'d\t"};
  for (std::size_t i = 0; out.size() < 30000; ++i) {
    std::string line;
    for (std::size_t k = 0; line.size() < 1 + i % 97; ++k) line += pieces[(i * 7 + k * 3) % 8];
    if (i % 199 == 0) line.insert(i % 5, 300, ' ');
    out += line.substr(0, 1 + i % 97 + (i % 199 == 0 ? 300 : 0)) + line_end;
    if (i % 23 == 0) out += line_end;  // empty lines
  }
  return out;
}

const std::string separator_line = "--------D-2101-------------------------------\r\nINT 21\r\n";

std::vector<PortionCase> portion_cases() {
  return {
      {"plain CR LF lines", repeated("plain text of an entry, sixty bytes or so ..........\r\n", 500), false},
      {"wide CR LF lines", repeated(std::string(150, 'w') + "\r\n", 200), true},
      {"tab-heavy CR LF lines", repeated("ax\tbx\tcx\tdx\tex\tfx\tgx\thx\r\n", 1200), true},
      {"tab-heavy LF lines", repeated("ax\tbx\tcx\tdx\tex\tfx\tgx\thx\n", 1200), true},
      {"tab-heavy CR lines", repeated("ax\tbx\tcx\tdx\tex\tfx\tgx\thx\r", 1200), true},
      {"lines of one tab", repeated("\t\r\n", 9000), true},
      {"mixed CR LF", mixed_lines("\r\n"), true},
      {"mixed LF", mixed_lines("\n"), true},
      {"mixed CR", mixed_lines("\r"), true},
      {"mixed LF CR", mixed_lines("\n\r"), true},
      {"a long line of tabs", repeated("a\t", 12000) + "\r\n", true},
      {"a long line without line end", repeated("a\tb ", 7000), true},
      {"long tab lines", repeated(repeated("xy\t", 1500) + "\r\n", 8), true},
      {"a long line of tab and letter", repeated("\tx", 12000) + "\r\n", true},
      // The plain lines compile, the tab line at the end of the limit does not.
      {"a tab line last before the limit, LF", repeated(std::string(52, 'p') + "\n", 300) + repeated("a\t", 525) + "\n" +
           repeated(std::string(52, 'q') + "\n", 300), true},
      {"a tab line last before the limit, CR LF", repeated(std::string(51, 'p') + "\r\n", 300) + repeated("a\t", 525) +
           "\r\n" + repeated(std::string(51, 'q') + "\r\n", 300), true},
      {"a long line after short ones", repeated("ab\tcd\r\n", 900) + repeated("a\t", 9000) + "\r\nend\r\n", true},
      {"tabs, then a separator", repeated("a\tb\r\n", 4000) + separator_line + "more\r\n", true},
      {"tabs to the end of the file without line end", repeated("a\tb\r\n", 4000) + "a\tb", true},
  };
}

// What a header and a continuation of the usual size add to a portion.
constexpr std::size_t header_overhead = 330;

struct Setting {
  std::uint16_t entry_limit;
  std::size_t overhead;
};

// Entry limits from the smallest to the largest, overheads from small to
// one that nothing fits behind, and one that alone passes the bound.
constexpr Setting settings[] = {
    {0x2000, 300}, {0x4268, header_overhead}, {0x4268, 9000}, {0x4268, 16990}, {0x4268, 16995}, {0x4268, 16999}, {0x4268, 17000},
};

// Portions compared of each text: enough for every text to end at the
// larger overheads.
constexpr std::size_t compared_portions = 12;

// Walks one text portion by portion as the writing of an entry does, with
// the walk and with halving side by side.
void expect_same_portions(const std::string& text, const Setting& setting, std::size_t& cuts) {
  Setup setup;
  setup.entry_limit = setting.entry_limit;
  prepare_setup(setup);

  OpenInput walked(text), halved(text);
  for (std::size_t count = 0; count < compared_portions; ++count) {
    TextScan scan, reference_scan;
    std::size_t portion = 0, reference = 0;
    bool rest_fits = false, reference_rest = false, cut = false;
    ASSERT_TRUE(succeeded(choose_portion(walked.input, setup, setting.overhead, scan, portion, rest_fits)));
    ASSERT_TRUE(succeeded(
        halved_portion(halved.input, setup, setting.overhead, reference_scan, reference, reference_rest, cut)));
    SCOPED_TRACE("portion " + std::to_string(count));
    ASSERT_EQ(reference, portion);
    ASSERT_EQ(reference_rest, rest_fits);
    ASSERT_EQ(reference_scan.length, scan.length);
    ASSERT_EQ(reference_scan.ends_text, scan.ends_text);
    ASSERT_EQ(reference_scan.last_line_end, scan.last_line_end);
    if (cut && setting.overhead <= header_overhead) ++cuts;
    walked.input.consume(portion);
    halved.input.consume(reference);
    if (rest_fits || (scan.ends_text && portion == scan.length)) return;
  }
  // Only where nothing fits behind the overhead are the portions that short.
  EXPECT_GT(setting.overhead, compiled_entry_capacity - 100);
}

using dbk::testing::PrintTo;

class EntryPortions : public ::testing::TestWithParam<PortionCase> {};

TEST_P(EntryPortions, OneWalkCutsWhereHalvingCut) {
  const PortionCase& c = GetParam();
  std::size_t cuts = 0;
  for (const Setting& setting : settings) {
    SCOPED_TRACE("limit " + std::to_string(setting.entry_limit) + ", overhead " + std::to_string(setting.overhead));
    // Every start within a tab stop: cuts meet tabs, blanks and line ends
    // at every place.
    for (std::size_t shift = 0; shift < 8; ++shift) {
      expect_same_portions(std::string(shift, 'p') + c.text, setting, cuts);
      if (HasFatalFailure()) return;
    }
  }
  if (c.compiler_cuts) {
    EXPECT_GT(cuts, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, EntryPortions, ::testing::ValuesIn(portion_cases()), dbk::testing::case_name);

}  // namespace
}  // namespace dbk
