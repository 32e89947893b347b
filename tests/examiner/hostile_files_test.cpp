// Hostile files: the small database and its object file with bytes
// changed or cut at chosen places. Each gives its own error line, exit
// code 1 from every subcommand, and never a crash or a changed input.
#include <gtest/gtest.h>

#include <functional>

#include "dbkd_runner.h"
#include "named_cases.h"

namespace dbk::testing {
namespace {

// Damages a freshly built small.ng or a.ngo at one chosen place and checks how every dbkd
// subcommand reacts. A row gives the damage as a function on the StoredFile, the line that check
// must print and, where they differ from the defaults, the options and exit code of check. The
// test writes the damaged bytes under a new name, runs check, info and three forms of dump on
// them, and then compares the file with what was written. Where python3 is present, the JSON dump
// must also parse and list errors exactly when the row expects one.
struct HostileCase {
  const char* name;
  bool object;  // a.ngo instead of small.ng
  std::function<void(StoredFile&)> change;
  std::string line;  // expected on standard error of check, without the file name
  // These go to check alone, between the subcommand and the file name.
  std::vector<std::string> options = {};
  // This is the exit code of check. The incomplete marker without --strict is the one row that
  // sets 0, because it gives only a warning.
  int exit_code = 1;
};

const HostileCase hostile_cases[] = {
    {"body past the end", false, [](StoredFile& f) { f.set_word(555, 5000); },
     "@555: error: body of 5000 bytes runs past the end of the file (12 bytes left) (in \"Two\")"},
    {"short-record count too big", false, [](StoredFile& f) { f.set_word(440, 200); },
     "@440: error: count 200 short records need 1200 bytes, the body has 22 (in \"First\")"},
    {"target into the middle of a record", false, [](StoredFile& f) { f.set_dword(464, 490); },
     "@464: error: short entry 1 target 490 points into the middle of the record at 484 (in \"First\")"},
    {"see-also offset outside its body", false, [](StoredFile& f) { f.set_word(490, 999); },
     "@490: error: see-also offset 999 lies outside the body of 43 bytes (in \"One\")"},
    {"see-also count too big", false, [](StoredFile& f) { f.set_word(534, 60); },
     "@534: error: see-also count 60 needs 242 bytes, the record has 19 left (in \"One\")"},
    {"see-also target into the header", false, [](StoredFile& f) { f.set_dword(536, 100); },
     "@536: error: see-also 1 target 100 leads to no record (in \"One\")"},
    {"parent that is a long entry", false, [](StoredFile& f) { f.set_dword(494, 553); },
     "@494: error: parent position 553 leads to a long entry, not to a short list"},
    {"next that is a short list", false, [](StoredFile& f) { f.set_dword(506, 436); },
     "@506: error: next position 436 leads to a short list, not to a long entry (in \"One\")"},
    {"short text among the short records", false, [](StoredFile& f) { f.set_word(462, 2); },
     "@462: error: text of short entry 1 at body offset 2 lies among the short records (in \"First\")"},
    {"item position past the end", false, [](StoredFile& f) { f.set_dword(404, 99999); },
     "@404: error: item 1 position 99999 lies past the end of the file (591 bytes) (in \"Menu\")"},
    {"unknown record kind", false, [](StoredFile& f) { f.set_word(553, 7); },
     "@553: error: record of unknown kind 7"},
    {"menu record of another type", false, [](StoredFile& f) { f.set_word(378, 5); },
     "@378: error: menu record 1 has type 5, not 2"},
    {"menu count too big", false, [](StoredFile& f) { f.set_word(6, 12); },
     "@6: error: menu count 12 is not from 1 to 9"},
    {"title without its zero", false, [](StoredFile& f) { for (std::size_t at = 8; at < 48; ++at) f.set_byte(at, 'T'); },
     "@8: warning: the title fills its 40 bytes with no zero byte; readers show all 40", {}, 0},
    {"truncated header", false, [](StoredFile& f) { f.cut(100); },
     "@0: error: database header cut short: the file has 100 bytes, the header needs 378"},
    {"cut inside a record header", false, [](StoredFile& f) { f.cut(563); },
     "@553: error: 10 bytes behind the last record, too few for a record header of 26"},
    {"cut inside the menus", false, [](StoredFile& f) { f.cut(390); },
     "@378: error: 12 bytes behind the last record, too few for a record header of 26"},
    {"incomplete marker", false, [](StoredFile& f) { f.set_byte(0, 'X'); },
     "@0: warning: incomplete: the database begins with 'X'", {}, 0},
    {"incomplete marker, strict", false, [](StoredFile& f) { f.set_byte(0, 'X'); },
     "@0: warning: incomplete: the database begins with 'X'", {"--strict"}, 1},
    {"neither database nor object", false, [](StoredFile& f) { f = StoredFile::database(std::string("\x01hello\0world", 12)); },
     "@0: error: neither a database nor an object file: it begins with neither 'NG', 'XG' nor 'EH', nor with 'NG' scrambled"},
    {"object header cut", true, [](StoredFile& f) { f.cut(4); },
     "@0: error: object header cut short: the file has 4 bytes, the header needs 6"},
    {"object version", true, [](StoredFile& f) { f.set_byte(4, 9); },
     "@3: error: the version bytes of the header are not 01 0A 00"},
    {"object target to its short list", true, [](StoredFile& f) { f.set_dword(34, 6); },
     "@34: error: short entry 1 target 6 leads to a short list, not to a long entry"},
    {"object parent index too big", true, [](StoredFile& f) { f.set_word(54 + 8, 5); },
     "@62: error: parent index 5 of a short list of 2 entries"},
    {"object record in a database's menu numbers", true, [](StoredFile& f) { f.set_word(54 + 14, 1); },
     "@68: error: menu and item numbers in an object file (in \"One\")"},
};

using dbk::testing::PrintTo;

class HostileFileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFileTest, GivesItsErrorLineAndNeverCrashes) {
  const HostileCase& test = GetParam();
  TempDir dir;
  const std::string database = build_small_database(dir);
  // The rows patch fixed offsets, so a database of another size would put the damage into the
  // wrong fields.
  ASSERT_EQ(591u, database.size());
  StoredFile file = test.object ? StoredFile::object(dir.read("a.ngo")) : StoredFile::database(database);
  // A change may also shorten the file or replace it altogether, so nothing below relies on its
  // old size.
  test.change(file);
  // The new name leaves the built files alone and keeps the extension that fits the format.
  const std::string name = test.object ? "hostile.ngo" : "hostile.ng";
  dir.write(name, file.bytes());

  std::vector<std::string> check = {"check"};
  check.insert(check.end(), test.options.begin(), test.options.end());
  check.push_back(name);
  const DbkdRun checked = run_dbkd(dir, check);
  EXPECT_EQ(test.exit_code, checked.exit_code) << checked.err;
  const std::string line = name + ": " + test.line + "\n";
  // The line is searched for, not compared with the whole output, because one damaged field can
  // lead to further findings. The file name in front and the newline behind keep a partial line
  // from matching.
  EXPECT_NE(std::string::npos, checked.err.find(line)) << "expected " << line << "got\n" << checked.err;

  // The severity is read from the expected text, so a row has no separate flag to keep in step.
  // The two incomplete marker rows count as warnings.
  const bool errors = test.line.find(": error: ") != std::string::npos;
  // No row options are passed here, so a file with only a warning must give 0 even in the row that
  // runs check with --strict.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"info", name}, {"dump", name},
                                                    {"dump", "--json", name}, {"dump", "--raw", name}}) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    const DbkdRun run = run_dbkd(dir, arguments);
    EXPECT_EQ(errors ? 1 : 0, run.exit_code) << run.err;
    if (errors) {
      EXPECT_NE(std::string::npos, run.err.find(line)) << run.err;
    }
  }
  // The comparison comes after five runs on the file, so a write by any of them would show.
  EXPECT_EQ(file.bytes(), dir.read(name)) << "dbkd changed its input";

  // Whatever the file holds, --json gives a document a JSON parser takes.
  if (run_tool("/bin/sh", {"-c", "command -v python3"}, dir.path()).exit_code != 0) return;
  // Only standard output is stored, since the error lines on standard error would spoil the JSON.
  dir.write("dump.json", run_dbkd(dir, {"dump", "--json", name}).out);
  // Standard error is merged in so that a Python traceback appears in the failure message.
  const RunResult parsed = run_tool(
      "/bin/sh", {"-c", "python3 -c 'import json; d = json.load(open(\"dump.json\")); print(len(d[\"errors\"]))' 2>&1"},
      dir.path());
  EXPECT_EQ(0, parsed.exit_code) << parsed.output;
  // The script prints the length of the errors array. "0\n" must appear for the warning rows and
  // any other number for the rest.
  EXPECT_EQ(errors, parsed.output != "0\n") << parsed.output;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFileTest, ::testing::ValuesIn(hostile_cases), dbk::testing::case_name);

}  // namespace
}  // namespace dbk::testing
