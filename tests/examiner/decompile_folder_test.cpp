// dbkd decompile of a database into a folder: which folders it takes, what
// it leaves alone there, and what it says of a database that its sources
// cannot rebuild exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "dbkd_runner.h"

namespace dbk::testing {
namespace {

namespace fs = std::filesystem;

const struct {
  const char* name;
  std::function<void(const TempDir&)> before;
  std::vector<std::string> options;
  int exit_code;
  std::string err;
  std::vector<std::string> written;  // in out/, besides what was there
  std::string kept;                  // out/keep.txt afterwards, "" when absent
} folder_cases[] = {
    {"a new folder", [](const TempDir&) {}, {}, 0, "", {"first.txt", "small.lnk"}, ""},
    {"an empty folder", [](const TempDir& dir) { fs::create_directory(dir / "out"); }, {}, 0, "",
     {"first.txt", "small.lnk"}, ""},
    {"a folder that holds a file",
     [](const TempDir& dir) {
       fs::create_directory(dir / "out");
       dir.write("out/keep.txt", "mine");
     },
     {}, 2, "out: error: the folder is not empty (--force writes into it)\n", {}, "mine"},
    {"--force, over a file of the same name",
     [](const TempDir& dir) {
       fs::create_directory(dir / "out");
       dir.write("out/keep.txt", "mine");
       dir.write("out/first.txt", "old");
     },
     {"--force"}, 0, "", {"first.txt", "small.lnk"}, "mine"},
    {"--force, over a link that leads outside",
     [](const TempDir& dir) {
       fs::create_directory(dir / "out");
       dir.write("outside.txt", "outside");
       // Writing through this link would change outside.txt, which lies beside the output folder;
       // the checks below look at both ends of it.
       fs::create_symlink(dir / "outside.txt", dir / "out/first.txt");
     },
     {"--force"}, 0, "", {"first.txt", "small.lnk"}, ""},
    {"a file where the folder should be", [](const TempDir& dir) { dir.write("out", "a file"); }, {}, 2,
     "out: error: not a folder\n", {}, ""},
};

TEST(DecompileFolder, TakesAnEmptyOrNewFolderOrOneItIsToldToWriteInto) {
  for (const auto& test : folder_cases) {
    SCOPED_TRACE(test.name);
    // A new directory for each row, so that no folder or file of an earlier row can decide the
    // outcome.
    TempDir dir;
    build_small_database(dir);
    test.before(dir);
    std::vector<std::string> arguments{"decompile", "small.ng", "-o", "out"};
    arguments.insert(arguments.end(), test.options.begin(), test.options.end());
    const DbkdRun run = run_dbkd(dir, arguments);
    EXPECT_EQ(test.exit_code, run.exit_code);
    EXPECT_EQ(test.err, run.err);
    for (const std::string& name : test.written) {
      // symlink_status looks at the name itself and does not follow it, so a link left in place
      // fails even when it leads to a regular file.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out" / name))) << name;
    }
    // A refusal must come before the first source is written, not halfway through.
    if (test.exit_code != 0) {
      EXPECT_FALSE(dir.exists("out/first.txt"));
    }
    // An absent keep.txt counts as "", so one comparison covers the rows with the file and those
    // without it.
    EXPECT_EQ(test.kept, dir.exists("out/keep.txt") ? dir.read("out/keep.txt") : "");
    if (dir.exists("outside.txt")) {
      EXPECT_EQ("outside", dir.read("outside.txt"));
    }
  }
}

TEST(DecompileFolder, WritesSourcesNamedAfterThePromptsAndALinkFileThatNamesThem) {
  TempDir dir;
  // Two items share a prompt that holds a path, capitals and punctuation, and two items lead to
  // the same b.ngo. This tries the naming where it could leave the folder or give one name twice.
  build_database(dir,
                 {{"a.txt", "!short: One\r\nText\r\n!seealso: b.ngo:Other\r\n!short: Sub\r\n!file: c.ngo\r\n"},
                  {"b.txt", "!short: Other\r\nText of b\r\n"},
                  {"c.txt", "Single entry\r\n"}},
                 "!name: Names\r\n!menu: Main menu\r\n  ../Up & Away!  a.ngo\r\n  ../Up & Away!  b.ngo\r\n"
                 "  b again  b.ngo\r\n");
  const DbkdRun run = run_dbkd(dir, {"decompile", "fixture.ng", "-o", "out"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("", run.err);
  // The prompt stays as it is in the link file, while the file name is reduced to lower-case words
  // joined by dashes; the second "../Up & Away!" gets -2.
  EXPECT_EQ("!name: Names\n!menu: Main menu\n  ../Up & Away!  up-away.ngo\n  ../Up & Away!  up-away-2.ngo\n"
            "  b again  b-again.ngo\n",
            dir.read("out/fixture.lnk"));
  // References must follow the new names: b.ngo:Other now names up-away-2.ngo, the first of the
  // two sources made from b.ngo, and c.ngo becomes sub.ngo after the short entry that leads to it.
  EXPECT_EQ("!short: One\nText\n!seealso: up-away-2.ngo:Other\n!short: Sub\n!file: sub.ngo\n",
            dir.read("out/up-away.txt"));
  // The second and third items both led to b.ngo, so their sources must be equal.
  EXPECT_EQ(dir.read("out/up-away-2.txt"), dir.read("out/b-again.txt"));
  EXPECT_EQ("Single entry\n", dir.read("out/sub.txt"));
}

// Names come from the texts as readers show them: a display code's letter
// is no part of a name, a ^c code gives its character, and two prompts
// that show alike still get names of their own. The sources build the
// same database again.
TEST(DecompileFolder, NamesSourcesAfterTheShownTexts) {
  TempDir dir;
  const std::string database = build_database(
      dir,
      {{"a.txt", "!short: ^uSub^u part\r\n!file: c.ngo\r\n!short: Other\r\nText\r\n!seealso: b.ngo:Bold\r\n"},
       {"b.txt", "!short: Bold\r\nText of b\r\n"},
       {"c.txt", "Single entry\r\n"},
       {"d.txt", "!short: Codes\r\nOnly codes\r\n"}},
      "!name: Codes\r\n!menu: Main\r\n  Int 10 ^b(Cont.)  a.ngo\r\n  ^bBold^b  b.ngo\r\n  Bold  b.ngo\r\n"
      "  ^c41BC ^^caret  b.ngo\r\n  ^b^n  d.ngo\r\n");
  ASSERT_FALSE(database.empty());
  const DbkdRun run = run_dbkd(dir, {"decompile", "fixture.ng", "-o", "out"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("", run.err);
  std::vector<std::string> written;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir / "out"))
    written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ((std::vector<std::string>{"abc-caret.txt", "bold-2.txt", "bold.txt", "fixture.lnk", "int-10-cont.txt",
                                      "menu.txt", "sub-part.txt"}),
            written);
  EXPECT_NE(dir.read("out/int-10-cont.txt").find("!file: sub-part.ngo\n"), std::string::npos);

  ASSERT_EQ(0, run_tool(tool_path("dbkc"), {"*.txt"}, dir / "out").exit_code);
  ASSERT_EQ(0, run_tool(tool_path("dbkl"), {"fixture.lnk"}, dir / "out").exit_code);
  EXPECT_TRUE(dir.read("out/fixture.ng") == database) << "the rebuilt database differs";
}

// A byte of a built database changed, as a foreign linker might have
// written it: decompile says where the rebuilt database differs, and its
// sources still compile and link, into a database that differs there.
const struct {
  const char* name;
  // The position in the whole file, written as record start plus field where that helps: 484 + 22
  // = 506 is the next position of "One", and 436 + 8 = 444 the parent index of the short list.
  // Position 8 lies before 378, so the title byte is stored unscrambled.
  std::size_t offset;
  std::uint32_t value;
  // The number of bytes changed; it picks the setter below and bounds where the first difference
  // may lie.
  std::size_t width;
  std::string first_warning;
} foreign_cases[] = {
    {"a see-also target no rule gives", 536, 484, 4,
     "small.ng: @536: warning: the rebuilt database differs: see-also name \"Two\" leads to 484; neither dbkc's "
     "rule nor dbkl's leads it there, the rebuilt one leads to 553 (in \"One\")\n"},
    {"a title with a leading blank", 8, ' ', 1,
     "small.ng: @8: warning: the rebuilt database differs: the title, as dbkl stores it from the link file\n"},
    {"a next position out of the chain", 484 + 22, 0xFFFFFFFFu, 4,
     "small.ng: @506: warning: the rebuilt database differs: the next position of the record (in \"One\")\n"},
    {"a parent index on a menu item's short list", 436 + 8, 0, 2,
     "small.ng: @444: warning: the rebuilt database differs: the parent index of the record (in \"First\")\n"},
};

TEST(DecompileFolder, SaysWhereTheRebuiltDatabaseWouldDiffer) {
  for (const auto& test : foreign_cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    StoredFile database = StoredFile::database(build_small_database(dir));
    if (test.width == 4) database.set_dword(test.offset, test.value);
    if (test.width == 2) database.set_word(test.offset, static_cast<std::uint16_t>(test.value));
    if (test.width == 1) database.set_byte(test.offset, static_cast<std::uint8_t>(test.value));
    dir.write("small.ng", database.bytes());
    const DbkdRun run = run_dbkd(dir, {"decompile", "small.ng", "-o", "out"});
    // Warnings give 1, which keeps them apart from the 2 of a folder that is refused.
    EXPECT_EQ(1, run.exit_code);
    // Only the first warning is fixed, as one changed value may cause more. lines_of has removed
    // the line break, so it is put back, and the empty case is caught before [0].
    EXPECT_EQ(test.first_warning, lines_of(run.err).empty() ? "" : lines_of(run.err)[0] + "\n");
    // Both tools run inside out/, because the link file names the object files without a folder.
    const RunResult compiled = run_tool(tool_path("dbkc"), {"*.txt"}, dir / "out");
    EXPECT_TRUE(compiled.exit_code == 0 || compiled.exit_code == 2) << compiled.output;
    const RunResult linked = run_tool(tool_path("dbkl"), {"small.lnk"}, dir / "out");
    EXPECT_TRUE(linked.exit_code == 0 || linked.exit_code == 2) << linked.output;
    const std::string rebuilt = dir.read("out/small.ng");
    // Fatal, because the loop below uses one index for both strings and stops only at the size of
    // the rebuilt one.
    ASSERT_EQ(database.bytes().size(), rebuilt.size());
    std::size_t first = 0;
    while (first < rebuilt.size() && rebuilt[first] == database.bytes()[first]) ++first;
    // The first difference may fall on any byte of the changed value, since old and new can agree
    // in their low bytes. For the see-also target, 484 is 0x01E4 and 553 is 0x0229, so it is found
    // at once, at 536. If the two databases were equal, first would be the file size and the upper
    // bound would fail.
    EXPECT_GE(first, test.offset);
    EXPECT_LT(first, test.offset + test.width);
  }
}

// A menu text of blanks only, which no link file can give dbkl (it trims
// them away, and an item without a prompt is refused): decompile writes one
// that links and says where the rebuilt database differs.
TEST(DecompileFolder, SaysThatAMenuTextOfBlanksOnlyCannotBeRebuilt) {
  const struct {
    const char* name;
    std::size_t offset;  // of the text in small.ng
    std::string blanks;  // written over it
  } cases[] = {
      {"a prompt of blanks only", 429, "     "},
      {"a prompt of a tab and blanks", 429, "\t    "},
      {"a menu title of blanks only", 424, "    "},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    StoredFile database = StoredFile::database(build_small_database(dir));
    for (std::size_t k = 0; k < test.blanks.size(); ++k)
      database.set_byte(test.offset + k, static_cast<std::uint8_t>(test.blanks[k]));
    dir.write("small.ng", database.bytes());
    const DbkdRun run = run_dbkd(dir, {"decompile", "small.ng", "-o", "out"});
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ(0u, run.err.find("small.ng: @380: warning: the rebuilt database differs: the menu, as dbkl stores it "
                               "from the link file"))
        << run.err;
    EXPECT_EQ(0, run_tool(tool_path("dbkc"), {"*.txt"}, dir / "out").exit_code);
    const RunResult linked = run_tool(tool_path("dbkl"), {"small.lnk"}, dir / "out");
    EXPECT_EQ(0, linked.exit_code) << linked.output;
  }
}

}  // namespace
}  // namespace dbk::testing
