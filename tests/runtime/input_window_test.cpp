#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "fake_platform.h"
#include "input_window.h"

namespace dbk {
namespace {

using testing::FakePlatform;

// A window of a small size W over one file of the fake platform.
struct WindowFixture {
  WindowFixture(std::string_view content, std::size_t size, WindowMode mode = WindowMode::text)
      : run(platform, size) {
    platform.add_file("in", content);
    window.mode = mode;
    window.reset(*platform.open_read("in"));
  }
  std::string valid() const {
    return std::string(run.window_area.begin(),
                       run.window_area.begin() + static_cast<std::ptrdiff_t>(window.window_end));
  }
  FakePlatform platform;
  RunContext run;
  InputWindow window;
};

TEST(FillInputWindow, EmptyFileIsExhaustedAtOnce) {
  WindowFixture f("", 8);
  ASSERT_EQ(Status::ok, fill_input_window(f.run, f.window));
  EXPECT_EQ(0u, f.window.window_end);
  EXPECT_EQ(0u, f.window.last_line_end);
  EXPECT_TRUE(f.window.input_exhausted);
}

TEST(FillInputWindow, FileOfExactlyWindowSizeNeedsNoSecondRead) {
  WindowFixture f("abcdefgh", 8);
  ASSERT_EQ(Status::ok, fill_input_window(f.run, f.window));
  EXPECT_EQ(8u, f.window.window_end);
  EXPECT_TRUE(f.window.input_exhausted);
}

TEST(FillInputWindow, CarriesTheTailAndFindsTheEnd) {
  WindowFixture f("abcdefghi", 8);
  ASSERT_EQ(Status::ok, fill_input_window(f.run, f.window));
  EXPECT_FALSE(f.window.input_exhausted);
  f.window.window_tail = 3;
  ASSERT_EQ(Status::ok, fill_input_window(f.run, f.window));
  EXPECT_TRUE(f.window.input_exhausted);
  EXPECT_EQ(4u, f.window.window_end);
  EXPECT_EQ("fghi", f.valid());
}

TEST(FillInputWindow, KeepsThePositionOfTheLastCr) {
  WindowFixture f("abc\r\nde", 16);
  ASSERT_EQ(Status::ok, fill_input_window(f.run, f.window));
  EXPECT_EQ(3u, f.window.last_line_end);
  WindowFixture g("abcde", 16);
  ASSERT_EQ(Status::ok, fill_input_window(g.run, g.window));
  EXPECT_EQ(0u, g.window.last_line_end);
}

// The last CR is looked for from the end in steps of sixteen bytes: every
// position of it, none at all, and text and object windows alike.
TEST(FillInputWindow, FindsTheLastCrAnywhere) {
  for (const WindowMode mode : {WindowMode::text, WindowMode::unscrambled, WindowMode::raw}) {
    for (std::size_t size = 1; size < 70; ++size) {
      for (std::size_t cr = 0; cr <= size; ++cr) {
        std::string content(size, 'x');
        if (cr < size) content[cr] = mode == WindowMode::unscrambled ? '\r' ^ 0x1A : '\r';
        if (cr > 0 && cr < size) content[0] = mode == WindowMode::unscrambled ? '\r' ^ 0x1A : '\r';
        WindowFixture f(content, 128, mode);
        ASSERT_EQ(Status::ok, fill_input_window(f.run, f.window));
        EXPECT_EQ(cr < size ? cr : 0u, f.window.last_line_end) << "size " << size << ", CR at " << cr;
      }
    }
  }
}

TEST(FillInputWindow, LoneLineFeedsEndLinesAndCtrlZIsNotText) {
  WindowFixture f("a\nb\r\nc\rd\x1a", 32);
  ASSERT_EQ(Status::ok, fill_input_window(f.run, f.window));
  EXPECT_EQ("a\rb\r\nc\rd", f.valid());
}

// Every LF that has no CR in front of it in the file becomes CR, wherever
// it falls among the blocks the fill works in and between fills.
TEST(FillInputWindow, LoneLineFeedsAnywhereInALongText) {
  std::string text;
  for (int i = 0; text.size() < 3000; ++i) text += std::string(static_cast<std::size_t>(i % 7), 'x') + (i % 3 ? "\n" : "\r\n") + (i % 5 ? "" : "\n\n");
  std::string expected = text;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) expected[i] = '\r';
  for (std::size_t size : {300u, 257u, 4096u}) {
    SCOPED_TRACE(size);
    WindowFixture f(text, size);
    std::string seen;
    for (;;) {
      ASSERT_EQ(Status::ok, fill_input_window(f.run, f.window));
      seen += f.valid();
      if (f.window.input_exhausted) break;
      f.window.window_tail = 0;
    }
    EXPECT_EQ(expected, seen);
  }
}

// One lone LF among CR LFs must be found wherever it falls, and a CR LF
// text must stay untouched.
TEST(NormaliseLineEnds, FindsASingleLoneLineFeedAtAnyPosition) {
  std::string crlf;
  for (std::size_t length = 0; crlf.size() < 400; ++length) crlf += std::string(length % 23, 'x') + "\r\n";
  for (std::size_t size : {crlf.size(), std::size_t{130}, std::size_t{64}, std::size_t{65}}) {
    const std::string base = crlf.substr(0, size);
    std::string unchanged = base;
    Byte before = 0;
    EXPECT_FALSE(normalise_line_ends(Bytes(reinterpret_cast<Byte*>(unchanged.data()), unchanged.size()), before));
    EXPECT_EQ(base, unchanged);
    for (std::size_t at = 1; at < base.size(); ++at) {
      if (base[at] != '\n') continue;
      SCOPED_TRACE(::testing::Message() << "size " << size << ", LF at " << at);
      std::string text = base;
      text[at - 1] = 'y';
      std::string expected = text;
      expected[at] = '\r';
      before = 0;
      EXPECT_TRUE(normalise_line_ends(Bytes(reinterpret_cast<Byte*>(text.data()), text.size()), before));
      EXPECT_EQ(expected, text);
    }
  }
}

TEST(NormaliseLineEnds, TheByteBeforeDecidesAboutAFirstLineFeed) {
  for (const auto& [before, lone] : {std::pair<Byte, bool>{'\r', false}, {'x', true}}) {
    std::string text = "\nab\r\n";
    Byte byte_before = before;
    EXPECT_EQ(lone, normalise_line_ends(Bytes(reinterpret_cast<Byte*>(text.data()), text.size()), byte_before));
    EXPECT_EQ(lone ? "\rab\r\n" : "\nab\r\n", text);
    EXPECT_EQ('\n', byte_before);
  }
}

TEST(FillInputWindow, CrLfSplitByARefillStaysOneLineEnd) {
  WindowFixture f("abc\r\nd", 4);
  ASSERT_EQ(Status::ok, fill_input_window(f.run, f.window));
  f.window.window_tail = 0;
  ASSERT_EQ(Status::ok, fill_input_window(f.run, f.window));
  EXPECT_EQ("\nd", f.valid());
}

TEST(FillInputWindow, UnscramblesOnlyTheBytesJustRead) {
  const std::string scrambled = {'\x5b', '\x58', '\x59', '\x5e', '\x5f'};  // "ABCDE" ^ 1Ah
  WindowFixture f(scrambled, 4, WindowMode::unscrambled);
  ASSERT_EQ(Status::ok, fill_input_window(f.run, f.window));
  EXPECT_EQ("ABCD", f.valid());
  f.window.window_tail = 1;
  ASSERT_EQ(Status::ok, fill_input_window(f.run, f.window));
  EXPECT_EQ("DE", f.valid());
}

// With the size the file had when it was opened, the window reads what it
// reads without it, but asks the file no more than it must: no read of one
// byte more while that size is not reached, no read after a short one at
// it. A call that must not come is made to fail, so that it would show.
TEST(FillInputWindow, TheSizeWhenOpenedSparesCallsAndTheBytesStayTheSame) {
  using Operation = FakePlatform::Operation;
  const struct {
    std::string_view name;
    std::size_t file_size;   // bytes in the file when it is read
    std::size_t size_given;  // the size it had when it was opened
    std::size_t window;
    std::optional<std::pair<Operation, int>> must_not_come;
    std::size_t fills;  // until the input is exhausted
  } cases[] = {
      {"larger than the window: no probe before the size", 20, 20, 8, std::pair{Operation::tell, 1}, 3},
      {"shorter than the window: no read after the short one", 5, 5, 8, std::pair{Operation::read, 2}, 1},
      {"two windows and a short read: three reads in all", 13, 13, 8, std::pair{Operation::read, 3}, 2},
      {"exactly the window: the end is still looked for", 8, 8, 8, std::nullopt, 1},
      {"grown since it was opened: read to its real end", 20, 12, 8, std::nullopt, 3},
      {"shrunk to a short read: read until a read gives nothing", 10, 30, 8, std::nullopt, 2},
      {"shrunk to whole windows: the next fill finds nothing", 16, 30, 8, std::nullopt, 3},
      {"empty", 0, 0, 8, std::pair{Operation::read, 2}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string content;
    for (std::size_t i = 0; i < c.file_size; ++i) content += static_cast<char>('a' + i % 26);
    WindowFixture f(content, c.window);
    f.window.reset(f.window.input_handle, c.size_given);
    if (c.must_not_come) f.platform.fail_nth(c.must_not_come->first, c.must_not_come->second);
    std::string seen;
    std::size_t fills = 0;
    do {
      f.window.window_tail = 0;
      ASSERT_EQ(Status::ok, fill_input_window(f.run, f.window));
      seen += f.valid();
      ++fills;
    } while (!f.window.input_exhausted && fills < 10);
    EXPECT_EQ(content, seen);
    EXPECT_EQ(c.fills, fills);
    EXPECT_EQ("", f.platform.console);
  }
}

// The read, the look past a full window and the move back to where the
// input goes on can each fail.
TEST(FillInputWindow, ReadTellOrSeekFailureIsErrorOnInput) {
  for (auto operation : {FakePlatform::Operation::read, FakePlatform::Operation::tell, FakePlatform::Operation::seek}) {
    WindowFixture f("abcdefghij", 4);
    f.platform.fail_nth(operation, 1);
    EXPECT_EQ(Status::failed, fill_input_window(f.run, f.window));
    EXPECT_EQ("Error on input.\r\n", f.platform.console);
  }
}

}  // namespace
}  // namespace dbk
