// The output must not depend on where the window's refills fall: the same
// input gives the same bytes as a window that holds the whole file. Each
// input is shifted by preambles of many lengths and read through windows
// of several sizes (the converter's own and smaller ones that refill more
// often), so that the window's end meets lines, separators, titles and
// portion cuts at every byte.
#include <gtest/gtest.h>

#include "conversion.h"
#include "hex.h"

namespace dbk {
namespace {

using testing::Conversion;
using testing::lines;
using testing::separator;

// Interrupt entries of every shape: small ones, one of 120 KB, one over the
// limit made of long lines, one with a line longer than the window.
std::string interrupt_list() {
  std::string list = lines({separator("!---FIRST"), "a section"});
  for (int i = 0; i < 400; ++i)
    list += lines({separator("D-21" + std::to_string(10 + i % 80)), "INT 21 - DOS - CALL " + std::to_string(i),
                   "AH = " + std::to_string(i), "\tdetail ^ 'x'"});
  list += lines({separator("D-2F00"), "INT 2F - A VERY LARGE ENTRY"});
  for (int i = 0; i < 1800; ++i) list += "line " + std::to_string(i) + std::string(60, '.') + "\r\n";
  list += lines({separator("D-2F01"), "INT 2F - LONG LINES"});
  for (int i = 0; i < 12; ++i) list += std::string(3000 + 7 * i, 'q') + "\r\n";
  list += lines({separator("D-2F02"), "INT 2F - ONE LINE LONGER THAN THE WINDOW", std::string(70000, 'w')});
  list += lines({separator("!---LAST"), "the end"});
  return list;
}

std::string data_list() {
  std::string list;
  for (int i = 0; i < 600; ++i) {
    list += std::string(45, '-') + "\r\n";
    list += (i % 3 == 0 ? std::string("") : "title " + std::to_string(i) + "\twith tab") + "\r\n";
    list += "text ^ of " + std::to_string(i) + "\r\n'quoted\r\n";
  }
  list += "a line longer than the window: " + std::string(70000, 'd') + "\r\nlast\r\n";
  return list;
}

std::map<std::string, std::string> convert_with(const std::string& setup, const std::vector<testing::InputFile>& inputs,
                                                std::size_t window) {
  for (const testing::InputFile& input : inputs) EXPECT_LT(input.text.size(), testing::whole_file_window);
  Conversion run;
  testing::convert(run, setup, inputs, window);
  EXPECT_TRUE(run.succeeded);
  return run.outputs();
}

void expect_same_as_whole_window(const std::string& setup, const std::vector<testing::InputFile>& inputs) {
  const std::map<std::string, std::string> whole = convert_with(setup, inputs, testing::whole_file_window);
  // Each window must hold an entry limit of text and a separator's start.
  for (std::size_t window : {std::size_t{12100}, std::size_t{20011}, converter_work_area_size}) {
    SCOPED_TRACE(window);
    const std::map<std::string, std::string> windowed = convert_with(setup, inputs, window);
    ASSERT_EQ(whole.size(), windowed.size());
    for (const auto& [name, text] : whole) {
      SCOPED_TRACE(name);
      const std::string& other = windowed.at(name);
      ASSERT_EQ(text.size(), other.size());
      if (text != other)
        FAIL() << "first difference at " << std::mismatch(text.begin(), text.end(), other.begin()).first - text.begin();
    }
  }
}

// Preamble lengths: every offset over two stretches, and a few far apart,
// one of them longer than the window.
std::vector<std::size_t> shifts() {
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < 40; ++k) out.push_back(k);
  for (std::size_t k = 1000; k < 1020; ++k) out.push_back(k);
  for (std::size_t k : {4093u, 17001u, 30011u, 64511u, 64512u, 64513u, 100003u}) out.push_back(k);
  return out;
}

std::string preamble(std::size_t length) {
  std::string text;
  while (text.size() + 13 <= length) text += "preamble ..\r\n";
  text.append(length - text.size(), 'p');
  return text;
}

TEST(Streaming, InterruptFilesGiveTheSameBytesWhereverRefillsFall) {
  const std::string list = interrupt_list();
  for (std::size_t shift : shifts()) {
    SCOPED_TRACE(shift);
    // The preamble's last line ends with the list's first separator line.
    expect_same_as_whole_window("gr=00-FF\r\nif=a\r\n", {{"a", preamble(shift) + "\r\n" + list}});
    if (HasFatalFailure()) return;
  }
}

TEST(Streaming, DataAndPlainFilesGiveTheSameBytesWhereverRefillsFall) {
  const std::string list = data_list();
  for (std::size_t shift : shifts()) {
    SCOPED_TRACE(shift);
    const std::string text = preamble(shift) + "\r\n" + list;
    expect_same_as_whole_window("sz=2000\r\ndf=d\r\nuf=p\r\n", {{"d", text}, {"p", text}});
    if (HasFatalFailure()) return;
  }
}

TEST(Streaming, LfLineEndsToo) {
  std::string list;
  for (char c : interrupt_list() + data_list())
    if (c != '\r') list += c;
  for (std::size_t shift : {0u, 1u, 2u, 3u, 31u, 64511u}) {
    SCOPED_TRACE(shift);
    const std::string text = preamble(shift) + "\n" + list;
    expect_same_as_whole_window("gr=00-FF\nif=a\ndf=d\n", {{"a", text}, {"d", text}});
    if (HasFatalFailure()) return;
  }
}

TEST(Streaming, AnEntryLargerThanTheWindowIsWrittenInPortionsOfTheLimit) {
  const std::string list = interrupt_list();
  Conversion run;
  testing::convert(run, "gr=00-FF\r\nif=a\r\n", {{"a", list}});
  ASSERT_TRUE(run.succeeded);
  // The numbered files one after another.
  std::string out;
  for (const auto& [name, text] : run.outputs())
    if (name != "rb000.asc" && name != "zovo.lcf") out += text;
  const std::size_t large = out.find("^bINT 2F - A VERY LARGE ENTRY\r\n");
  ASSERT_NE(std::string::npos, large);
  // 1,800 lines of 70 to 73 bytes: eleven portions of at most 12,000 bytes.
  const std::size_t next = out.find("!short: Int 2F 01--");
  std::size_t portions = 1;
  for (std::size_t at = out.find("^bContinues", large); at < next; at = out.find("^bContinues", at + 1)) ++portions;
  EXPECT_EQ(11u, portions);
  EXPECT_NE(std::string::npos, out.find("line 1799" + std::string(60, '.') + "\r\n!short: Int 2F 01--"));
  EXPECT_NE(std::string::npos, out.find(std::string(12000, 'w') + "\r\n^bContinues"));
}

}  // namespace
}  // namespace dbk
