// The converter's output as the other two tools take it: the example list
// and a generated list of the real one's size are converted by ilcv, every
// guide source is compiled by dbkc without an error, "zovo.lcf" is linked
// by dbkl, and the database is walked record by record.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "db_walker.h"
#include "list_text.h"
#include "tool_runner.h"

namespace dbk {
namespace {

using dbk::testing::guide_sources;
using dbk::testing::run_tool;
using dbk::testing::TempDir;
using dbk::testing::tool_path;
namespace fs = std::filesystem;

// Compiles every guide source and links the link file; the database's
// summary when all of it went without a single error or warning.
void compile_and_link(const TempDir& dir, testing::DatabaseSummary& summary) {
  const std::vector<std::string> sources = guide_sources(dir.path());
  ASSERT_FALSE(sources.empty());
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    const auto compiled = run_tool(tool_path("dbkc"), {"/S", source}, dir.path());
    EXPECT_EQ(0, compiled.exit_code) << compiled.output;
    EXPECT_EQ(std::string::npos, compiled.output.find("Error")) << compiled.output;
    EXPECT_EQ(std::string::npos, compiled.output.find("Warning")) << compiled.output;
  }
  const auto linked = run_tool(tool_path("dbkl"), {"zovo.lcf"}, dir.path());
  ASSERT_EQ(0, linked.exit_code) << linked.output;
  const std::optional<std::string> fault = testing::walk_database_file(dir.read("zovo.ng"), &summary);
  ASSERT_FALSE(fault.has_value()) << *fault;
  EXPECT_TRUE(summary.complete);
  EXPECT_EQ("List of interrupts", summary.title);
}

void copy_example(const TempDir& dir, bool lf_only) {
  const fs::path example = DBK_EXAMPLE_DIR;
  for (const auto& entry : fs::directory_iterator(example)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (lf_only) std::erase(text, '\r');
    dir.write(entry.path().filename().string(), text);
  }
}

TEST(EndToEnd, TheExampleListCompilesAndLinks) {
  for (bool lf_only : {false, true}) {
    SCOPED_TRACE(lf_only ? "LF line ends" : "CR LF line ends");
    TempDir dir;
    copy_example(dir, lf_only);
    const auto converted = run_tool(tool_path("ilcv"), {}, dir.path());
    ASSERT_EQ(0, converted.exit_code) << converted.output;
    EXPECT_TRUE(converted.output.ends_with(
        "heron1.lst\r\nheron2.lst\r\nports.lst\r\nmemory.lst\r\nheron.txt\r\n  Ok.\r\n"));
    testing::DatabaseSummary summary;
    compile_and_link(dir, summary);
    EXPECT_EQ(2u, summary.menus);
    EXPECT_EQ(5u, summary.menu_items);
    EXPECT_EQ(10u, summary.short_lists);
  }
}

TEST(EndToEnd, EmptySideListsAndPlainTextsStillLink) {
  TempDir dir;
  copy_example(dir, false);
  dir.write("empty.lst", "");
  dir.write("lone.lst", std::string(10, '-') + "\r\n");
  dir.write("empty.txt", "");
  // Each list's lines stay together: a list takes its names in the order stored.
  std::string setup = dir.read("ilcv.ini");
  setup.replace(setup.find("df=ports.lst"), 12, "df=ports.lst\r\ndf=empty.lst\r\ndf=lone.lst");
  setup.replace(setup.find("uf=heron.txt"), 12, "uf=heron.txt\r\nuf=empty.txt");
  dir.write("ilcv.ini", setup);
  const auto converted = run_tool(tool_path("ilcv"), {}, dir.path());
  ASSERT_EQ(0, converted.exit_code) << converted.output;
  testing::DatabaseSummary summary;
  compile_and_link(dir, summary);
  EXPECT_EQ(8u, summary.menu_items);
}

// A list in the real one's shape and size: CR LF text with TABs, carets,
// apostrophes and bytes from 80h up, thousands of entries over all the
// ranges, some larger than 17,000 bytes and two larger than the window,
// and side lists whose short lists pass what one guide source may hold.
struct GeneratedList {
  std::string setup;
  std::vector<std::pair<std::string, std::string>> files;
  std::size_t bytes = 0;
};

// A separator line with its line end.
std::string separator_line(const std::string& text) { return dbk::testing::separator(text) + "\r\n"; }

std::string hex2(unsigned value) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

std::string entry_text(unsigned serial, std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i)
    text += "\tline " + std::to_string(i) + " of entry " + std::to_string(serial) + ": AL = " + hex2(i) +
            "h ^ 1, 'q' \xB0\xF8 " + std::string(20 + (serial + i) % 40, '.') + "\r\n";
  return text;
}

// With `links`, most entries hold "SeeAlso:" lines (functions near by in
// the same and in other interrupts, tables, ports, and names that lead
// nowhere) and the setup turns the links on.
GeneratedList generated_list(bool links = false) {
  GeneratedList list;
  if (links) list.setup += "xr=1\r\n";
  for (unsigned low = 0; low < 256; low += 16) list.setup += "gr=" + hex2(low) + "-" + hex2(low + 15) + "\r\n";
  unsigned serial = 0;
  for (unsigned part = 0; part < 16; ++part) {
    std::string text = "Part " + std::to_string(part) + " of the generated list.\r\n";
    if (part == 0)
      for (const char* title : {"FIRST", "SECOND", "THIRD"}) text += separator_line(std::string("!---") + title) + "About it.\r\n";
    for (unsigned number = part * 16; number < part * 16 + 16; ++number) {
      for (unsigned function = 0; function < 34; ++function, ++serial) {
        std::size_t lines = 3 + serial % 25;
        if (serial % 400 == 7) lines = 300;                  // about 25 KB
        if (serial == 2000) lines = 900;                     // about 70 KB
        if (serial == 6000) lines = 1600;                    // about 120 KB
        text += separator_line(std::string(1, "BDUPK"[serial % 5]) + "-" + hex2(number) + hex2(function) + "--");
        text += "INT " + hex2(number) + (serial % 3 ? " - " : " U - ") + "SUBSYSTEM " + std::to_string(serial % 97) +
                " - DO THING " + std::to_string(function) + "\r\n";
        if (links && serial % 4 == 1) text += "\t(Table " + std::to_string(10000 + serial) + ")\r\n";
        text += entry_text(serial, lines);
        if (links && serial % 7 != 0)
          text += "SeeAlso: AH=" + hex2((function + 1) % 34) + "h,INT " + hex2((number + 17) % 256) + "/AH=" +
                  hex2(function) + "h,#" + std::to_string(10000 + serial / 4 * 4 + 1) + ",PORT " + hex2(serial % 5) +
                  hex2(serial % 200) + "h,AX=" + hex2(function) + "77h,INT F7/AH=99h\r\n";
      }
    }
    list.setup += "if=part" + std::to_string(part) + ".lst\r\n";
    list.files.push_back({"part" + std::to_string(part) + ".lst", text});
  }
  std::string side, many;
  for (unsigned i = 0; i < 1500; ++i) {
    side += std::string(45, '-') + "\r\n" + hex2(i >> 8) + hex2(i) + "\tport " + std::to_string(i) + "\r\n" +
            entry_text(i, 2 + i % 5);
    many += std::string(45, '-') + "\r\n\r\nuntitled " + std::to_string(i) + "\r\n";
  }
  list.files.push_back({"ports.lst", side});
  list.files.push_back({"short.lst", many});
  list.files.push_back({"notes.txt", entry_text(1, 5000)});
  list.setup += "df=ports.lst\r\ndf=short.lst\r\nuf=notes.txt\r\n";
  for (const auto& file : list.files) list.bytes += file.second.size();
  return list;
}

// Tabs widen and carets double on their way into the database: with the
// largest entry limit, text of them still makes entries the compiler takes.
TEST(EndToEnd, WideTextAtTheLargestEntryLimitStillCompiles) {
  TempDir dir;
  std::string list = separator_line("D-2101") + "INT 21 - DOS - FUNCTION 01h - READ\r\n";
  for (int i = 0; i < 3000; ++i) list += "a\tb\tc\td\te\tf\tg\th\r\n";
  std::string side = std::string(45, '-') + "\r\nCarets\r\n";
  for (int i = 0; i < 3000; ++i) side += std::string(20, '^') + "\t^\r\n";
  dir.write("a.lst", list);
  dir.write("side.lst", side);
  dir.write("ilcv.ini", "gr=00-FF\r\nif=a.lst\r\ndf=side.lst\r\nsz=4268\r\n");
  const auto converted = run_tool(tool_path("ilcv"), {}, dir.path());
  ASSERT_EQ(0, converted.exit_code) << converted.output;
  testing::DatabaseSummary summary;
  compile_and_link(dir, summary);
}

// With the links on, the same list still compiles without an error and
// links without a warning: entries in portions and past the window, side
// lists over several sources, and more names than the linker has room for.
TEST(EndToEnd, AListOfTheRealSizeWithItsLinksCompilesAndLinks) {
  const GeneratedList list = generated_list(true);
  TempDir dir;
  dir.write("ilcv.ini", list.setup);
  for (const auto& [name, text] : list.files) dir.write(name, text);
  const auto converted = run_tool(tool_path("ilcv"), {}, dir.path());
  ASSERT_EQ(0, converted.exit_code) << converted.output;
  testing::DatabaseSummary summary;
  compile_and_link(dir, summary);
  std::size_t lines = 0;
  for (const std::string& source : guide_sources(dir.path())) {
    const std::string text = dir.read(source);
    for (std::size_t at = text.find("\r\n!seealso: "); at != std::string::npos; at = text.find("\r\n!seealso: ", at + 1))
      ++lines;
  }
  EXPECT_GT(lines, 5000u);
}

TEST(EndToEnd, AListOfTheRealSizeConvertsQuicklyAndCompilesAndLinks) {
  const GeneratedList list = generated_list();
  ASSERT_GT(list.bytes, 8u * 1000 * 1000);
  TempDir dir;
  dir.write("ilcv.ini", list.setup);
  for (const auto& [name, text] : list.files) dir.write(name, text);

  const auto start = std::chrono::steady_clock::now();
  const auto converted = run_tool(tool_path("ilcv"), {}, dir.path());
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(0, converted.exit_code) << converted.output;
  EXPECT_TRUE(converted.output.ends_with("notes.txt\r\n  Ok.\r\n"));
  std::printf("converted %zu bytes in %lld ms\n", list.bytes,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));

  // A fraction of a second in a plain build; the bound only catches work
  // that grows faster than the input.
  EXPECT_LT(elapsed, std::chrono::seconds(20));

  testing::DatabaseSummary summary;
  compile_and_link(dir, summary);
  EXPECT_GE(summary.short_entries, 256u * 34 + 3 + 1500 + 1500);
  // Both side lists have more short lines than one guide source may hold:
  // each goes on in further numbered files under its own title.
  const std::string link_file = dir.read("zovo.lcf");
  std::size_t ports = 0, shorts = 0;
  for (std::size_t at = link_file.find("  ports.lst\t"); at != std::string::npos; at = link_file.find("  ports.lst\t", at + 1)) ++ports;
  for (std::size_t at = link_file.find("  short.lst\t"); at != std::string::npos; at = link_file.find("  short.lst\t", at + 1)) ++shorts;
  EXPECT_GE(ports, 2u);
  EXPECT_GE(shorts, 2u);
  EXPECT_EQ(summary.menu_items, 2 + ports + shorts + 1);
}

}  // namespace
}  // namespace dbk
