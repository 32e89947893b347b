// What ilcv writes, taken by the real dbkc and dbkl in a temporary
// directory: text with carets and leading apostrophes reaches the database
// as the reader needs it, side lists are split only where the compiler
// would refuse their short list, lines of any length compile, and a run
// whose outputs would overwrite one of its inputs is refused before
// anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "db_walker.h"
#include "list_text.h"
#include "tool_runner.h"

namespace dbk {
namespace {

using dbk::testing::guide_sources;
using dbk::testing::hex_dump;
using dbk::testing::lines;
using dbk::testing::run_tool;
using dbk::testing::separator;
using dbk::testing::TempDir;
using dbk::testing::tool_path;
namespace fs = std::filesystem;

const std::string banner =
    "\r\nILCV v1.0 \xFE Convert Zovo Vadoz's interrupt list\r\n           to Norton Guide source format\r\n";

// A byte string that may hold zeros.
template <std::size_t N>
std::string literal(const char (&text)[N]) {
  return std::string(text, N - 1);
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Every file of the directory with its bytes.
std::map<std::string, std::string> snapshot(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), dir.path()).string()] = dir.read(fs::relative(entry.path(), dir.path()).string());
  }
  return files;
}

// Runs ilcv, which must report Ok., then compiles every guide source and
// links the link file without an error or a warning. The database's bytes
// as stored (unscrambled).
std::string convert_compile_link(const TempDir& dir) {
  const auto converted = run_tool(tool_path("ilcv"), {}, dir.path());
  EXPECT_EQ(0, converted.exit_code) << converted.output;
  EXPECT_TRUE(converted.output.ends_with("  Ok.\r\n")) << converted.output;
  for (const std::string& source : guide_sources(dir.path())) {
    SCOPED_TRACE(source);
    const auto compiled = run_tool(tool_path("dbkc"), {source}, dir.path());
    EXPECT_EQ(0, compiled.exit_code) << compiled.output;
    EXPECT_EQ(std::string::npos, compiled.output.find("Error")) << compiled.output;
    EXPECT_EQ(std::string::npos, compiled.output.find("Warning")) << compiled.output;
  }
  const auto linked = run_tool(tool_path("dbkl"), {"zovo.lcf"}, dir.path());
  EXPECT_EQ(0, linked.exit_code) << linked.output;
  if (!dir.exists("zovo.ng")) return {};
  std::string database = dir.read("zovo.ng");
  testing::DatabaseSummary summary;
  const std::optional<std::string> fault = testing::walk_database_file(database, &summary);
  EXPECT_FALSE(fault.has_value()) << *fault;
  for (char& c : database) c = static_cast<char>(c ^ 0x1A);
  return database;
}

// An interrupt file with a section and an entry: its numbered files rb001
// and rb002 are the ones that the index names, so that the link file links.
// Side lists and plain texts begin at rb003.
const std::string base_list =
    lines({separator("!---BASE"), "base", separator("A-00"), "INT 00 - base entry", "text"});
const std::string base_setup = "if=base.lst\r\n";

// Carets and apostrophes as the real list has them.
const std::string caret_section = separator("!---EXTENDED ^C/^K CHECKING");
const std::string caret_entry = separator("D-2133");

TEST(WrittenText, CaretsAndLeadingApostrophesAreDoubled) {
  const struct {
    const char* title;
    std::string setup;
    std::map<std::string, std::string> inputs;
    std::map<std::string, std::string> written;  // output files, byte for byte
    std::vector<std::string> stored;             // byte strings the database holds
  } cases[] = {
      {"section title and text",
       "if=a.lst\r\n",
       {{"a.lst", lines({caret_section, "'a line that looks like a comment", "^C/^Break are checked", "don't"}) +
                      lines({separator("A-00"), "INT 00 - x"})}},
       {{"rb001.asc", "!short: Extended ^^c/^^k checking\r\n\r\n^bExtended ^^c/^^k checking\r\n\r\n"
                      "''a line that looks like a comment\r\n^^C/^^Break are checked\r\ndon't\r\n"}},
       {" Extended ^^c/^^k checking", literal("\0'a line that looks like a comment\0^^C/^^Break are checked\0")}},
      {"interrupt title, first line and text; tabs stay",
       "if=a.lst\r\ngr=21-21\r\n",
       {{"a.lst", lines({separator("!---S"), caret_entry, "INT 21 - DOS 2+ - ^C CHECK", "^Break pressed", "'quoted",
                         "\tAL = 01h ^ 1"})}},
       {{"rb002.asc", "!short: Int 21 33-- [D-] DOS 2+ - ^^c check\r\nInt 21 33-- [D-]\r\n\r\n"
                      "^bINT 21 - DOS 2+ - ^^C CHECK\r\n^^Break pressed\r\n''quoted\r\n\tAL = 01h ^^ 1\r\n"}},
       {" Int 21 33-- [D-] DOS 2+ - ^^c check", "^bINT 21 - DOS 2+ - ^^C CHECK", literal("\0^^Break pressed\0'quoted\0"),
        "\xFF\x08" "AL = 01h ^^ 1"}},
      {"side-list titles and text, plain text",
       base_setup + "df=side.lst\r\nuf=^notes.txt\r\n",
       {{"base.lst", base_list}, {"side.lst", lines({std::string(45, '-'), "^Break keys", "'text"})},
        {"^notes.txt", lines({"'plain ^"})}},
       {{"rb003.asc", "!short: ^^Break keys\r\n\r\n^^Break keys\r\n''text\r\n"},
        {"rb004.asc", "!short: ^^notes 001\r\n\r\n^b^^notes 001\r\n\r\n''plain ^^\r\n"}},
       {" ^^Break keys", literal("\0'text\0"), " ^^notes 001", literal("\0'plain ^^\0")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    dir.write("ilcv.ini", c.setup);
    for (const auto& [name, text] : c.inputs) dir.write(name, text);
    const std::string database = convert_compile_link(dir);
    for (const auto& [name, text] : c.written) EXPECT_EQ(hex_dump(text), hex_dump(dir.read(name))) << name;
    for (const std::string& bytes : c.stored) EXPECT_NE(std::string::npos, database.find(bytes)) << hex_dump(bytes);
    for (const auto& [name, text] : c.inputs) EXPECT_EQ(text, dir.read(name));
  }
}

// A long entry with carets: every portion keeps to the entry limit in
// written bytes, and the continuation's title is cut at 70 columns with a
// doubled caret kept whole.
TEST(WrittenText, PortionsAndContinuationsCountWrittenBytes) {
  // The '^' stands at column 69 of the short line, the last that the
  // continuation keeps.
  const std::string title = std::string(44, 'A') + "^Z TAIL";
  std::vector<std::string> text = {separator("!---S"), caret_entry, "INT 21 - " + title};
  for (int i = 0; i < 2000; ++i) text.push_back("^a^b^c^d line " + std::to_string(i));
  TempDir dir;
  dir.write("ilcv.ini", "if=a.lst\r\ngr=21-21\r\nsz=2000\r\n");
  dir.write("a.lst", lines(text));
  convert_compile_link(dir);
  const std::string out = dir.read("rb002.asc");
  const std::string cut = "!short: Int 21 33-- [D-] " + std::string(44, 'A') + "^^ ";
  EXPECT_NE(std::string::npos, out.find("\r\n^bContinues\r\n" + cut + " ^b(Cont.)\r\n\r\n^b" + cut.substr(8) +
                                        " ^b(Cont.)\r\n\r\n"));
  // Each entry: at most the limit of text, with its header and continuation.
  std::size_t entries = 0;
  for (std::size_t at = 0; at < out.size(); ++entries) {
    const std::size_t next = std::min(out.find("\r\n!short:", at + 1), out.size());
    EXPECT_LE(next - at, 0x2000u + 300) << "entry " << entries;
    at = next;
  }
  EXPECT_GE(entries, 5u);
  // Nothing of the text is lost, and every caret is doubled.
  EXPECT_EQ(2000u, count_of(out, "\r\n^^a^^b^^c^^d line "));
}

// A side list of `count` titled entries whose short lines take `title_width`
// columns; the compiler stores 6 + 1 + width + 1 bytes of each.
std::string side_list(std::size_t count, std::size_t title_width) {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) {
    std::string title = std::to_string(1000 + i);
    title.append(title_width - title.size(), 'T');
    list += lines({std::string(45, '-'), title, "text"});
  }
  return list;
}

TEST(SideListSplit, OnlyWhereTheCompilerWouldRefuseTheShortList) {
  // 26 + 212 * 80 = 16,986 bytes; four titles longer by 3, 3, 4 and 4
  // columns fill the block to 17,000 exactly.
  std::string exact = side_list(212, 72);
  for (const std::size_t longer : {0u, 1u, 2u, 3u}) {
    const std::string from = std::to_string(1000 + longer) + std::string(68, 'T') + "\r\n";
    const std::string to = std::to_string(1000 + longer) + std::string(68 + (longer < 2 ? 3 : 4), 'T') + "\r\n";
    exact.replace(exact.find(from), from.size(), to);
  }
  std::string untitled;
  for (int i = 0; i < 1000; ++i) untitled += lines({std::string(45, '-'), "", "x"});
  const struct {
    const char* title;
    std::string setup;
    std::string list;
    std::vector<std::size_t> entries;  // short entries of each numbered file
  } cases[] = {
      {"a short list of 17,000 bytes is one file", "sz=2EE0\r\n", exact, {212}},
      {"one entry more goes on in a second file", "sz=2EE0\r\n", exact + side_list(1, 8), {212, 1}},
      {"far past entry_limit less 512 bytes, at the smallest limit", "sz=2000\r\n", side_list(150, 72), {150}},
      {"1,000 short entries are one file", "sz=4268\r\n", untitled, {1000}},
      {"1,001 are two", "sz=4268\r\n", untitled + lines({std::string(45, '-'), "", "x"}), {1000, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    dir.write("ilcv.ini", c.setup + base_setup + "df=p.b\r\n");
    dir.write("base.lst", base_list);
    dir.write("p.b", c.list);
    convert_compile_link(dir);
    std::string menu = "!menu: ??\r\n";
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      const std::string name = "rb00" + std::to_string(i + 3) + ".asc";
      EXPECT_EQ(c.entries[i], count_of(dir.read(name), "!short:")) << name;
      menu += "  p.b\trb00" + std::to_string(i + 3) + ".ngo\r\n";
    }
    EXPECT_FALSE(dir.exists("rb00" + std::to_string(c.entries.size() + 3) + ".asc"));
    EXPECT_TRUE(dir.read("zovo.lcf").ends_with(menu)) << dir.read("zovo.lcf");
  }
}

TEST(LongLines, EveryOutputReportedOkCompiles) {
  const struct {
    const char* title;
    std::string setup;
    std::string text;
    char counted;           // the line's character, none lost
    std::size_t per_input;  // how many of it the output writes for one
  } cases[] = {
      {"a data-file line longer than the window", "sz=2EE0\r\ndf=f\r\n",
       lines({std::string(45, '-'), "title", std::string(70000, 'x'), "after"}), 'x', 1},
      {"a plain line longer than the entry limit", "sz=2000\r\nuf=f\r\n",
       lines({"before", std::string(20000, 'y'), "after"}), 'y', 1},
      {"a line of carets at the largest limit", "sz=4268\r\nuf=f\r\n", lines({std::string(16000, '^')}), '^', 2},
      {"a line of tabs and letters", "sz=4268\r\nuf=f\r\n", lines({[] {
         std::string line;
         for (int i = 0; i < 9000; ++i) line += "z\t";
         return line;
       }()}),
       'z', 1},
      {"a long line after short ones, no line end", "sz=2000\r\nuf=f\r\n",
       lines({"one", "two"}) + std::string(30000, 'w'), 'w', 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    dir.write("ilcv.ini", base_setup + c.setup);
    dir.write("base.lst", base_list);
    dir.write("f", c.text);
    convert_compile_link(dir);
    const std::string out = dir.read("rb003.asc");
    const std::size_t in_text = static_cast<std::size_t>(std::count(c.text.begin(), c.text.end(), c.counted));
    std::size_t in_out = static_cast<std::size_t>(std::count(out.begin(), out.end(), c.counted));
    if (c.counted == '^') in_out -= count_of(out, "\r\n^b");  // the untitled entries' headers
    EXPECT_EQ(in_text * c.per_input, in_out);
  }
}

TEST(InputsAmongOutputs, RefusedBeforeAnythingIsWritten) {
  const std::string section = lines({separator("!---NOTES"), "x"});
  const struct {
    const char* title;
    std::string setup;
    std::map<std::string, std::string> files;
    std::vector<std::pair<std::string, std::string>> links;  // link, target (symbolic when it begins with '@')
    std::string refused;  // the path in the message; empty when the run goes on
  } cases[] = {
      {"a side list named as the first numbered file", "if=a.lst\r\ndf=rb001.asc\r\n",
       {{"a.lst", section}, {"rb001.asc", "a good side list\r\n"}}, {}, "rb001.asc"},
      {"the index", "df=RB000.ASC\r\n", {{"RB000.ASC", "kept\r\n"}}, {}, "rb000.asc"},
      {"the link file, found case-blind", "uf=Zovo.Lcf\r\n", {{"ZOVO.LCF", "kept\r\n"}}, {}, "zovo.lcf"},
      {"a number past 999", "uf=rb1000.asc\r\n", {{"rb1000.asc", "kept\r\n"}}, {}, "rb1000.asc"},
      {"the same directory named two ways", "sd=list\r\nod=./LIST\r\nif=rb002.asc\r\n",
       {{"list/rb002.asc", section}}, {}, "./list\\rb002.asc"},
      {"a symbolic link to an output", "od=out\r\nif=a.lst\r\ndf=side.lst\r\n",
       {{"a.lst", section}, {"out/RB003.ASC", "old\r\n"}}, {{"side.lst", "@out/RB003.ASC"}}, "out\\rb003.asc"},
      {"a hard link to the link file", "od=out\r\nuf=notes.txt\r\n", {{"out/zovo.lcf", "old\r\n"}},
       {{"notes.txt", "out/zovo.lcf"}}, "out\\zovo.lcf"},
      {"an output name in another directory is read", "sd=in\r\nod=out\r\nuf=rb001.asc\r\n",
       {{"in/rb001.asc", "read me\r\n"}, {"out/keep", ""}}, {}, ""},
      {"a name that is no output name", "uf=rb01.asc\r\ndf=rb0001.asc\r\n",
       {{"rb01.asc", "x\r\n"}, {"rb0001.asc", "y\r\n"}}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    dir.write("ilcv.ini", c.setup);
    for (const auto& [name, text] : c.files) {
      fs::create_directories((dir / name).parent_path());
      dir.write(name, text);
    }
    for (const auto& [link, target] : c.links) {
      if (target.starts_with('@'))
        fs::create_symlink(target.substr(1), dir / link);
      else
        fs::create_hard_link(dir / target, dir / link);
    }
    const std::map<std::string, std::string> before = snapshot(dir);
    const auto result = run_tool(tool_path("ilcv"), {}, dir.path());
    if (c.refused.empty()) {
      EXPECT_EQ(0, result.exit_code) << result.output;
      EXPECT_TRUE(result.output.ends_with("  Ok.\r\n")) << result.output;
      for (const auto& [name, text] : c.files) EXPECT_EQ(text, dir.read(name)) << name;
      continue;
    }
    EXPECT_EQ(3, result.exit_code);
    EXPECT_EQ(banner + "Cannot open file: " + c.refused + "\r\n", result.output);
    EXPECT_EQ(before, snapshot(dir));
  }
}

}  // namespace
}  // namespace dbk
