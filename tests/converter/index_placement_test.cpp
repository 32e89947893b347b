// With links on, the index run places every short text without writing
// anything, and passes over many entries whole where the writing run goes
// line by line; the names are made from what it placed. Here its placement
// is compared with the files the writing run wrote: for every numbered
// file, the same short texts in the same order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "conversion.h"
#include "see_also_links.h"

namespace dbk {
namespace {

using dbk::testing::Conversion;
using dbk::testing::InputFile;
using dbk::testing::separator;
namespace fs = std::filesystem;

// The numbered file's "!short:" texts in order, as the index forms them.
// Text copied from the input keeps its line ends, CR or LF alone too.
void index_written(SeeAlsoLinks& written, std::uint32_t number, const std::string& text) {
  written.file_opened(number);
  const std::string_view all(text);
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = std::min(all.find_first_of("\r\n", start), all.size());
    const std::string_view line = all.substr(start, end - start);
    if (line.starts_with("!short:")) written.short_line(line.substr(7));
    start = end + (all.substr(end, 2) == "\r\n" ? 2 : 1);
  }
}

void expect_placement_as_written(const std::string& setup, const std::vector<InputFile>& inputs,
                                 std::string_view plain_title) {
  Conversion run;
  SeeAlsoLinks placed('-');
  dbk::testing::convert(run, setup, inputs, placed);
  ASSERT_TRUE(run.succeeded);
  SeeAlsoLinks written('-');
  std::uint32_t last = 0;
  for (const auto& [name, text] : run.outputs()) {
    if (!name.ends_with(".asc") || name == "rb000.asc") continue;  // the interrupt index is no part of it
    const auto number = static_cast<std::uint32_t>(std::stoul(name.substr(2, 3)));
    index_written(written, number, text);
    last = std::max(last, number);
  }
  // The plain texts come last, and nothing names their entries: the index
  // run stops before them.
  std::uint32_t last_placed = 0;
  for (std::uint32_t number = 0; number <= last; ++number)
    if (placed.indexed_count(number) != 0) last_placed = number;
  ASSERT_NE(0u, last_placed);
  for (std::uint32_t number = last_placed + 1; number <= last; ++number)
    for (std::size_t record = 0; record < written.indexed_count(number); ++record)
      EXPECT_TRUE(written.indexed_text(number, record).starts_with(plain_title)) << number;
  for (std::uint32_t number = 0; number <= last_placed; ++number) {
    SCOPED_TRACE("rb" + std::to_string(number));
    ASSERT_EQ(written.indexed_count(number), placed.indexed_count(number));
    for (std::size_t record = 0; record < written.indexed_count(number); ++record)
      EXPECT_EQ(written.indexed_text(number, record), placed.indexed_text(number, record)) << record;
  }
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(IndexPlacement, TheExampleListIsPlacedAsWritten) {
  std::vector<InputFile> inputs;
  for (const auto& entry : fs::directory_iterator(DBK_EXAMPLE_DIR))
    inputs.push_back({entry.path().filename().string(), read_file(entry.path())});
  expect_placement_as_written(read_file(fs::path(DBK_EXAMPLE_DIR) / "ilcv.ini"), inputs, "heron 0");
}

std::string hex2(unsigned value) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

// Every way an entry is cut or moved on: continuation files, entries in
// portions, carets and tabs that widen the written text, side-list entries
// cut for size, untitled ones, a side list past a file's thousand short
// texts, and a plain text.
TEST(IndexPlacement, EntriesCutAndMovedOnArePlacedAsWritten) {
  std::string list = separator("!---Notes") + "\r\nAbout ^ the list.\r\n";
  for (unsigned f = 0; f < 300; ++f) {
    list += separator("B-21" + hex2(f)) + "\r\nINT 21 - FUNCTION ^" + std::to_string(f) + " - DOES ITS WORK\r\n";
    const unsigned lines = f % 37 == 5 ? 400 : 3;  // some past the entry limit
    for (unsigned l = 0; l < lines; ++l)
      list += (l % 3 == 0 ? "\tcaret ^ and tab\t" : "text of the entry (Table 0") + std::to_string(f) + ")\r\n";
    // Within the entry limit as it stands, past it once its carets are doubled.
    if (f % 37 == 9)
      for (unsigned l = 0; l < 190; ++l) list += std::string(20, '^') + " caret line\r\n";
    list += "SeeAlso: AH=" + hex2((f + 1) % 300) + "h\r\n";
  }
  std::string ports = "Text before the first separator.\r\n";
  for (unsigned p = 0; p < 1100; ++p) {
    ports += std::string(45, '-') + "\r\n";
    ports += p % 97 == 3 ? "\r\n" : hex2(p >> 8) + hex2(p) + "\tPort " + std::to_string(p) + "\r\n";
    // Some cut for size: just within the entry limit, and far past it.
    const unsigned lines = p % 101 == 7 ? 510 : p % 101 == 50 ? 1000 : 2;
    for (unsigned l = 0; l < lines; ++l) ports += "\tbit " + std::to_string(l) + "\t^ set\r\n";
  }
  std::string plain;
  for (unsigned l = 0; l < 2000; ++l) plain += "a line of plain text\r\n";
  expect_placement_as_written("gr=00-1F\r\ngr=21-21\r\nif=a.lst\r\ndf=ports.lst\r\nuf=notes.txt\r\nsz=2000\r\nxr=1\r\n",
                              {{"a.lst", list}, {"ports.lst", ports}, {"notes.txt", plain}}, "notes 0");
}

// A text of exactly `length` bytes in lines ended by `line_end`, with a
// table mark for the index to read, and its first `carets` bytes of text
// carets (each written twice).
std::string text_of_length(std::size_t length, const std::string& line_end, std::size_t carets = 0) {
  std::string text = length >= 17 + line_end.size() ? "(Table 01234)" + line_end : "";
  const auto line = [&](std::size_t size) {
    const std::size_t marked = std::min(carets, size);
    carets -= marked;
    return std::string(marked, '^') + std::string(size - marked, 'w');
  };
  while (text.size() + 40 + line_end.size() <= length) text += line(38) + line_end;
  if (text.size() < length) text += line(length - text.size());
  return text;
}

// Where the index run's searches meet the window's edge (every input is
// several windows long), lines end in CR alone or LF alone, lines run past
// the piece a line is first read in, and entries lie at the very limits
// where the index passes them over whole: each way, as written.
TEST(IndexPlacement, WindowEdgesLineEndsAndLimitsArePlacedAsWritten) {
  for (const std::string line_end : {"\r\n", "\r", "\n"}) {
    SCOPED_TRACE(line_end == "\r" ? "CR" : line_end == "\n" ? "LF" : "CR LF");
    std::string list = separator("!---Notes") + line_end + "About the list." + line_end;
    for (unsigned f = 0; f < 300; ++f) {
      list += separator("B-21" + hex2(f >> 8) + hex2(f)) + line_end;
      if (f % 50 == 7)  // past the first piece a line is read in, and past 76 columns
        list += "INT 21 - FUNCTION " + std::to_string(f) + " - " + std::string(700, 'Q') + " - TAIL";
      else if (f % 50 == 8)  // carets where the short text is cut
        list += "INT 21 - " + std::string(58, 'X') + "^^^^ - TAIL ^";
      else if (f == 210)  // past the longest piece
        list += "INT 21 - " + std::string(17000, 'L');
      else
        list += "INT 21 - FUNCTION\t" + std::to_string(f) + " - Does Its Work";
      list += line_end;
      // With the entry limit of 8192 bytes: text lengths one byte apart
      // across where an entry stops being passed over whole, carets two
      // apart across where the written entry is cut, and entries within
      // the limit or cut in portions.
      if (f < 60)
        list += text_of_length(4008 + f, line_end);
      else if (f < 160)
        list += text_of_length(5000, line_end, 3050 + 2 * (f - 60));
      else
        list += text_of_length(f % 9 == 4 ? 9000 + f : 300 + 7 * (f % 40), line_end);
      list += line_end;
      list += "SeeAlso: AX=21" + hex2((f + 1) % 256) + "h" + line_end;
    }
    std::string ports;
    for (unsigned p = 0; p < 300; ++p) {
      ports += std::string(45, '-') + line_end;
      ports += hex2(p >> 8) + hex2(p) + (p % 3 == 0 ? "\tPort ^ " : "\t\tport ") + std::to_string(p) + "\t^^" + line_end;
      // Sizes across where an entry stops being passed over whole and
      // where it is cut for size, TABs that widen, and an entry cut twice.
      const std::size_t size = p % 100 < 30 ? 7800 + 16 * (p % 100) : p == 250 ? 20000 : 20;
      const std::size_t start = ports.size();
      for (unsigned l = 0; ports.size() - start < size; ++l)
        ports += (l % 4 == 0 ? "\t\t\tbit\t" : "bit ") + std::to_string(1000 + l % 9000) + line_end;
    }
    expect_placement_as_written(
        "gr=00-1F\r\ngr=21-21\r\nif=a.lst\r\ndf=ports.lst\r\nuf=notes.txt\r\nsz=2000\r\nxr=1\r\n",
        {{"a.lst", list}, {"ports.lst", ports}, {"notes.txt", "a line of plain text" + line_end}}, "notes 0");
  }
}

}  // namespace
}  // namespace dbk
