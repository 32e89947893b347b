// Files made by hand in the layouts other writers leave, or damaged where
// other readers of the format part ways with a reading that follows every
// field: each row is the small database with bytes set, what check must
// report, and what dump and info must show. Behind the table, the EH family
// and a line that ends in FFh round trip through decompile byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "dbkd_runner.h"
#include "named_cases.h"

namespace dbk::testing {
namespace {

struct ReadingCase {
  const char* name;
  std::function<void(StoredFile&)> change;
  std::string kind;                 // what check says it checked
  std::vector<std::string> report;  // check's standard error, each line without the file name
  int exit_code = 0;                // of check without --strict
  std::vector<std::string> dump_shows = {};  // lines of dump's standard output
  std::vector<std::string> info_shows = {};  // lines of info's standard output
};

const std::string ng = "database, NG family";

const ReadingCase reading_cases[] = {
    // 1. Both families.
    {"EH family", [](StoredFile& f) { f.set_byte(0, 'E'); f.set_byte(1, 'H'); }, "database, EH family", {}, 0,
     {"@0 database header (EH family): marker E, 1 menus, title \"Small\"", "  short -> 553 \" Two\""},
     {"family:         EH", "complete:       yes"}},
    // 2. Read on with a warning where readers read on.
    {"fixed header bytes", [](StoredFile& f) { f.set_byte(3, 2); }, ng,
     {"@2: warning: the fixed bytes of the header are 00 02 00 00, not 00 01 00 00; readers read on"}},
    {"title of 40 characters", [](StoredFile& f) { for (std::size_t at = 8; at < 48; ++at) f.set_byte(at, 'T'); }, ng,
     {"@8: warning: the title fills its 40 bytes with no zero byte; readers show all 40"}, 0, {},
     {"title:          \"" + std::string(40, 'T') + "\""}},
    {"credit line of 66 characters",
     [](StoredFile& f) { for (std::size_t at = 48; at < 114; ++at) f.set_byte(at, 'C'); }, ng,
     {"@48: warning: credit line 1 fills its 66 bytes with no zero byte; readers show all 66"}, 0,
     {"  credit \"" + std::string(66, 'C') + "\""}},
    {"menu number FFFFh", [](StoredFile& f) { f.set_word(450, 0xFFFF); }, ng,
     {"@450: warning: menu number FFFFh: the entry hangs below no menu; readers read on (in \"First\")"}, 0,
     {"@436 short_list body 22 count 2 see-also 0 parent none #65535 menu 65535 item 0 previous 0 next 0"}},
    // 3. Where a field and the bytes disagree.
    // A line count smaller than the lines stored: tests/examiner/hazards_test.cpp.
    {"see-also offset inside a line", [](StoredFile& f) { f.set_word(488, 1); f.set_word(490, 23); }, ng,
     {"@490: error: see-also offset 23, where the lines read in order end at 12 (in \"One\")",
      "@533: error: see-also count 512 needs 2050 bytes, the record has 20 left (in \"One\")"},
     1,
     {"  | Text of one"}},
    {"short text offset one short", [](StoredFile& f) { f.set_word(468, 16); }, ng,
     {"@468: error: short entry 2 text at body offset 16, where the texts read in order put it at 17: by its "
      "offset \"\", read in order \" Two\" (in \"First\")"},
     1,
     {"  ! short entry 2 text at body offset 16, where the texts read in order put it at 17: by its offset \"\", "
      "read in order \" Two\"",
      "  short -> 553 \"\""},
     {"marked:         1 records whose texts read in order differ from what their offsets give"}},
    {"menu title without its zero", [](StoredFile& f) { f.set_byte(428, 2); }, ng,
     {"@408: error: prompt 1 at body offset 25, where the texts read in order put it at 31: by its offset "
      "\"First\", read in order \"\" (in \"Menu\u263BFirst\")",
      "@416: error: the closing zero at body offset 31, where the texts read in order end at 32 (in "
      "\"Menu\u263BFirst\")"},
     1, {"  title \"Menu\u263BFirst\""},
     {"  menu 1: \"Menu\u263BFirst\" [read in order, the texts differ]"}},
    {"one byte N", [](StoredFile& f) { f = StoredFile::database("N"); }, ng,
     {"@0: error: database header cut short: the file has 1 bytes, the header needs 378"}, 1},
    {"one byte E", [](StoredFile& f) { f = StoredFile::database("E"); }, "database, EH family",
     {"@0: error: database header cut short: the file has 1 bytes, the header needs 378"}, 1},
    {"one byte of an object", [](StoredFile& f) { f = StoredFile::object("\x54"); }, "object file",
     {"@0: error: object header cut short: the file has 1 bytes, the header needs 6"}, 1},
    // 4. Texts as the readers show them.
    {"title holding FFh", [](StoredFile& f) { f.set_byte(10, 0xFF); f.set_byte(11, 3); }, ng, {}, 0,
     {"@0 database header (NG family): marker N, 1 menus, title \"Sm\u00A0\u2665l\""},
     {"title:          \"Sm\u00A0\u2665l\""}},
    {"prompt holding a space run", [](StoredFile& f) { f.set_byte(430, 0xFF); f.set_byte(431, 3); }, ng,
     {"@404: warning: menu 1 item 1 \"F   st\": the prompt holds a byte FFh, which readers will show differently "
      "(in \"Menu\")"},
     0, {"  item -> 436 \"F st\""}, {"    item 1: \"F st\" -> 436 (short list)"}},
    {"see-also name holding a space run", [](StoredFile& f) { f.set_byte(545, 0xFF); f.set_byte(546, 3); }, ng,
     {"@536: warning: see-also \"T   \": the name holds a byte FFh, which readers will show differently (in "
      "\"One\")"},
     0, {"  see also -> 553 \"T   \""}},
    {"FFh before a line's zero byte", [](StoredFile& f) { f.set_byte(589, 0xFF); }, ng,
     {"@589: warning: line 1: a byte FFh just before the text's zero byte, which readers show differently (in "
      "\"Two\")"}},
};

using dbk::testing::PrintTo;

class ReadingTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ReadingTest, CheckReportsItAndDumpAndInfoShowIt) {
  const ReadingCase& test = GetParam();
  TempDir dir;
  StoredFile file = StoredFile::database(build_small_database(dir));
  test.change(file);
  dir.write("hand.ng", file.bytes());

  const DbkdRun checked = run_dbkd(dir, {"check", "hand.ng"});
  EXPECT_EQ(test.exit_code, checked.exit_code) << checked.err;
  std::vector<std::string> report;
  for (const std::string& line : lines_of(checked.err)) {
    ASSERT_TRUE(line.starts_with("hand.ng: ")) << line;
    report.push_back(line.substr(9));
  }
  EXPECT_EQ(test.report, report);
  std::size_t errors = 0;
  for (const std::string& line : report) errors += line.find(": error: ") != std::string::npos;
  const std::size_t warnings = report.size() - errors;
  EXPECT_EQ("hand.ng (" + test.kind + "): " + std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
                std::to_string(warnings) + (warnings == 1 ? " warning\n" : " warnings\n"),
            checked.out);
  EXPECT_EQ(report.empty() ? 0 : 1, run_dbkd(dir, {"check", "--strict", "hand.ng"}).exit_code);

  // dump and info follow the fields, tell the same errors, and show the texts.
  for (const char* command : {"dump", "info"}) {
    SCOPED_TRACE(command);
    const DbkdRun run = run_dbkd(dir, {command, "hand.ng"});
    EXPECT_EQ(errors > 0 ? 1 : 0, run.exit_code) << run.err;
    const std::vector<std::string> shown = lines_of(run.out);
    for (const std::string& line : std::string(command) == "dump" ? test.dump_shows : test.info_shows)
      EXPECT_NE(shown.end(), std::find(shown.begin(), shown.end(), line)) << line << "\nnot in\n" << run.out;
    for (const std::string& line : report)
      if (line.find(": error: ") != std::string::npos) {
        EXPECT_NE(std::string::npos, run.err.find("hand.ng: " + line)) << run.err;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ReadingTest, ::testing::ValuesIn(reading_cases), dbk::testing::case_name);

// dump --json names the family and gives the magic and the menu count;
// a record whose offsets and order disagree carries its marks.
TEST(FieldReaders, JsonHeaderAndMarks) {
  TempDir dir;
  StoredFile file = StoredFile::database(build_small_database(dir));
  file.set_byte(0, 'E');
  file.set_byte(1, 'H');
  file.set_word(468, 16);
  dir.write("hand.ng", file.bytes());
  const DbkdRun run = run_dbkd(dir, {"dump", "--json", "hand.ng"});
  EXPECT_EQ(1, run.exit_code);
  for (const std::string_view part :
       {"\n  \"family\": \"EH\",\n  \"magic\": \"EH\",\n  \"menu_count\": 1,\n  \"title\": \"Small\",\n",
        "\"next_position\": 0, \"marks\": [\"short entry 2 text at body offset 16, where the texts read in order "
        "put it at 17: by its offset \\\"\\\", read in order \\\" Two\\\"\"], \"entries\": [{\"text\": \" One\""})
    EXPECT_NE(std::string::npos, run.out.find(part)) << part << "\nnot in\n" << run.out;
}

// Every subcommand reads an EH database as the NG one it was made from:
// the exports are the same, and the viewer's shelf takes it.
TEST(FieldReaders, EhDatabasesServeEverySubcommand) {
  TempDir dir;
  StoredFile file = StoredFile::database(build_small_database(dir));
  file.set_byte(0, 'E');
  file.set_byte(1, 'H');
  dir.write("eh.ng", file.bytes());
  for (const char* command : {"text", "markdown"}) {
    SCOPED_TRACE(command);
    const DbkdRun of_ng = run_dbkd(dir, {command, "small.ng"});
    const DbkdRun of_eh = run_dbkd(dir, {command, "eh.ng"});
    EXPECT_EQ(0, of_eh.exit_code) << of_eh.err;
    EXPECT_EQ(of_ng.out, of_eh.out);
    EXPECT_FALSE(of_eh.out.empty());
  }
  ASSERT_EQ(0, run_dbkd(dir, {"html", "small.ng", "-o", "ng-site"}).exit_code);
  const DbkdRun html = run_dbkd(dir, {"html", "eh.ng", "-o", "eh-site"});
  ASSERT_EQ(0, html.exit_code) << html.err;
  std::size_t pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "ng-site")) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(dir.read("ng-site/" + name), dir.read("eh-site/" + name)) << name;
    ++pages;
  }
  EXPECT_LT(0u, pages);
}

// The exports show the title as stored and a menu text's space run as one
// space, as readers show them.
TEST(FieldReaders, ExportsShowHeaderAndMenuTextsAsReadersDo) {
  TempDir dir;
  StoredFile file = StoredFile::database(build_small_database(dir));
  file.set_byte(10, 0xFF);  // "Small" made "Sm", FFh, 03h, "l"
  file.set_byte(11, 3);
  file.set_byte(430, 0xFF);  // "First" made "F", a run of 3, "st"
  file.set_byte(431, 3);
  dir.write("hand.ng", file.bytes());
  for (const char* command : {"text", "markdown"}) {
    SCOPED_TRACE(command);
    const DbkdRun run = run_dbkd(dir, {command, "hand.ng"});
    EXPECT_EQ(0, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("Sm\u00A0\u2665l")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("Sm   l")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("F   st")) << run.out;
  }
  EXPECT_NE(std::string::npos, run_dbkd(dir, {"markdown", "hand.ng"}).out.find("F st"));
}

// An EH database decompiles into sources that rebuild every byte but the
// two of its magic, and decompile says so in one line.
TEST(FieldReaders, EhDatabaseRoundTripsButItsMagic) {
  TempDir dir;
  std::filesystem::copy(DBK_EXAMPLE_GUIDE_DIR, dir.path() / "src", std::filesystem::copy_options::recursive);
  const TempDir& at = dir;
  ASSERT_EQ(0, run_tool(tool_path("dbkc"), {"*.txt"}, at.path() / "src").exit_code);
  ASSERT_EQ(0, run_tool(tool_path("dbkl"), {"guide.lnk"}, at.path() / "src").exit_code);
  StoredFile file = StoredFile::database(dir.read("src/guide.ng"));
  file.set_byte(0, 'E');
  file.set_byte(1, 'H');
  dir.write("guide.ng", file.bytes());
  const DbkdRun run = run_dbkd(dir, {"decompile", "guide.ng", "-o", "out"});
  ASSERT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ("sources written; rebuild with: dbkc '*.txt' && dbkl guide.lnk\n"
            "an EH database: the rebuilt one begins with 'NG', as dbkl writes, and every other byte is as here\n",
            run.out);
  ASSERT_EQ(0, run_tool(tool_path("dbkc"), {"*.txt"}, dir.path() / "out").exit_code);
  ASSERT_EQ(0, run_tool(tool_path("dbkl"), {"guide.lnk"}, dir.path() / "out").exit_code);
  const std::string rebuilt = dir.read("out/guide.ng");
  ASSERT_EQ(file.bytes().size(), rebuilt.size());
  EXPECT_EQ("NG", rebuilt.substr(0, 2));
  EXPECT_EQ(file.bytes().substr(2), rebuilt.substr(2));
}

// A source line that ends in FFh, which dbkc stores as it is: check warns
// of it, and decompile keeps the byte, so that the database rebuilds byte
// for byte; so do markers dbkc never makes from spaces.
TEST(FieldReaders, LinesEndingInFFhRoundTrip) {
  TempDir dir;
  const std::string database =
      build_database(dir, {{"a.txt", "!short: One\r\nends in \xFF\r\n\xFF\r\nrun of \xFF\xFF counted FFh\r\n"
                                      "run of \xFF\x01 one\r\n!short: Two\xFF\r\nText\r\n"}},
                     "!menu: Menu\r\n  First  a.ngo\r\n");
  ASSERT_FALSE(database.empty());
  dir.write("ff.ng", database);
  const DbkdRun checked = run_dbkd(dir, {"check", "ff.ng"});
  EXPECT_NE(std::string::npos,
            checked.err.find(": warning: line 1: a byte FFh just before the text's zero byte, which readers show "
                             "differently (in \"One\")\n"))
      << checked.err;
  EXPECT_NE(std::string::npos, checked.err.find(": warning: line 2: a byte FFh just before the text's zero byte"))
      << checked.err;
  const DbkdRun run = run_dbkd(dir, {"decompile", "ff.ng", "-o", "out"});
  ASSERT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("", run.err);
  ASSERT_EQ(0, run_tool(tool_path("dbkc"), {"*.txt"}, dir.path() / "out").exit_code);
  ASSERT_EQ(0, run_tool(tool_path("dbkl"), {"ff.lnk"}, dir.path() / "out").exit_code);
  EXPECT_EQ(database, dir.read("out/ff.ng"));
  // The object file's source alone, likewise.
  const DbkdRun object = run_dbkd(dir, {"decompile", "a.ngo"});
  ASSERT_EQ(0, object.exit_code) << object.err;
  std::filesystem::create_directory(dir.path() / "one");
  dir.write("one/a.txt", object.out);
  ASSERT_EQ(0, run_tool(tool_path("dbkc"), {"a.txt"}, dir.path() / "one").exit_code);
  EXPECT_EQ(dir.read("a.ngo"), dir.read("one/a.ngo"));
}

}  // namespace
}  // namespace dbk::testing
