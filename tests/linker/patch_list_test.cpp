// Pass 3's gathered patches, written to a database on the fake platform:
// the bytes must come out as if each patch had been written by itself, in
// the order asked for, and with no more calls than the pieces need.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "linker.h"
#include "patch_list.h"
#include "tool_runner.h"

namespace dbk::testing {
namespace {

using Operation = FakePlatform::Operation;

struct Wanted {
  std::uint32_t position;
  std::uint32_t value;
};

// The database as the patches written one by one leave it; bytes on disk
// are scrambled.
std::string one_by_one(std::string bytes, const std::vector<Wanted>& patches) {
  for (const Wanted& patch : patches) {
    if (patch.position == 0xFFFFFFFFu) continue;
    for (std::size_t i = 0; i < 4; ++i)
      bytes[patch.position + i] = static_cast<char>(((patch.value >> (8 * i)) & 0xFF) ^ 0x1A);
  }
  return bytes;
}

TEST(PatchList, WritesAsOneByOneWithFewerCalls) {
  const struct Case {
    const char* what;
    std::vector<Wanted> patches;
    int seeks, reads, writes;  // at most
  } cases[] = {
      {"nothing", {}, 0, 0, 0},
      {"one", {{100, 0x11223344}}, 1, 0, 1},
      {"none where there is no position", {{0xFFFFFFFFu, 1}, {8, 2}}, 1, 0, 1},
      {"a see-also list, asked for out of order", {{208, 3}, {200, 1}, {204, 2}, {212, 4}}, 1, 0, 1},
      {"the later of two at one place", {{40, 1}, {40, 2}}, 1, 0, 1},
      {"overlapping, the later over the earlier", {{42, 0xAAAAAAAA}, {40, 0xBBBBBBBB}}, 1, 0, 1},
      {"two apart: two writes, nothing read", {{10, 1}, {30, 2}}, 2, 0, 2},
      {"short records' targets: read back once", {{2, 1}, {8, 2}, {14, 3}, {20, 4}, {26, 5}}, 2, 1, 1},
      {"gaps up to the end of the file", {{11800, 1}, {11890, 2}, {11996, 3}}, 2, 1, 1},
      {"too far apart to share a piece", {{0, 1}, {5000, 2}, {10000, 3}}, 3, 0, 3},
  };
  std::string original(12000, '\0');
  for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>(i * 7 + 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    RunContext run(platform, linker_work_area_size);
    const LinkerSettings settings;
    LinkerContext ctx(run, settings);
    ctx.output_handle = platform.create_file("guide.ng");
    ASSERT_TRUE(ctx.output_handle);
    ASSERT_TRUE(platform.write_file(*ctx.output_handle,
                                    ConstBytes(reinterpret_cast<const Byte*>(original.data()), original.size())));
    // One call more than the pieces need fails.
    platform.fail_nth(Operation::seek, c.seeks + 1, "guide.ng");
    platform.fail_nth(Operation::read, c.reads + 1, "guide.ng");
    platform.fail_nth(Operation::write, c.writes + 1, "guide.ng");

    PatchList patches;
    for (const Wanted& patch : c.patches) patches.add(patch.position, patch.value);
    ASSERT_EQ(Status::ok, patches.write(ctx)) << platform.console;
    EXPECT_EQ(hex_dump(one_by_one(original, c.patches)), hex_dump(platform.text_of("guide.ng")));
    EXPECT_EQ("", platform.console);
  }
}

}  // namespace
}  // namespace dbk::testing
