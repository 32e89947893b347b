// "xr=1": the list's "SeeAlso:" lines as links. The example list is
// converted, compiled and linked by the real programs; the written
// "!seealso:" lines are checked as text, and every link is followed in the
// database (through dbkd dump --json) to the entry it reaches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "list_text.h"
#include "see_also_links.h"
#include "tool_runner.h"

namespace dbk {
namespace {

using dbk::testing::guide_sources;
using dbk::testing::lines;
using dbk::testing::run_tool;
using dbk::testing::separator;
using dbk::testing::TempDir;
using dbk::testing::tool_path;
namespace fs = std::filesystem;

void copy_example(const TempDir& dir) {
  for (const auto& entry : fs::directory_iterator(DBK_EXAMPLE_DIR)) {
    std::ifstream in(entry.path(), std::ios::binary);
    dir.write(entry.path().filename().string(),
              std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
}

// Every "!seealso:" line of the written sources, in file order.
std::vector<std::string> see_also_lines(const TempDir& dir) {
  std::vector<std::string> found;
  for (const std::string& source : guide_sources(dir.path())) {
    std::istringstream in(dir.read(source));
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("!seealso:")) found.push_back(line.substr(0, line.find('\r')));
  }
  return found;
}

// Converts, compiles every source and links, each without an error or a
// warning.
void build(const TempDir& dir) {
  const auto converted = run_tool(tool_path("ilcv"), {}, dir.path());
  ASSERT_EQ(0, converted.exit_code) << converted.output;
  for (const std::string& source : guide_sources(dir.path())) {
    const auto compiled = run_tool(tool_path("dbkc"), {"/S", source}, dir.path());
    ASSERT_EQ(0, compiled.exit_code) << source << compiled.output;
    EXPECT_EQ(std::string::npos, compiled.output.find("Warning")) << source << compiled.output;
  }
  const auto linked = run_tool(tool_path("dbkl"), {"zovo.lcf"}, dir.path());
  ASSERT_EQ(0, linked.exit_code) << linked.output;
  EXPECT_EQ(std::string::npos, linked.output.find("Warning")) << linked.output;
}

bool python_installed(const TempDir& dir) {
  return run_tool("/bin/sh", {"-c", "command -v python3"}, dir.path()).exit_code == 0;
}

// Every link of the database as "from <short text> | <name> | reaches
// <short text>", the short texts those of the entries' own short lines.
std::vector<std::string> followed_links(const TempDir& dir) {
  const auto dumped = run_tool(tool_path("dbkd"), {"dump", "--json", "zovo.ng"}, dir.path());
  EXPECT_EQ(0, dumped.exit_code);
  dir.write("dump.json", dumped.output);
  dir.write("follow.py",
            "import json\n"
            "d = json.load(open('dump.json'))\n"
            "by = {r['offset']: r for r in d['records']}\n"
            "def title(r):\n"
            "    return by[r['parent_position']]['entries'][r['parent_index']]['text'].strip()\n"
            "for r in d['records']:\n"
            "    for link in r.get('see_also', []):\n"
            "        print(title(r) + ' | ' + link['name'] + ' | ' + title(by[link['target']]))\n");
  const auto followed = run_tool("/bin/sh", {"-c", "python3 follow.py 2>&1"}, dir.path());
  EXPECT_EQ(0, followed.exit_code) << followed.output;
  std::vector<std::string> links;
  std::istringstream in(followed.output);
  for (std::string line; std::getline(in, line);) links.push_back(line);
  return links;
}

TEST(SeeAlsoLinks, TheExampleListWritesOneLineOfNamesPerEntry) {
  TempDir dir;
  copy_example(dir);
  build(dir);
  // References that lead nowhere (INT 99, AH=77h, INT 77/AH=01h, PORT
  // 9999h, #09999, MEM 0040h:0018h) stay text; two references to one
  // entry give one name. The last line is a side list's own.
  // A name into the same source is the compiler's to resolve, a name into
  // another the linker's (file.ngo:name).
  const std::vector<std::string> expected = {
      R"(!seealso: "Int 05 01" rb004.ngo:"Int 21 4C" "Int 08 ----")",
      R"(!seealso: "Int 05 02" rb008.ngo:"CMOS 33h" rb007.ngo:"0010-0011  kettle")",
      R"(!seealso: rb003.ngo:"Int 1A 42" rb007.ngo:"0040-004F  weather" rb008.ngo:"MEM 0040h:0017h" rb004.ngo:"Int 21 30")",
      R"(!seealso: "Int 10 01")",
      R"(!seealso: rb004.ngo:"Int 21 30" rb006.ngo:"Int 33 00" rb002.ngo:"Int 08 ----")",
      R"(!seealso: "Int 21 4C")",
      R"(!seealso: "Int 21 00" rb003.ngo:"Int 10 01" rb005.ngo:"Int 2F 4A01" rb002.ngo:"Int 00 ----" )"
      R"(rb007.ngo:"0020  clockwork" rb008.ngo:"MSR 00000010h" rb008.ngo:'OPCODE "XYZ"')",
      R"(!seealso: "Int 2F 4A01")",
      R"(!seealso: "Int 33 00-- [V-]" "Int 33 01")",
      R"(!seealso: "Int 33 01")",
      R"(!seealso: "Int 33 01")",
      R"(!seealso: rb007.ngo:"0040-004F  weather")",
  };
  EXPECT_EQ(expected, see_also_lines(dir));
  // The "SeeAlso:" lines stay in the text as they are.
  EXPECT_NE(std::string::npos, dir.read("rb004.asc").find("\r\nSeeAlso: AH=00h,INT 10/AH=01h,"));
}

struct FollowCase {
  const char* what;
  const char* link;  // from | name | reaches, each short text as far as it tells them apart
};

const FollowCase follow_cases[] = {
    {"same interrupt, same file", "Int 05 01-- [K-] KETTLE - Switch on | Int 05 02 | Int 05 02-- [K-] KETTLE - Switch off"},
    {"another interrupt in another file", "Int 00 ---- [B-] ROM - Start over | Int 21 4C | Int 21 4C-- [U-] HERON DOS - End the program"},
    {"a whole interrupt", "Int 21 4C-- [U-] HERON DOS - End the program | Int 00 ---- | Int 00 ---- [B-] ROM - Start over"},
    {"a whole interrupt without an entry of its own", "Int 00 ---- [B-] ROM - Start over | Int 05 01 | Int 05 01-- [K-] KETTLE - Switch on"},
    {"a table", "Int 00 ---- [B-] ROM - Start over | Int 08 ---- | Int 08 ---- [WW] WEATHER STATION - Read the daily table"},
    {"a table at a function", "Int 1A 42-- [UU] CLOCKWORK - Get alarm | Int 08 ---- | Int 08 ---- [WW] WEATHER STATION - Read the daily table"},
    {"AL of the same AH", "Int 2F 4A00 [KK] TOASTER - Get status | Int 2F 4A01 | Int 2F 4A01 [KK] TOASTER - Set the timer"},
    {"a further register", "Int 21 4C-- [U-] HERON DOS - End the program | Int 2F 4A01 | Int 2F 4A01 [KK] TOASTER - Set the timer"},
    {"a qualifier", "Int 1A 42-- [UU] CLOCKWORK - Get alarm | Int 33 00 | Int 33 00-- [V-] COLUMBIA TRACKBALL - Reset"},
    {"a qualifier in the same interrupt: the name tells two entries apart", "Int 33 00-- [B-] TRACKBALL - Reset | Int 33 00-- [V-] | Int 33 00-- [V-] COLUMBIA TRACKBALL - Reset"},
    {"two titles of one start: the first entry", "Int 33 01-- [B-] TRACKBALL - Show pointer and beep | Int 33 01 | Int 33 01-- [B-] TRACKBALL - Show pointer"},
    {"a port within a range", "Int 08 ---- [WW] WEATHER STATION - Read the daily table  ^b(Cont.) | 0040-004F  weather | 0040-004F  weather station"},
    {"a port of its own", "Int 21 4C-- [U-] HERON DOS - End the program | 0020  clockwork | 0020    clockwork alarm"},
    {"memory", "Int 08 ---- [WW] WEATHER STATION - Read the daily table  ^b(Cont.) | MEM 0040h:0017h | MEM 0040h:0017h - KEYBOARD - SHIFT FLAGS"},
    {"CMOS", "Int 05 01-- [K-] KETTLE - Switch on | CMOS 33h | CMOS 33h - HERON - KETTLE SETTINGS"},
    {"a model-specific register", "Int 21 4C-- [U-] HERON DOS - End the program | MSR 00000010h | MSR 00000010h - HERON - TICK COUNTER"},
    {"from a side list", "MEM 0040h:0017h - KEYBOARD - SHIFT FLAGS | 0040-004F  weather | 0040-004F  weather station"},
    {"an opcode", R"(Int 21 4C-- [U-] HERON DOS - End the program | OPCODE "XYZ" | OPCODE "XYZ" - EXCHANGE YOUR ZEBRA)"},
};

// Each link of the table, followed in the database, reaches the entry it
// names; an entry in portions has its links on its last portion.
TEST(SeeAlsoLinks, EveryLinkOfTheExampleReachesTheEntryItNames) {
  TempDir dir;
  copy_example(dir);
  build(dir);
  if (!python_installed(dir)) GTEST_SKIP() << "python3 is not installed to read the JSON";
  const std::vector<std::string> links = followed_links(dir);
  EXPECT_EQ(28u, links.size());
  for (const FollowCase& c : follow_cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(links.end(), std::find(links.begin(), links.end(), c.link)) << ::testing::PrintToString(links);
  }
}

// Without the setup line every output is as it was: the outputs with it
// differ only by their "!seealso:" lines.
TEST(SeeAlsoLinks, WithoutTheSetupLineOnlyTheLinksAreMissing) {
  TempDir with, without;
  copy_example(with);
  copy_example(without);
  std::string setup = without.read("ilcv.ini");
  setup.erase(setup.find("xr=1\r\n"), 6);
  without.write("ilcv.ini", setup);
  for (const TempDir* dir : {&with, &without}) ASSERT_EQ(0, run_tool(tool_path("ilcv"), {}, dir->path()).exit_code);
  const std::vector<std::string> sources = guide_sources(with.path());
  ASSERT_EQ(sources, guide_sources(without.path()));
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    std::string linked = with.read(source);
    for (std::size_t at = linked.find("!seealso:"); at != std::string::npos; at = linked.find("!seealso:", at))
      linked.erase(at, linked.find("\r\n", at) + 2 - at);
    EXPECT_EQ(without.read(source), linked);
    EXPECT_EQ(std::string::npos, without.read(source).find("!seealso:"));
  }
  EXPECT_EQ(with.read("zovo.lcf"), without.read("zovo.lcf"));
}

// A list of its own for the limits: one range over a continuation file at
// the smallest entry limit, entries naming many others.
std::string entry(const std::string& function, const std::string& title, const std::string& see_also) {
  std::string text = separator("B-21" + function) + "\r\nINT 21 - " + title + "\r\n\tAH = " + function + "h\r\n";
  if (!see_also.empty()) text += "SeeAlso: " + see_also + "\r\n";
  return text;
}

std::string hex2(unsigned value) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

TEST(SeeAlsoLinks, LimitsHoldAcrossContinuationFiles) {
  TempDir dir;
  // A section first, as in the list itself: the index names the ranges' files from rb002.ngo on.
  std::string list = separator("!---NOTES") + "\r\nAbout the list.\r\n";
  // 250 short lines of about 60 bytes pass 7,680 bytes: a continuation file.
  std::string all;
  for (unsigned f = 0; f < 25; ++f) all += (f ? ",AH=" : "AH=") + hex2(f * 10) + "h";
  for (unsigned f = 0; f < 250; ++f) {
    std::string see_also = "AH=" + hex2((f + 200) % 250) + "h,AH=" + hex2((f + 1) % 250) + "h,AH=" + hex2((f + 1) % 250) + "h";
    if (f == 3) see_also = all;  // 25 references: the first 20 win
    list += entry(hex2(f), "FUNCTION NUMBER " + std::to_string(f) + " OF THE LIST - DOES ITS WORK", see_also);
  }
  dir.write("a.lst", list);
  dir.write("ilcv.ini", "gr=21-21\r\nif=a.lst\r\nsz=2000\r\nxr=1\r\n");
  build(dir);
  EXPECT_NE(std::string::npos, dir.read("rb000.asc").find("!short: Int 21 ^b(Cont.)"));
  const std::vector<std::string> written = see_also_lines(dir);
  ASSERT_EQ(250u, written.size());
  std::size_t names = 0;
  for (std::size_t at = written[3].find("\"Int 21 "); at != std::string::npos; at = written[3].find("\"Int 21 ", at + 1))
    ++names;
  EXPECT_EQ(20u, names);
  EXPECT_NE(std::string::npos, written[3].find("rb003.ngo:\"Int 21 BE\""));  // the 20th
  EXPECT_EQ(std::string::npos, written[3].find("\"Int 21 C8\""));            // the 21st
  // A duplicate gives one name; a target in the other file is named there.
  EXPECT_EQ(R"(!seealso: rb003.ngo:"Int 21 C8" "Int 21 01")", written[0]);
  if (!python_installed(dir)) GTEST_SKIP() << "python3 is not installed to read the JSON";
  const std::vector<std::string> links = followed_links(dir);
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    // Each name reaches an entry whose short text begins with it.
    const std::size_t first = link.find(" | "), second = link.find(" | ", first + 3);
    ASSERT_NE(std::string::npos, second);
    EXPECT_TRUE(link.substr(second + 3).starts_with(link.substr(first + 3, second - first - 3)));
  }
  EXPECT_EQ(250u * 2 + 18, links.size());
}

// Where titles share the start that a label gives, the name is as long as
// the search of the program that resolves it needs to land on the entry
// meant: the whole title where it is the start of another one.
TEST(SeeAlsoLinks, TitlesThatShareTheirStartGetNamesThatTellThemApart) {
  TempDir dir;
  std::string list = separator("!---NOTES") + "\r\nTitles alike.\r\n";
  for (const char* title : {"RADIO - TUNE IN", "RADIO - TUNE OUT", "RADIO - TUNE", "RADIO - TUNE IN AGAIN"})
    list += entry("40", title, "");
  list += entry("41", "CALLER", "AH=40h\"TUNE OUT\",AH=40h\"TUNE IN AGAIN\",AH=40h");
  dir.write("a.lst", list);
  dir.write("ilcv.ini", "gr=21-21\r\nif=a.lst\r\nxr=1\r\n");
  build(dir);
  EXPECT_EQ((std::vector<std::string>{
                R"(!seealso: "Int 21 40-- [B-] RADIO - Tune out" "Int 21 40-- [B-] RADIO - Tune in again" )"
                R"("Int 21 40-- [B-] RADIO - Tune in")"}),
            see_also_lines(dir));
  if (!python_installed(dir)) GTEST_SKIP() << "python3 is not installed to read the JSON";
  EXPECT_EQ((std::vector<std::string>{
                "Int 21 41-- [B-] CALLER | Int 21 40-- [B-] RADIO - Tune out | Int 21 40-- [B-] RADIO - Tune out",
                "Int 21 41-- [B-] CALLER | Int 21 40-- [B-] RADIO - Tune in again | Int 21 40-- [B-] RADIO - Tune in again",
                "Int 21 41-- [B-] CALLER | Int 21 40-- [B-] RADIO - Tune in | Int 21 40-- [B-] RADIO - Tune in"}),
            followed_links(dir));
}

// Entries whose end the compiler reads in its own way: the list's own
// mistyped "!SeeAlso:" line as the last line (a keyword line: links behind
// it would be refused), a last line without a line end, and an entry
// written in portions.
TEST(SeeAlsoLinks, EntriesThatEndOddlyStillCompile) {
  TempDir dir;
  std::string list = separator("!---NOTES") + "\r\nOdd ends.\r\n";
  list += entry("01", "TARGET", "");
  list += separator("B-2102") + "\r\nINT 21 - KEYWORD LAST\r\nSeeAlso: AH=01h\r\n!SeeAlso: Nowhere\r\n";
  std::string full = separator("B-2103") + "\r\nINT 21 - FULL\r\n";
  while (full.size() < 9000) full += std::string(70, 'x') + "\r\n";
  list += full + "SeeAlso: AH=01h,AH=02h\r\n";
  list += separator("B-2104") + "\r\nINT 21 - NO LINE END\r\nSeeAlso: AH=01h";
  dir.write("a.lst", list);
  dir.write("ilcv.ini", "gr=21-21\r\nif=a.lst\r\nsz=2000\r\nxr=1\r\n");
  const auto converted = run_tool(tool_path("ilcv"), {}, dir.path());
  ASSERT_EQ(0, converted.exit_code) << converted.output;
  const std::string written = dir.read("rb002.asc");
  EXPECT_NE(std::string::npos, written.find("!SeeAlso: Nowhere\r\n!short:")) << written;
  EXPECT_NE(std::string::npos, written.find("SeeAlso: AH=01h\r\n!seealso: \"Int 21 01\"\r\n")) << written;
  // The entry in portions has its links behind its last portion.
  const std::size_t links = written.find("x\r\nSeeAlso: AH=01h,AH=02h\r\n!seealso: \"Int 21 01\" \"Int 21 02\"\r\n");
  ASSERT_NE(std::string::npos, links) << written;
  EXPECT_LT(written.find("!short: Int 21 03-- [B-] FULL  ^b(Cont.)"), links);
  EXPECT_NE(std::string::npos, written.find("NO LINE END\r\nSeeAlso: AH=01h\r\n!seealso: \"Int 21 01\"\r\n"));
  // Only the list's own "!SeeAlso:" line, which leads nowhere, warns.
  const auto compiled = run_tool(tool_path("dbkc"), {"/S", "rb002.asc"}, dir.path());
  EXPECT_EQ(2, compiled.exit_code) << compiled.output;
  EXPECT_EQ(std::string::npos, compiled.output.find("Error")) << compiled.output;
  EXPECT_NE(std::string::npos, compiled.output.find("Warning: cannot find !seealso: Nowhere")) << compiled.output;
}

struct ReferenceCase {
  const char* text;
  Reference::Form form;
  const char* interrupt;
  const char* ah;
  const char* al;
  const char* extra;
  const char* qualifier;
  const char* side_key;
};

const ReferenceCase reference_cases[] = {
    {"AH=4Ch", Reference::Form::function, "", "4C", "", "", "", ""},
    {"AX=4B00h", Reference::Form::function, "", "4B", "00", "", "", ""},
    {"AL=01h", Reference::Form::function, "", "", "01", "", "", ""},
    {"AX=1684h/BX=0021h", Reference::Form::function, "", "16", "84", "BX0021", "", ""},
    {"INT 21/AH=4Ch", Reference::Form::function, "21", "4C", "", "", "", ""},
    {"INT 10/AX=4F00h/BL=00h", Reference::Form::function, "10", "4F", "00", "BL00", "", ""},
    {"INT 1C", Reference::Form::function, "1C", "", "", "", "", ""},
    {"INT 03\"Columbia\"", Reference::Form::function, "03", "", "", "", "COLUMBIA", ""},
    {"AH=DBh\"Novell\"", Reference::Form::function, "", "DB", "", "", "NOVELL", ""},
    {"#01234", Reference::Form::table, "", "", "", "", "", ""},
    {"#01234 at AX=0910h", Reference::Form::table, "", "", "", "", "", ""},
    {"PORT 0060h", Reference::Form::port, "", "", "", "", "", ""},
    {"MEM 0040h:0017h", Reference::Form::side_list, "", "", "", "", "", "MEM 0040H:0017H"},
    {"CMOS 33h", Reference::Form::side_list, "", "", "", "", "", "CMOS 33H"},
    {"MSR 00000010h", Reference::Form::side_list, "", "", "", "", "", "MSR 00000010H"},
    {"OPCODE \"AAD\"", Reference::Form::side_list, "", "", "", "", "", "OPCODE AAD"},
    {"the manual", Reference::Form::unknown, "", "", "", "", "", ""},
    {"INT", Reference::Form::unknown, "", "", "", "", "", ""},
    {"AH=", Reference::Form::unknown, "", "", "", "", "", ""},
    {"AH=4Ch junk", Reference::Form::unknown, "", "", "", "", "", ""},
};

TEST(SeeAlsoLinks, ReferencesAreReadInEveryFormOfTheList) {
  for (const ReferenceCase& c : reference_cases) {
    SCOPED_TRACE(c.text);
    const Reference reference = parse_reference(c.text);
    EXPECT_EQ(c.form, reference.form);
    if (reference.form != Reference::Form::function) {
      EXPECT_EQ(c.side_key, reference.side_key);
      continue;
    }
    EXPECT_EQ(c.interrupt, reference.interrupt.view());
    EXPECT_EQ(c.ah, reference.ah.view());
    EXPECT_EQ(c.al, reference.al.view());
    EXPECT_EQ(c.extra, reference.extra.view());
    EXPECT_EQ(c.qualifier, reference.qualifier);
  }
  EXPECT_EQ(1234u, parse_reference("#01234 at AX=0910h").table);
  EXPECT_EQ(0x60u, parse_reference("PORT 0060h").port);
  const std::vector<std::string> parts = split_references(" AH=4Ch, INT 2F\"A, B\" ,, #00001");
  EXPECT_EQ((std::vector<std::string>{"AH=4Ch", "INT 2F\"A, B\"", "#00001"}), parts);
}

// The "SeeAlso:" lines of an entry split as one text of them all would, a
// comma behind each: a part whose quotes stay open at its line's end goes
// on in the next line, and the last one open stands to the end.
TEST(SeeAlsoLinks, APartWhoseQuotesStayOpenGoesOnInTheNextLine) {
  ReferenceSplitter splitter;
  std::vector<std::string> parts;
  const auto found = [&](std::string_view part) { parts.emplace_back(part); };
  const std::string text = "SeeAlso: AH=01h,INT 21\"Nov\r\nnot read\r\nSeeAlso: ell\", AH=02h\nSeeAlso: #00001\"x\r";
  const std::size_t first = text.find(':') + 1, second = text.find(':', first) + 1, third = text.rfind(':') + 1;
  EXPECT_EQ(text.find('\r'), splitter.line(text, first, found));
  EXPECT_TRUE(splitter.part_open());
  EXPECT_EQ(text.find('\n', second), splitter.line(text, second, found));
  EXPECT_FALSE(splitter.part_open());
  EXPECT_EQ(text.size() - 1, splitter.line(text, third, found));
  EXPECT_TRUE(splitter.part_open());
  splitter.finish(found);
  EXPECT_FALSE(splitter.part_open());
  EXPECT_EQ((std::vector<std::string>{" AH=01h", "INT 21\"Nov, ell\"", " AH=02h", " #00001\"x,"}), parts);
  // A text without a line end is one line to its end.
  parts.clear();
  EXPECT_EQ(6u, splitter.line("AH=01h", 0, found));
  splitter.finish(found);
  EXPECT_EQ((std::vector<std::string>{"AH=01h"}), parts);
}

}  // namespace
}  // namespace dbk
