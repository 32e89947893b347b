// The round trip of a database: dbkd decompile into a folder, then dbkc
// '*.txt' and dbkl on the written link file there give the database again,
// byte for byte. On the examples, the manual, the converted example list, a
// generated list in the real one's shape, and a few hundred random guides.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "dbkd_runner.h"

namespace dbk::testing {
namespace {

namespace fs = std::filesystem;

// Exit code 2 is accepted beside 0, so a test that wants a plain success compares exit_code with 0
// itself, as TheExampleGuide does.
bool built(const RunResult& run) { return run.exit_code == 0 || run.exit_code == 2; }

// Decompiles `database` (in `dir`) into dir/out, rebuilds it there; the
// rebuilt bytes. `err` receives what decompile said on standard error.
std::string rebuilt_database(const TempDir& dir, const std::string& database, std::string& err) {
  const DbkdRun decompiled = run_dbkd(dir, {"decompile", database, "-o", "out"});
  err = decompiled.err;
  // EXPECT, not ASSERT, throughout: a fatal assertion returns without a value, which a function
  // returning a string does not allow. After a failure the later steps still run.
  EXPECT_EQ(0, decompiled.exit_code) << decompiled.err;
  const fs::path out = dir / "out";
  // Runs in out rather than dir, so that the sources the database was first made from, which may
  // lie in dir, cannot take part in the rebuild.
  const RunResult compiled = run_tool(tool_path("dbkc"), {"*.txt"}, out);
  EXPECT_TRUE(built(compiled)) << compiled.output;
  std::string link;
  for (const auto& entry : fs::directory_iterator(out))
    if (entry.path().extension() == ".lnk") link = entry.path().filename().string();
  EXPECT_FALSE(link.empty());
  const RunResult linked = run_tool(tool_path("dbkl"), {link}, out);
  EXPECT_TRUE(built(linked)) << linked.output;
  const fs::path rebuilt = out / (link.substr(0, link.size() - 4) + ".ng");
  // A missing database comes back as an empty string, which then fails the caller's comparison.
  if (!fs::exists(rebuilt)) return {};
  std::ifstream in(rebuilt, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void expect_round_trip(const TempDir& dir, const std::string& database) {
  const std::string original = dir.read(database);
  // Without this an empty original would equal the empty string that stands for a failed rebuild.
  ASSERT_FALSE(original.empty());
  std::string err;
  const std::string again = rebuilt_database(dir, database, err);
  EXPECT_EQ("", err);
  // Sizes go first: a difference in length is reported as two numbers, and hex dumps are made only
  // for databases of equal length whose bytes differ.
  ASSERT_EQ(original.size(), again.size());
  if (original != again) {
    EXPECT_EQ(hex_dump(original), hex_dump(again));
  }
}

TEST(RoundTrip, TheExampleGuide) {
  TempDir dir;
  fs::copy(DBK_EXAMPLE_GUIDE_DIR, dir.path(), fs::copy_options::recursive);
  ASSERT_EQ(0, run_tool(tool_path("dbkc"), {"*.txt"}, dir.path()).exit_code);
  ASSERT_EQ(0, run_tool(tool_path("dbkl"), {"guide.lnk"}, dir.path()).exit_code);
  expect_round_trip(dir, "guide.ng");
}

TEST(RoundTrip, TheManual) {
  if (!fs::exists(DBK_MANUAL_DATABASE)) GTEST_SKIP() << "the manual is not built";
  TempDir dir;
  fs::copy_file(DBK_MANUAL_DATABASE, dir / "dbkmake.ng");
  expect_round_trip(dir, "dbkmake.ng");
}

// ilcv in a folder with its ilcv.ini, then dbkc and dbkl as its link file
// says.
void convert_list(const TempDir& dir) {
  // The three steps work in one folder, each on files that must be there when it starts, so the
  // order is fixed. A failed ASSERT leaves only convert_list; the calling test goes on with its
  // next line.
  ASSERT_TRUE(built(run_tool(tool_path("ilcv"), {}, dir.path())));
  ASSERT_TRUE(built(run_tool(tool_path("dbkc"), {"*.asc"}, dir.path())));
  ASSERT_TRUE(built(run_tool(tool_path("dbkl"), {"zovo.lcf"}, dir.path())));
}

TEST(RoundTrip, TheConvertedExampleList) {
  TempDir dir;
  fs::copy(DBK_INTERRUPT_EXAMPLE_DIR, dir.path(), fs::copy_options::recursive);
  convert_list(dir);
  expect_round_trip(dir, "zovo.ng");
}

TEST(RoundTrip, AListOf13MegabytesInTheRealOnesShape) {
  TempDir dir;
  // With python3 -c, sys.argv[0] is "-c", so DBK_BENCH_DIR arrives as argv[1] and the target
  // folder "." as argv[2].
  const std::string generate = "import sys, pathlib; sys.path.insert(0, sys.argv[1]); import bench; "
                               "bench.make_interrupt_list(pathlib.Path(sys.argv[2]), 12_000_000, 13)";
  const RunResult made = run_tool("/usr/bin/env", {"python3", "-c", generate, DBK_BENCH_DIR, "."}, dir.path());
  if (made.exit_code != 0) GTEST_SKIP() << "python3 cannot run the benchmark's generator";
  convert_list(dir);
  // Makes sure the generated list really gives a large database; a small one would pass the round
  // trip without trying the size.
  ASSERT_GT(fs::file_size(dir / "zovo.ng"), 13'000'000u);
  expect_round_trip(dir, "zovo.ng");
}

// Guides written by hand around the texts that a random guide never makes:
// credit lines and menu texts of blanks only, of a tab alone, with blanks
// behind.
TEST(RoundTrip, BlankAndTabTextsOfTheLinkFileAndTheSources) {
  const struct {
    const char* name;
    std::string link_file;  // its menu leads to a.txt
    std::string source = "!short: One\r\nText\r\n";
  } cases[] = {
      {"a last credit line of three blanks", "!name: T\r\n!credits:\r\nFirst credit\r\n   \r\n"},
      {"a last credit line of a tab alone", "!name: T\r\n!credits:\r\nFirst credit\r\n\t\r\n"},
      {"a credit line of blanks between two", "!name: T\r\n!credits:\r\nFirst\r\n  \r\nThird\r\n"},
      {"a first credit line of blanks", "!name: T\r\n!credits:\r\n \r\nSecond\r\n"},
      {"credit lines with blanks and a tab behind", "!name: T\r\n!credits:\r\nFirst   \r\nSecond\t\r\n"},
      {"five credit lines, the last of blanks", "!name: T\r\n!credits:\r\n1\r\n2\r\n3\r\n4\r\n     \r\n"},
      {"a title with blanks behind", "!name: T   \r\n"},
      {"a menu title with a tab alone inside", "!name: T\r\n!menu: Main\tmenu\r\n"},
      {"a menu prompt with a tab alone inside", "!name: T\r\n!menu: Main\r\n  A\tB  a.ngo\r\n"},
      {"a menu prompt with blanks and tabs behind", "!name: T\r\n!menu: Main\r\n  Prompt \t \ta.ngo\r\n"},
      {"a short text of blanks only", "!name: T\r\n", "!short: One\r\nText\r\n!short:    \r\nBlank\r\n"},
      {"a short text of a tab alone", "!name: T\r\n", "!short: One\r\nText\r\n!short:\t\r\nTab\r\n"},
      {"text lines of blanks only and of a tab alone", "!name: T\r\n", "!short: One\r\n   \r\n\t\r\nText  \r\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    std::string link_file = test.link_file;
    if (link_file.find("a.ngo") == std::string::npos) {
      if (link_file.find("!menu:") == std::string::npos) link_file += "!menu: Main\r\n";
      link_file += "  First  a.ngo\r\n";
    }
    ASSERT_FALSE(build_database(dir, {{"a.txt", test.source}}, link_file).empty());
    expect_round_trip(dir, "fixture.ng");
  }
}

// ---- random guides ----

// One guide: sources and a link file, made from a seed. Sub-lists hang
// from "!file:" lines up to three levels deep; see-also names are internal
// and external, some lead nowhere; lines hold tabs, space runs up to 600,
// display codes and quotes.
class RandomGuide {
 public:
  // The seed settles everything: all draws come from one engine in sequence, so one more or one
  // fewer draw anywhere changes the rest of the guide for every seed.
  explicit RandomGuide(unsigned seed) : random_(seed) {}

  // File name and text, in the order in which make_source reserves them: a parent stands before
  // its sub-lists.
  std::vector<NamedText> sources;
  std::string link_file;

  // Meant for one call per object: link_file starts afresh, but sources would keep growing.
  void make() {
    link_file = "!name: " + words(1, 4) + "\r\n";
    if (chance(0.7)) {
      link_file += "!credits:\r\n";
      for (int k = pick(1, 5); k > 0; --k) link_file += (chance(0.2) ? std::string() : words(1, 6)) + "\r\n";
    }
    const int menus = pick(1, 3);
    for (int m = 0; m < menus; ++m) {
      link_file += "!menu: " + words(1, 3) + "\r\n";
      for (int items = pick(1, 4); items > 0; --items) {
        // Now and then one file for two items.
        const std::string name = !sources.empty() && chance(0.1) ? sources.front().first : make_source(0);
        link_file += "  " + words(1, 3) + "\t" + object_of(name) + "\r\n";
      }
    }
    // The names of every source are known only now: fill in the see-also
    // lines' external names.
    for (auto& [name, text] : sources) text = fill_external_names(text);
  }

 private:
  // Both ends are included: pick(0, 3) can give 0, 1, 2 or 3.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

  std::string word() {
    static const char* const list[] = {"Alpha", "beta", "Gamma", "delta", "INT", "21h", "file", "Open",
                                       "close", "read", "write", "Seek", "x",  "y",   "zz", "Help"};
    // The upper bound is tied to the 16 entries of list and has to move with them.
    return list[pick(0, 15)];
  }
  std::string words(int low, int high) {
    std::string out = word();
    for (int k = pick(low, high) - 1; k > 0; --k) out += " " + word();
    return out;
  }
  // Cuts four characters, so the name must end in an extension like ".txt": "s3.txt" becomes
  // "s3.ngo".
  static std::string object_of(const std::string& source) { return source.substr(0, source.size() - 4) + ".ngo"; }

  std::string text_line() {
    std::string line;
    // A single quote at the start would make the line a comment; doubled, it stands for one quote
    // in the text.
    if (chance(0.1)) line += "''";
    for (int k = pick(0, 6); k > 0; --k) {
      switch (pick(0, 5)) {
        case 0: line += "\t"; break;
        // Runs beyond 254 spaces need more than one marker and count: 600 spaces are stored as
        // 254, 254 and 92.
        case 1: line += std::string(static_cast<std::size_t>(pick(3, 600)), ' '); break;
        case 2: line += std::string(chance(0.5) ? "^b" : "^u") + word() + "^r"; break;
        case 3: line += "^a1F" + word() + " ^^ \xB3\xC4"; break;
        default: line += word() + " "; break;
      }
      // Tested after a piece is added, so a line of 300 characters can still gain a run of 600.
      // Even with its tabs expanded it stays under the 1023 characters the compiler holds.
      if (line.size() > 300) break;
    }
    return line;
  }

  std::string entry_lines() {
    std::string out;
    if (chance(0.15)) return "\r\n";  // an entry of one empty line
    // At least one round, so an entry never consists of comment lines alone.
    for (int k = pick(1, 5); k > 0; --k) {
      if (chance(0.05)) out += "'a comment\r\n";
      out += text_line() + "\r\n";
    }
    return out;
  }

  // Names are written with a marker for external ones, filled in later.
  std::string see_also_line(const std::vector<std::string>& shorts) {
    std::string line = "!seealso: ";
    for (int k = pick(0, 6); k > 0; --k) {
      // 0 and 1 give a name from shorts, 2 a name that leads nowhere, 3 and 4 an external one.
      // With shorts empty, 0 and 1 become external too.
      const int kind = pick(0, 4);
      if (kind <= 1 && !shorts.empty()) {
        const std::string& text = shorts[static_cast<std::size_t>(pick(0, static_cast<int>(shorts.size()) - 1))];
        // A name with a space needs quotes to count as one name: Open file is written "Open file".
        line += text.find(' ') == std::string::npos ? text + " " : "\"" + text + "\" ";
      } else if (kind == 2) {
        line += "Nowhere" + std::to_string(pick(0, 9)) + " ";
      } else {
        line += "@EXTERNAL@:" + (chance(0.5) ? word() : "\"" + words(2, 2) + "\"") + " ";
      }
    }
    return line + "\r\n";
  }

  std::string make_source(int depth) {
    const std::string name = "s" + std::to_string(sources.size()) + ".txt";
    sources.emplace_back(name, "");
    // An index, not a reference: the recursive calls below append to sources and may move its
    // elements. The slot is taken first so that sub-lists get other names.
    const std::size_t slot = sources.size() - 1;
    std::string text;
    if (chance(0.15)) {
      text = entry_lines();
      if (chance(0.5)) text += see_also_line({word()});
    } else {
      if (chance(0.2)) text += entry_lines();
      std::vector<std::string> shorts;
      for (int k = pick(1, 8); k > 0; --k) shorts.push_back(chance(0.2) ? "  " + words(1, 3) : words(1, 3));
      std::vector<std::string> names;
      // See-also lines use the names without the two leading blanks that some short entries carry.
      for (const std::string& s : shorts) names.push_back(s.substr(s.find_first_not_of(' ')));
      for (const std::string& short_text : shorts) {
        text += "!short:" + std::string(chance(0.8) ? " " : "") + short_text + "\r\n";
        const int kind = pick(0, 9);
        if (kind == 0) continue;  // no text of its own
        // Top sources have depth 0, so the deepest sub-list has depth 3; there this kind falls
        // through to an entry with text of its own.
        if (kind == 1 && depth < 3) {
          text += "!file: " + object_of(make_source(depth + 1)) + "\r\n";
          continue;
        }
        text += entry_lines();
        if (chance(0.5)) text += see_also_line(names);
      }
    }
    sources[slot].second = text;
    return name;
  }

  std::string fill_external_names(std::string text) {
    const std::string marker = "@EXTERNAL@";
    // The search resumes where the file name was just put in. No file name contains the marker, so
    // each replacement leaves one fewer and the loop ends. "@EXTERNAL@:Seek" may become
    // "s2.ngo:Seek".
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
      // The source drawn may be the very one being filled in, so a guide can refer to itself by
      // file name.
      const std::string file = chance(0.15) ? "missing.ngo"
                                            : object_of(sources[static_cast<std::size_t>(
                                                  pick(0, static_cast<int>(sources.size()) - 1))].first);
      text.replace(at, marker.size(), file);
    }
    return text;
  }

  std::mt19937 random_;
};

TEST(RoundTrip, RandomGuides) {
  const char* count_text = std::getenv("DBKD_RANDOM_GUIDES");
  // Seeds run from 1 up to the count, so a larger DBKD_RANDOM_GUIDES repeats the default guides
  // and adds new ones.
  const unsigned count = count_text ? static_cast<unsigned>(std::atoi(count_text)) : 300;
  for (unsigned seed = 1; seed <= count; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomGuide guide(seed);
    guide.make();
    TempDir dir;
    std::vector<std::string> names;
    for (const auto& [name, text] : guide.sources) {
      dir.write(name, text);
      names.push_back(name);
    }
    const RunResult compiled = run_tool(tool_path("dbkc"), names, dir.path());
    ASSERT_TRUE(built(compiled)) << compiled.output;
    dir.write("fixture.lnk", guide.link_file);
    const RunResult linked = run_tool(tool_path("dbkl"), {"fixture.lnk"}, dir.path());
    ASSERT_TRUE(built(linked)) << linked.output;
    const std::string database = dir.read("fixture.ng");
    std::string err;
    const std::string again = rebuilt_database(dir, "fixture.ng", err);
    EXPECT_EQ("", err);
    if (database != again) {
      if (const char* keep = std::getenv("DBKD_KEEP_FAILED")) fs::copy(dir.path(), keep, fs::copy_options::recursive);
      EXPECT_EQ(hex_dump(database), hex_dump(again));
      // Ends the test at the first seed that differs, so the output holds the dumps of one guide
      // only.
      return;
    }
  }
}

}  // namespace
}  // namespace dbk::testing
