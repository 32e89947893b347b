// Failures of the system met by the converter, through the fake platform:
// the message, the exit code, and which output files stand on the disk and
// how far they were written.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "fake_platform.h"
#include "frame.h"
#include "ilcv_program.h"
#include "tool_runner.h"

namespace dbk {
namespace {

using dbk::testing::FakePlatform;
using dbk::testing::hex_dump;
using Operation = FakePlatform::Operation;
using dbk::testing::fails;
using dbk::testing::Injection;
using dbk::testing::short_write;

const std::string banner =
    "\r\nILCV v1.0 \xFE Convert Zovo Vadoz's interrupt list\r\n           to Norton Guide source format\r\n";

// Larger than the window, so that it is read in two fills.
std::string big_plain_text() {
  std::string text;
  for (int i = 0; i < 1700; ++i) text += std::string(40, 'z') + "\r\n";
  return text;
}

// One interrupt file (a section, then an entry of the first range), one data
// file and one plain file.
const std::map<std::string, std::string> inputs = {
    {"ilcv.ini", "sd=IN\r\nod=OUT\r\nif=a.lst\r\ndf=b.lst\r\nuf=c.txt\r\n"},
    {"in/a.lst",
     "--------!---A--------------------------------\r\nx\r\n"
     "--------A-00---------------------------------\r\nINT 00 - test\r\ntext\r\n"},
    {"in/b.lst", "y\r\n"},
    {"in/c.txt", big_plain_text()},
};

// The outputs in the order in which they are made: the interrupt file's
// section and its range, the index, the data file, the plain file, the link
// file.
const std::array<std::string, 6> outputs = {"out/rb001.asc", "out/rb002.asc", "out/rb000.asc",
                                            "out/rb003.asc", "out/rb004.asc", "out/zovo.lcf"};

// Records the size of every write to a file, to know where a flush ended.
class RecordingPlatform : public FakePlatform {
 public:
  std::map<Handle, std::vector<std::size_t>> writes;
  std::optional<std::size_t> write_file(Handle handle, ConstBytes place) override {
    if (handle != stdout_handle) writes[handle].push_back(place.size());
    return FakePlatform::write_file(handle, place);
  }
};

struct Outcome {
  int exit_code;
  std::string console;  // behind the banner
};

Outcome run_ilcv(FakePlatform& platform) {
  IlcvProgram program;
  const int exit_code = program_entry(platform, program, std::vector<std::string>{});
  std::string console = platform.console;
  if (console.starts_with(banner)) console.erase(0, banner.size());
  return {exit_code, console};
}

void add_inputs(FakePlatform& platform) {
  for (const auto& [name, text] : inputs) platform.add_file(name, text);
}

std::string older(const std::string& name) { return "an older " + name; }

// What a row expects of an output file: its bytes up to a length, or one of
// these two.
constexpr std::size_t stays_older = SIZE_MAX;  // not created in this run
constexpr std::size_t whole = SIZE_MAX - 1;    // written in full


TEST(IlcvFailures, EachFailureEndsTheRunWithItsMessageAndTheFilesAsWritten) {
  // A run without failures gives the whole outputs and tells where the
  // plain file's first flush ended.
  RecordingPlatform reference;
  add_inputs(reference);
  const Outcome clean = run_ilcv(reference);
  ASSERT_EQ(0, clean.exit_code);
  EXPECT_EQ("a.lst\r\nb.lst\r\nc.txt\r\n  Ok.\r\n", clean.console);
  std::map<std::string, std::string> complete;
  for (const std::string& name : outputs) complete[name] = reference.text_of(name);
  EXPECT_EQ("!short: A\r\n\r\n^bA\r\n\r\nx\r\n", complete["out/rb001.asc"]);
  EXPECT_TRUE(complete["out/rb002.asc"].starts_with("!short:")) << complete["out/rb002.asc"];
  EXPECT_EQ("!short: Int 00\r\n!file:rb002.ngo\r\n", complete["out/rb000.asc"]);
  EXPECT_EQ("!short: b 001\r\n\r\n^bb 001\r\n\r\ny\r\n", complete["out/rb003.asc"]);
  const std::string menu_text = "!menu: ??\r\n  b.lst\trb003.ngo\r\n  c.txt\trb004.ngo\r\n";
  ASSERT_TRUE(complete["out/zovo.lcf"].ends_with(menu_text));
  const std::size_t link_file_text = complete["out/zovo.lcf"].size() - menu_text.size();  // the fixed part
  std::vector<std::size_t> plain_writes;
  for (const auto& [handle, sizes] : reference.writes)
    if (sizes.size() == 2 && sizes[0] + sizes[1] == complete["out/rb004.asc"].size()) plain_writes = sizes;
  ASSERT_EQ(2u, plain_writes.size()) << "the plain file is written in two flushes";

  const std::string cannot_open = "Cannot open file: ";
  const std::string disk_full = "Error on output: disk full?\r\n";
  const std::string on_input = "Error on input.\r\n";
  const std::string a = "a.lst\r\n";
  const std::string ab = a + "b.lst\r\n";
  const std::string abc = ab + "c.txt\r\n";
  const std::size_t o = stays_older;
  const struct Row {
    const char* what;
    Injection injection;
    std::string console;
    int exit_code;
    std::array<std::size_t, 6> kept;  // in the order of `outputs`
  } rows[] = {
      // The setup file.
      {"setup file not opened", fails(Operation::open, 1, "ilcv.ini"), "Cannot open setup file ilcv.ini\r\n", 4,
       {o, o, o, o, o, o}},
      {"setup file not read", fails(Operation::read, 1, "ilcv.ini"), "Cannot open setup file ilcv.ini\r\n", 4,
       {o, o, o, o, o, o}},
      // The interrupt file and its two outputs.
      {"interrupt file not opened", fails(Operation::open, 1, "in/a.lst"), cannot_open + "\r\nin\\a.lst\r\n", 3,
       {o, o, o, o, o, o}},
      {"interrupt file not read", fails(Operation::read, 1, "in/a.lst"), a + on_input, 3, {o, o, o, o, o, o}},
      {"section file not created", fails(Operation::create, 1, "out/rb001.asc"),
       a + cannot_open + "out\\rb001.asc\r\n", 3, {o, o, o, o, o, o}},
      {"sections not written before the range file", fails(Operation::write, 1, "out/rb001.asc"), a + disk_full, 3,
       {0, o, o, o, o, o}},
      {"sections written short", short_write(1, 5, "out/rb001.asc"), a + disk_full, 3, {5, o, o, o, o, o}},
      {"range file not created", fails(Operation::create, 1, "out/rb002.asc"), a + cannot_open + "out\\rb002.asc\r\n",
       3, {whole, o, o, o, o, o}},
      {"range entries not written", fails(Operation::write, 1, "out/rb002.asc"), a + disk_full, 3,
       {whole, 0, o, o, o, o}},
      // The index.
      {"index not created", fails(Operation::create, 1, "out/rb000.asc"), a + cannot_open + "out\\rb000.asc\r\n",
       3, {whole, whole, o, o, o, o}},
      {"index not written", fails(Operation::write, 1, "out/rb000.asc"), a + disk_full, 3,
       {whole, whole, 0, o, o, o}},
      {"index written short", short_write(1, 10, "out/rb000.asc"), a + disk_full, 3, {whole, whole, 10, o, o, o}},
      // The data file and its output.
      {"data file not opened", fails(Operation::open, 1, "in/b.lst"), a + cannot_open + "\r\nin\\b.lst\r\n", 3,
       {whole, whole, whole, o, o, o}},
      {"data output not created", fails(Operation::create, 1, "out/rb003.asc"),
       ab + cannot_open + "out\\rb003.asc\r\n", 3, {whole, whole, whole, o, o, o}},
      {"data file not read", fails(Operation::read, 1, "in/b.lst"), ab + on_input, 3,
       {whole, whole, whole, 0, o, o}},
      {"data output not written", fails(Operation::write, 1, "out/rb003.asc"), ab + disk_full, 3,
       {whole, whole, whole, 0, o, o}},
      // The plain file, read in two fills and written in two flushes.
      {"plain file not opened", fails(Operation::open, 1, "in/c.txt"), ab + cannot_open + "\r\nin\\c.txt\r\n", 3,
       {whole, whole, whole, whole, o, o}},
      {"plain output not created", fails(Operation::create, 1, "out/rb004.asc"),
       abc + cannot_open + "out\\rb004.asc\r\n", 3, {whole, whole, whole, whole, o, o}},
      {"plain file not read", fails(Operation::read, 1, "in/c.txt"), abc + on_input, 3,
       {whole, whole, whole, whole, 0, o}},
      {"plain file's position not known", fails(Operation::tell, 1, "in/c.txt"), abc + on_input, 3,
       {whole, whole, whole, whole, 0, o}},
      {"plain file's second fill not read", fails(Operation::read, 2, "in/c.txt"), abc + on_input, 3,
       {whole, whole, whole, whole, 0, o}},
      {"first flush not written", fails(Operation::write, 1, "out/rb004.asc"), abc + disk_full, 3,
       {whole, whole, whole, whole, 0, o}},
      {"first flush written short", short_write(1, 100, "out/rb004.asc"), abc + disk_full, 3,
       {whole, whole, whole, whole, 100, o}},
      {"last flush not written", fails(Operation::write, 2, "out/rb004.asc"), abc + disk_full, 3,
       {whole, whole, whole, whole, plain_writes[0], o}},
      // The link file.
      {"link file not created", fails(Operation::create, 1, "out/zovo.lcf"), abc + cannot_open + "out\\zovo.lcf\r\n",
       3, {whole, whole, whole, whole, whole, o}},
      {"link file's text not written", fails(Operation::write, 1, "out/zovo.lcf"), abc + disk_full, 3,
       {whole, whole, whole, whole, whole, 0}},
      {"link file's text written short", short_write(1, 20, "out/zovo.lcf"), abc + disk_full, 3,
       {whole, whole, whole, whole, whole, 20}},
      {"link file's menus written short", short_write(2, 10, "out/zovo.lcf"), abc + disk_full, 3,
       {whole, whole, whole, whole, whole, link_file_text + 10}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakePlatform platform;
    add_inputs(platform);
    for (const std::string& name : outputs) platform.add_file(name, older(name));
    platform.inject(row.injection);

    const Outcome run = run_ilcv(platform);
    EXPECT_EQ(row.exit_code, run.exit_code);
    EXPECT_EQ(row.console, run.console);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const std::string& name = outputs[i];
      SCOPED_TRACE(name);
      const std::size_t kept = row.kept[i];
      const std::string expected = kept == stays_older ? older(name)
                                   : kept == whole     ? complete[name]
                                                       : complete[name].substr(0, kept);
      // The file that failed is removed and its older one stays; the fake
      // keeps what was written.
      const bool failed_file = kept != stays_older && kept != whole;
      EXPECT_EQ(hex_dump(failed_file ? older(name) : expected), hex_dump(platform.text_of(name)));
      if (failed_file) {
        EXPECT_EQ(hex_dump(expected), hex_dump(platform.discarded_text(name)));
      }
    }
    for (const auto& [name, text] : inputs) EXPECT_EQ(text, platform.text_of(name)) << name;
  }
}

}  // namespace
}  // namespace dbk
