/*
 * Checks how dbkl reads a link file: which field and item lines it accepts, what it prints, which
 * exit code it returns and which texts end up in guide.ng. Tests on the fixture run the real tool
 * in a temporary directory and compare its output, then have the finished database walked or its
 * texts read back. The object files are sound ones built by the test, so a failure stems from the
 * link file. The random test at the end runs the linker in-process on a fake platform and asks
 * only for a sound database or none.
 */
#include <gtest/gtest.h>

#include <random>

#include "fake_platform.h"
#include "link_runner.h"
#include "linker.h"

namespace dbk::testing {
namespace {

const std::string pass_1 = "  Pass #1 - parsing linkfile\r\n";

std::string repeat(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

// Puts a valid a.ngo in the directory before a test starts. googletest builds a new fixture, with
// its own `dir`, for each test, but the rows of one table share that directory.
class LinkFileTest : public LinkerTest {
 protected:
  void SetUp() override { object("a.ngo", one_short_hello()); }

  // What a successful link of `items` menu items of a.ngo prints.
  static std::string linked_output(std::string_view warnings, int items) {
    // Warnings stand between the lines of pass 1 and pass 2 and must bring their own line ends.
    // With `items` = 2 the text has two a.ngo lines and the statistics say 2, although both items
    // name the same file: items are counted, not distinct files.
    std::string text = pass_1 + std::string(warnings) + "  Pass #2 - building guide.ng\r\n";
    text += repeat("     a.ngo\r\n", items);
    return text + "  Pass #3 - cross-referencing\r\n\r\n" + statistics(items, 0, 0);
  }
};

// Has its own line end because linked_output inserts it as it stands; the failure texts below have
// none, and the test appends it.
const std::string too_many_credits =
    "Warning: There are too many/too long lines in the '!credits:' field.\r\n";

// Several rows stand on either side of a limit: eight items link and nine do not, nine menus link
// and a tenth does not. Too many or too long credits only warn. A credit line is measured with its
// tabs expanded: a tab and 60 characters are 61 bytes but 8 + 60 = 68 columns, over the limit of
// 65 that the row with 65 characters just meets.
TEST_F(LinkFileTest, RulesMessagesAndExitCodes) {
  const std::string item = "A a.ngo\r\n";
  const struct Case {
    const char* what;
    std::string link_file;
    // Only one message is expected. Nine items followed by a single word give the missing filename
    // message, not the one for too many items, so the linker must read on before it judges the
    // count.
    std::string failure;   // the message that ends pass 1, or empty
    std::string warnings;  // in a link that succeeds
    // How often a.ngo is linked; failing rows leave it 0, and it is not read for them.
    int items;
  } cases[] = {
      {"one menu and one item", "!menu:M\r\n" + item, "", "", 1},
      {"keywords in any case", "!Name:T\r\n!CREDITS:\r\nc\r\n!MENU:M\r\n" + item, "", "", 1},
      {"no final line end", "!menu:M\r\nA a.ngo", "", "", 1},
      {"lines before the first field are ignored", "text\r\n!other\r\n!menu:M\r\n" + item, "", "", 1},
      {"!names: and an indented !menu: are ordinary lines", "!names:x\r\n !menu:M\r\n" + item,
       "You must use at least one '!menu:' field.", "", 0},
      {"no menu at all", "!name:T\r\n", "You must use at least one '!menu:' field.", "", 0},
      {"a second !name:", "!name:T\r\n!menu:M\r\n" + item + "!name:U\r\n",
       "You can only have one '!name:' field.", "", 0},
      {"an empty !name: allows another", "!name:   \r\n!name:T\r\n!menu:M\r\n" + item, "", "", 1},
      {"five credits, an empty line, a sixth",
       "!credits:\r\n" + repeat("c\r\n", 5) + "\r\nsixth\r\n!menu:M\r\n" + item, "", "", 1},
      {"five credits and a sixth", "!credits:\r\n" + repeat("c\r\n", 6) + "!menu:M\r\n" + item, "",
       too_many_credits, 1},
      {"a credit line of 70", "!credits:\r\n" + std::string(70, 'c') + "\r\n!menu:M\r\n" + item, "",
       too_many_credits, 1},
      {"a credit line of 65", "!credits:\r\n" + std::string(65, 'c') + "\r\n!menu:M\r\n" + item, "", "", 1},
      {"a tab makes a credit line too long", "!credits:\r\n\t" + std::string(60, 'c') + "\r\n!menu:M\r\n" + item,
       "", too_many_credits, 1},
      {"a second !credits:", "!credits:\r\nc\r\n!credits:\r\nd\r\n!menu:M\r\n" + item,
       "You can only have one '!credits:' field.", "", 0},
      {"a second !credits: behind an empty first line", "!credits:\r\n\r\n!credits:\r\nd\r\n!menu:M\r\n" + item,
       "", "", 1},
      {"nine menus", repeat("!menu:M\r\n" + item, 9), "", "", 9},
      {"a tenth menu", repeat("!menu:M\r\n" + item, 9) + "!menu:\r\n", "There are too many menus.", "", 0},
      {"a menu without title", "!menu:  \t \r\n" + item, "The '!menu:' field must have a title.", "", 0},
      {"a single-word item", "!menu:M\r\na.ngo\r\n", "Menu item must have both a title and a filename.ngo.", "", 0},
      {"a menu without items", "!menu:M\r\n\r\n  \r\n!menu:N\r\n" + item,
       "Menu item must have both a title and a filename.ngo.", "", 0},
      {"eight items", "!menu:M\r\n" + repeat(item, 8), "", "", 8},
      {"nine items", "!menu:M\r\n" + repeat(item, 9), "There are too many items in menu.", "", 0},
      {"nine items, one of a single word", "!menu:M\r\n" + repeat(item, 9) + "single\r\n",
       "Menu item must have both a title and a filename.ngo.", "", 0},
      {"comments among the items", "!menu:M\r\n'x.ngo\r\n" + item + "' y\r\n" + item, "", "", 2},
      {"LF line ends", "!name:T\n!credits:\nc\n!menu:M\nA a.ngo\n", "", "", 1},
      {"a final Ctrl-Z", "!menu:M\r\n" + item + "\x1A", "", "", 1},
      {"an empty link file", "", "Error on input.", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one directory, so a database left by an earlier row would make the check for
    // its absence fail in a later one.
    std::filesystem::remove(dir / "guide.ng");
    const Linked linked = link(c.link_file);
    if (c.failure.empty()) {
      EXPECT_EQ(linked_output(c.warnings, c.items), linked.output);
      // A warning lets the link finish but turns exit code 0 into 2; a failure in pass 1 gives 3.
      EXPECT_EQ(c.warnings.empty() ? 0 : 2, linked.exit_code);
      expect_sound();
    } else {
      EXPECT_EQ(pass_1 + c.failure + "\r\n", linked.output);
      EXPECT_EQ(3, linked.exit_code);
      EXPECT_FALSE(dir.exists("guide.ng"));
    }
  }
}

// Calls run() directly because link() would write a guide.lnk first. The database takes its name
// from the link file, hence the check for nothere.ng.
TEST_F(LinkFileTest, AMissingLinkFileIsNamed) {
  const Linked linked = run({"nothere.lnk"});
  EXPECT_EQ(pass_1 + "File not found: nothere.lnk\r\n", linked.output);
  EXPECT_EQ(3, linked.exit_code);
  EXPECT_FALSE(dir.exists("nothere.ng"));
}

// A link file without a menu fails in pass 1. The old database survives only if the output file is
// not created until that pass has succeeded.
TEST_F(LinkFileTest, AFailedPassOneLeavesAnExistingDatabaseAsItWas) {
  dir.write("guide.ng", "old contents");
  EXPECT_EQ(3, link("!name:T\r\n").exit_code);
  EXPECT_EQ("old contents", database());
}

// The texts as the database stores them.
struct Stored {
  std::string title;
  // Holds five strings, empty for unused lines, because the header has five fixed places.
  std::vector<std::string> credits;
  std::vector<std::string> menu;  // title, then the prompts
};

// Reads the title and credits from the plain header and the menu texts from the scrambled part
// behind it. It checks no bounds, so the caller first asserts that the link succeeded.
Stored stored_texts(const std::string& db) {
  // Going through c_str() ends the text at the first zero byte, which drops the padding of a
  // fixed-width field.
  auto text_at = [&db](std::size_t at) { return std::string(db.c_str() + at); };
  Stored stored{text_at(8), {}, {}};
  // A credit place has 66 bytes, 65 characters and a zero; five of them fill offsets 48 to 377, up
  // to the menu block at 378.
  for (std::size_t k = 0; k < 5; ++k) stored.credits.push_back(text_at(48 + 66 * k));
  const std::string plain = plain_database(db);
  // The count includes the menu title, so it is one more than the number of prompts.
  const std::size_t texts = get16(plain, 378 + 4);
  // Skips the 26-byte block header, 4 bytes for each prompt and 8 for each text. For the menu M
  // with the item A, `texts` is 2 and the first text stands at 378 + 26 + 4 + 16 = 424, the second
  // at 426.
  std::size_t at = 378 + 26 + 4 * (texts - 1) + 8 * texts;
  for (std::size_t k = 0; k < texts; ++k) {
    stored.menu.push_back(std::string(plain.c_str() + at));
    at += stored.menu.back().size() + 1;
  }
  return stored;
}

TEST_F(LinkFileTest, TextsAreCutAndTabsExpandedOrKept) {
  // 45 characters exceed both limits: the database title keeps 39, the menu title 41.
  const std::string t45(45, 't'), m45(45, 'm');
  const struct Case {
    const char* what;
    std::string link_file;
    Stored stored;
  } cases[] = {
      {"nothing but a menu", "!menu:M\r\nA a.ngo\r\n", {"", {"", "", "", "", ""}, {"M", "A"}}},
      {"long title and menu title are cut", "!name:" + t45 + "\r\n!menu:" + m45 + "\r\nA a.ngo\r\n",
       {t45.substr(0, 39), {"", "", "", "", ""}, {m45.substr(0, 41), "A"}}},
      {"title: blanks skipped in front, kept behind, tabs expanded", "!name: \t a\tb  \r\n!menu:M\r\nA a.ngo\r\n",
       {"a       b  ", {"", "", "", "", ""}, {"M", "A"}}},
      {"menu title and prompt: trimmed, tabs kept", "!menu:  M\tN  \r\n  Big\tlist \t LISTS\\ALL.NGO \r\n",
       {"", {"", "", "", "", ""}, {"M\tN", "Big\tlist"}}},
      {"an empty credit line counts", "!credits:\r\none\r\n\r\n\tthree\r\n!menu:M\r\nA a.ngo\r\n",
       {"", {"one", "", "        three", "", ""}, {"M", "A"}}},
      {"a too long credit line keeps 65 and ends the field",
       "!credits:\r\n" + std::string(70, 'c') + "\r\nnext\r\n!menu:M\r\nA a.ngo\r\n",
       {"", {std::string(65, 'c'), "", "", "", ""}, {"M", "A"}}},
      {"a one-character prompt; two quotes stay", "!menu:M\r\na a.ngo\r\n''q a.ngo\r\n",
       {"", {"", "", "", "", ""}, {"M", "a", "''q"}}},
  };
  // The row with LISTS\ALL.NGO needs this file; the linker has to find it from the upper-case name
  // with a backslash.
  dir.write("lists/all.ngo", scrambled(plain_object(one_short_hello())));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Linked linked = link(c.link_file);
    // Exit code 2 is allowed because the row with the 70-character credit line links with a
    // warning.
    ASSERT_LE(linked.exit_code, 2) << linked.output;
    const Stored stored = stored_texts(database());
    EXPECT_EQ(c.stored.title, stored.title);
    EXPECT_EQ(c.stored.credits, stored.credits);
    EXPECT_EQ(c.stored.menu, stored.menu);
    expect_sound();
  }
  // The header's rest stays zero: 370 zero bytes behind an empty title and credits.
  link("!menu:M\r\nA a.ngo\r\n");
  EXPECT_EQ(std::string(370, '\0'), database().substr(8, 370));
}

// The last word of an item is its file name and is printed in lower case, while the prompt in
// front keeps its case.
TEST_F(LinkFileTest, ItemNamesAreLowercasedAndLFLinkFilesGiveTheSameDatabase) {
  dir.write("lists/all.ngo", scrambled(plain_object(one_short_hello())));
  const std::string crlf = "!name:T\r\n!credits:\r\nc\r\n!menu:M\r\nBig list    LISTS\\ALL.NGO\r\n";
  const Linked linked = link(crlf);
  EXPECT_NE(std::string::npos, linked.output.find("\r\n     lists\\all.ngo\r\n"));
  const std::string with_crlf = database();
  std::string lf = crlf;
  // Erases the CR of one pair per turn and ends when no pair is left, so only the LFs remain.
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  link(lf);
  EXPECT_EQ(with_crlf, database());
  expect_sound();
}

// A menu far longer than eight items, or whose names would overflow the
// name list, ends with the items message and never overruns the list.
TEST_F(LinkFileTest, VeryLongMenusEndWithTooManyItems) {
  // The second and third rows have no more than eight items, so it is the length of the names that
  // must trigger the message: one of 60,000 bytes, or 8 * 5,000 = 40,000 bytes together.
  const struct Case {
    const char* what;
    std::string link_file;
  } cases[] = {
      {"4,000 items", "!menu:M\r\n" + repeat("Prompt a.ngo\r\n", 4000)},
      {"a 60,000-byte name", "!menu:M\r\nA " + std::string(60000, 'n') + "\r\n"},
      {"eight names of 5,000 bytes", "!menu:M\r\n" + repeat("A " + std::string(5000, 'n') + "\r\n", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Linked linked = link(c.link_file);
    EXPECT_EQ(pass_1 + "There are too many items in menu.\r\n", linked.output);
    EXPECT_EQ(3, linked.exit_code);
    EXPECT_FALSE(dir.exists("guide.ng"));
  }
}

TEST_F(LinkFileTest, OnlyTheFirst63488BytesAreRead) {
  // The item stands behind the first 63,488 bytes: the menu has none there.
  const std::string filler = "!menu:M\r\n" + repeat("' comment line\r\n", 4000);
  // The filler is 9 + 4000 * 16 = 64,009 bytes long, so the item behind it starts past the limit.
  // This check keeps the test meaningful if the filler is changed.
  ASSERT_GT(filler.size(), 63488u);
  const Linked linked = link(filler + "A a.ngo\r\n");
  EXPECT_EQ(pass_1 + "Menu item must have both a title and a filename.ngo.\r\n", linked.output);
}

}  // namespace
}  // namespace dbk::testing

namespace dbk::testing {
namespace {

// Link files put together at random from the pieces of the format, linked
// through the fake platform: each run either gives a sound database or
// fails in pass 1 without one, and never reads or writes out of bounds.
TEST(LinkFileFuzz, RandomLinkFilesGiveASoundDatabaseOrNone) {
  // The piece with a zero byte needs its length of 14 spelled out, or the string would end after
  // "nul".
  const std::vector<std::string> pieces = {
      "!menu:", "!MENU: M", "!Name:", "!name: Title\t", "!credits:", "!CREDITS: x", "'", "''", "' comment",
      "A a.ngo", "Two words  a.ngo", "\tTab\ta.ngo", "single", "   ", "", "!other", " !menu:", "B b.ngo",
      std::string(70, 'c'), std::string(2000, ' ') + "x a.ngo", std::string("nul\0here a.ngo", 14), "\x1A",
  };
  // The empty end joins a piece to the next one on the same line, which yields lines that the list
  // of pieces does not contain.
  const std::vector<std::string> ends = {"\r\n", "\n", "\r", ""};
  const std::string a = scrambled(plain_object(one_short_hello()));
  // The fixed seed gives the same sequence of numbers on each run, so a failing round can be
  // repeated.
  std::mt19937 random(4711);
  int linked = 0, refused = 0;
  for (int round = 0; round < 1000; ++round) {
    std::string link_file;
    const int lines = 1 + static_cast<int>(random() % 30);
    for (int l = 0; l < lines; ++l)
      link_file += pieces[random() % pieces.size()] + ends[random() % ends.size()];
    // A new platform for each round keeps a database from an earlier round out of the checks.
    FakePlatform platform;
    platform.add_file("guide.lnk", link_file);
    platform.add_file("a.ngo", a);
    platform.add_file("b.ngo", a);
    LinkerProgram program;
    const std::vector<std::string> arguments = {"guide.lnk"};
    const int exit_code = program_entry(platform, program, arguments);
    SCOPED_TRACE(::testing::PrintToString(link_file));
    if (exit_code == 3) {
      ++refused;
      EXPECT_FALSE(platform.files.contains("guide.ng"));
      continue;
    }
    ++linked;
    ASSERT_TRUE(exit_code == 0 || exit_code == 2) << exit_code;
    const std::optional<std::string> problem = walk_database_file(platform.text_of("guide.ng"));
    ASSERT_FALSE(problem) << *problem;
  }
  // Without both kinds of result the loop would have tested only one of its two branches.
  EXPECT_GT(linked, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace dbk::testing
