// Line scans of the input stream: the first CR or LF ends a line, however
// far into the line it lies and whichever kind of line end the text uses.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "ilcv_program.h"
#include "input_stream.h"
#include "run_context.h"

namespace dbk {
namespace {

struct ScanCase {
  std::size_t length;        // bytes before the line end
  std::string line_end;      // as written after them
  std::size_t end_length;    // as the scan must see it
};

TEST(ScanLine, TheFirstCrOrLfEndsTheLineAtAnyDistance) {
  std::vector<ScanCase> cases;
  // Lengths on both sides of where a search might look in steps.
  for (std::size_t length : {0u, 1u, 63u, 64u, 255u, 256u, 257u, 511u, 512u, 513u, 4000u, 16383u}) {
    cases.push_back({length, "\r\n", 2});
    cases.push_back({length, "\n", 1});
    cases.push_back({length, "\r", 1});
    cases.push_back({length, "\n\r", 1});
    cases.push_back({length, "\r\r\n", 1});
  }
  // What comes after the line: lines of the other kinds of line end.
  const std::string rest = "next\nline\r\nx\r" + std::string(600, 'r') + "\n";
  for (const ScanCase& c : cases) {
    for (std::size_t offset : {0u, 5u}) {
      SCOPED_TRACE(std::to_string(c.length) + " bytes, end of " + std::to_string(c.line_end.size()) + ", offset " +
                   std::to_string(offset));
      const std::string text = std::string(offset, 'o') + std::string(c.length, 'a') + c.line_end + rest;
      testing::FakePlatform platform;
      platform.add_file("a", text);
      RunContext run(platform, converter_work_area_size);
      InputStream input(run);
      input.start(*platform.open_read("a"));
      LineScan line;
      ASSERT_TRUE(succeeded(scan_line(input, offset, 16384, line)));
      EXPECT_TRUE(line.complete);
      EXPECT_EQ(c.length, line.content);
      EXPECT_EQ(c.end_length, line.end_length);
      // A limit that ends before the line end: the line goes on.
      if (c.length > 0) {
        ASSERT_TRUE(succeeded(scan_line(input, offset, c.length, line)));
        EXPECT_FALSE(line.complete);
        EXPECT_EQ(c.length, line.content);
        EXPECT_EQ(0u, line.end_length);
      }
    }
  }
}

}  // namespace
}  // namespace dbk
