// dbkd as a user runs it: the command line, the exit codes, and what info
// and dump show of a small database built by the real dbkc and dbkl.
#include <gtest/gtest.h>

#include <filesystem>

#include "dbkd_runner.h"
#include "named_cases.h"

namespace dbk::testing {
namespace {

// gtest makes a new fixture object for every test, so each one has its own directory with a
// freshly built small.ng. The member small keeps the bytes as built, for tests that compare the
// file with them later.
class DbkdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    small = build_small_database(dir);
    // build_small_database returns an empty string when a tool fails, so the size check catches
    // that as well as a changed layout. The offsets 436, 484 and 553 in the tests below hold only
    // for this layout. A fatal failure in SetUp also keeps gtest from running the test body.
    ASSERT_EQ(591u, small.size()) << "dbkc or dbkl failed, or their output changed";
  }
  TempDir dir;
  std::string small;
};

TEST_F(DbkdTest, HelpAndVersionEndWithZero) {
  const DbkdRun help = run_dbkd(dir, {"--help"});
  EXPECT_EQ(0, help.exit_code);
  EXPECT_NE(std::string::npos, help.out.find("Usage: dbkd [OPTIONS] SUBCOMMAND")) << help.out;
  for (const char* command : {"info", "dump", "check", "decompile"}) EXPECT_NE(std::string::npos, help.out.find(command));
  // The short flag after a subcommand must print that subcommand's help; --strict is an option of
  // check, so its presence tells the two help texts apart.
  const DbkdRun short_help = run_dbkd(dir, {"check", "-h"});
  EXPECT_EQ(0, short_help.exit_code);
  EXPECT_NE(std::string::npos, short_help.out.find("--strict")) << short_help.out;
  const DbkdRun version = run_dbkd(dir, {"--version"});
  EXPECT_EQ(0, version.exit_code);
  // Compared as a whole, so any further line on standard output fails the test.
  EXPECT_EQ("dbkd 1.0\n", version.out);
}

TEST_F(DbkdTest, UsageErrorsAndUnreadableFilesEndWithTwo) {
  const struct {
    std::vector<std::string> arguments;
    std::string error;  // the start of standard error
  } cases[] = {
      // Nothing asked: the usage, with the subcommands to choose from.
      {{}, "Examines guide databases (.ng) and object files (.ngo).\nUsage: dbkd [OPTIONS] SUBCOMMAND\n"},
      {{"frobnicate", "small.ng"}, "A subcommand is required"},
      {{"info"}, "FILE is required"},
      {{"info", "small.ng", "small.ng"}, "The following argument was not expected: small.ng"},
      {{"dump", "--strict", "small.ng"}, "The following argument was not expected: --strict"},
      {{"info", "missing.ng"}, "missing.ng: error: cannot read: No such file or directory\n"},
      {{"check", "small.ng", "missing.ng"}, "missing.ng: error: cannot read: No such file or directory\n"},
      {{"check", "."}, ".: error: cannot read: is a directory\n"},
      {{"info", "/dev/zero"}, "/dev/zero: error: cannot read: not a regular file\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments.empty() ? std::string("(none)") : test.arguments[0]);
    const DbkdRun run = run_dbkd(dir, test.arguments);
    EXPECT_EQ(2, run.exit_code);
    EXPECT_EQ(0u, run.err.find(test.error)) << run.err;
  }
  // The usage without arguments is the whole of --help, every subcommand
  // listed, on standard error.
  const DbkdRun bare = run_dbkd(dir, {});
  EXPECT_EQ("", bare.out);
  EXPECT_EQ(run_dbkd(dir, {"--help"}).out, bare.err);
}

// What info tells of a file: kind, family, title, credits, menus, counts,
// size and the completion mark.
struct InfoCase {
  const char* name;
  const char* file;
  std::string out;
};

const InfoCase info_cases[] = {
    {"a database", "small.ng",
     "file:           small.ng\n"
     "kind:           database\n"
     "family:         NG\n"
     "title:          \"Small\"\n"
     "credits:        \"\"\n"
     "                \"\"\n"
     "                \"\"\n"
     "                \"\"\n"
     "                \"\"\n"
     "menus:          1\n"
     "  menu 1: \"Menu\"\n"
     "    item 1: \"First\" -> 436 (short list)\n"
     "short lists:    1\n"
     "long entries:   2\n"
     "see-also links: 2\n"
     "size:           591 bytes\n"
     "complete:       yes\n"},
    {"an object file", "a.ngo",
     "file:           a.ngo\n"
     "kind:           object file\n"
     "short lists:    1\n"
     "long entries:   2\n"
     "see-also links: 2\n"
     "references:     0\n"
     "size:           161 bytes\n"
     "complete:       yes\n"},
};

using dbk::testing::PrintTo;

class InfoTest : public DbkdTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(InfoTest, TellsKindTitleMenusAndCounts) {
  const DbkdRun run = run_dbkd(dir, {"info", GetParam().file});
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(GetParam().out, run.out);
}

INSTANTIATE_TEST_SUITE_P(Table, InfoTest, ::testing::ValuesIn(info_cases), dbk::testing::case_name);

TEST_F(DbkdTest, DumpShowsEveryRecordInFileOrder) {
  const DbkdRun run = run_dbkd(dir, {"dump", "small.ng"});
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(
      "@0 database header (NG family): marker N, 1 menus, title \"Small\"\n"
      "  credit \"\"\n  credit \"\"\n  credit \"\"\n  credit \"\"\n  credit \"\"\n"
      "@378 menu body 32 texts 2 table 4\n"
      "  title \"Menu\"\n"
      "  item -> 436 \"First\"\n"
      "@436 short_list body 22 count 2 see-also 0 parent none #65535 menu 0 item 0 previous 0 next 0\n"
      "  short -> 484 \" One\"\n"
      "  short -> 553 \" Two\"\n"
      "@484 long_entry body 43 count 2 see-also 24 parent 436 #0 menu 0 item 0 previous none next 553\n"
      "  | Text of one\n"
      "  | Second line\n"
      "  see also -> 553 \"Two\"\n"
      "  see also -> 484 \"One\"\n"
      "@553 long_entry body 12 count 1 see-also 0 parent 436 #1 menu 0 item 0 previous 484 next none\n"
      "  | Text of two\n",
      run.out);
}

TEST_F(DbkdTest, DumpOfAnObjectFileShowsItsReferenceBlock) {
  // Both entries of b.txt lead into c.ngo, one by !file and one by !seealso, so b.ngo must carry a
  // reference for each. The dump reads b.ngo itself, not the linked database.
  build_database(dir,
                 {{"b.txt", "!short: Here\r\n!file: c.ngo\r\n!short: Out\r\nText\r\n!seealso: c.ngo:Topic\r\n"},
                  {"c.txt", "!short: Topic\r\nTopic text\r\n"}},
                 "!menu: M\r\n  B  b.ngo\r\n");
  const DbkdRun run = run_dbkd(dir, {"dump", "b.ngo"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  // Fatal, because lines[0] on an empty vector is undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("@0 object header: complete, version 10", lines[0]);
  EXPECT_NE(std::string::npos, run.out.find("  reference file patch 34 parent 6 #0 \"c.ngo\"\n")) << run.out;
  EXPECT_NE(std::string::npos, run.out.find(" patch 88 parent none #0 \"c.ngo:Topic\"\n")) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("  see also -> none \"Topic\"\n")) << run.out;
}

// Space runs are expanded, display codes shown as written, and code page
// 437 bytes turned into UTF-8 unless --raw keeps them.
TEST_F(DbkdTest, TextsAreShownInUtf8OrAsTheirBytes) {
  // The tab becomes three blanks because the display codes count as columns: the text before it is
  // 13 characters long and the next stop of eight is 16. The bytes 82, B3 and FE, and 81 in the
  // title, lie above ASCII, so the UTF-8 and raw outputs must differ in them.
  build_database(dir, {{"d.txt", "Caf\x82 ^bbold^b\tand  two\x20\x20\x20three \xB3\xFE\r\n"}},
                 "!name: Men\x81\r\n!menu: M\r\n  D  d.ngo\r\n");
  const DbkdRun utf8 = run_dbkd(dir, {"dump", "fixture.ng"});
  EXPECT_EQ(0, utf8.exit_code) << utf8.err;
  EXPECT_NE(std::string::npos, utf8.out.find("title \"Men\xC3\xBC\"\n")) << utf8.out;
  EXPECT_NE(std::string::npos, utf8.out.find("  | Caf\xC3\xA9 ^bbold^b   and  two   three \xE2\x94\x82\xE2\x96\xA0\n"))
      << utf8.out;
  const DbkdRun raw = run_dbkd(dir, {"dump", "--raw", "fixture.ng"});
  EXPECT_NE(std::string::npos, raw.out.find("title \"Men\x81\"\n")) << raw.out;
  EXPECT_NE(std::string::npos, raw.out.find("  | Caf\x82 ^bbold^b   and  two   three \xB3\xFE\n")) << raw.out;
}

// command -v is built into the shell, so it has to be run through sh; it ends with 0 only when
// python3 is found.
bool python_installed(const TempDir& dir) {
  return run_tool("/bin/sh", {"-c", "command -v python3"}, dir.path()).exit_code == 0;
}

TEST_F(DbkdTest, DumpJsonIsOneDocumentWithTheSameContent) {
  const DbkdRun run = run_dbkd(dir, {"dump", "--json", "small.ng"});
  EXPECT_EQ(0, run.exit_code);
  EXPECT_NE(std::string::npos, run.out.find("\"kind\": \"database\""));
  EXPECT_NE(std::string::npos,
            run.out.find("{\"offset\": 436, \"kind\": \"short_list\", \"body_size\": 22, \"whole\": true, \"count\": 2, "
                         "\"see_also_offset\": 0, \"parent_index\": 65535, \"parent_position\": null, \"menu_index\": 0, "
                         "\"item_index\": 0, \"previous_position\": 0, \"next_position\": 0, \"entries\": "
                         "[{\"text\": \" One\", \"target\": 484}, {\"text\": \" Two\", \"target\": 553}]}"))
      << run.out;
  EXPECT_NE(std::string::npos,
            run.out.find("\"lines\": [\"Text of one\", \"Second line\"], \"see_also\": [{\"name\": \"Two\", \"target\": "
                         "553}, {\"name\": \"One\", \"target\": 484}]}"))
      << run.out;
  // The text checks above have run by now, so a machine without Python loses only the parsing.
  if (!python_installed(dir)) GTEST_SKIP() << "python3 is not installed to parse the JSON";
  dir.write("dump.json", run.out);
  // json.load rejects anything after the first document, which proves that there is just one. The
  // script then prints the title, the 4 records (menu, short list, two long entries), the menu
  // item's target 436, the second see-also name of the entry "One" and the empty error list.
  const RunResult parsed = run_tool(
      "/usr/bin/env",
      {"python3", "-c",
       "import json; d = json.load(open('dump.json')); "
       "print(d['title'], len(d['records']), d['records'][0]['items'][0]['target'], "
       "d['records'][2]['see_also'][1]['name'], d['errors'])"},
      dir.path());
  EXPECT_EQ(0, parsed.exit_code);
  EXPECT_EQ("Small 4 436 One []\n", parsed.output);
}

TEST_F(DbkdTest, NeverChangesItsInput) {
  // Taken after SetUp has written the file. The time would also show a rewrite with the same
  // bytes, which comparing the content alone would miss.
  const auto written = std::filesystem::last_write_time(dir / "small.ng");
  // The exit codes are dropped on purpose, as only the effect on the file counts here.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"info", "small.ng"}, {"dump", "small.ng"}, {"dump", "--json", "small.ng"},
        {"check", "--strict", "small.ng"}}) {
    (void)run_dbkd(dir, arguments);
  }
  EXPECT_EQ(small, dir.read("small.ng"));
  EXPECT_EQ(written, std::filesystem::last_write_time(dir / "small.ng"));
}

}  // namespace
}  // namespace dbk::testing
