/*
 * Checks the way bytes reach an output file: scrambling, seeking, and staging in a buffer that is
 * flushed when full. The fake platform makes chosen operations fail or fall short, so the tests
 * can fix the status, the message and the error count of each failure.
 */
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "output_writers.h"
#include "scramble.h"

namespace dbk {
namespace {

using testing::FakePlatform;

TEST(WriteScrambled, ScramblesInPlaceAndSkipsEmptyWrites) {
  FakePlatform platform;
  RunContext run(platform, 16);
  const Handle out = *platform.create_file("out");
  std::vector<Byte> bytes{0x00, 0x1A, 0x4E};
  ASSERT_EQ(Status::ok, write_scrambled(run, out, Bytes(bytes).first(0)));
  ASSERT_EQ(Status::ok, write_scrambled(run, out, bytes));
  // The caller's buffer is changed as well as the file, so it no longer holds plain bytes after
  // the call. Each byte is XORed with 0x1A: 0x4E becomes 0x54.
  EXPECT_EQ((std::vector<Byte>{0x1A, 0x00, 0x54}), bytes);
  EXPECT_EQ((std::vector<Byte>{0x1A, 0x00, 0x54}), platform.files["out"]);
}

// Every byte of every length is scrambled, and scrambling twice gives the
// bytes back.
TEST(Scramble, EveryByteOfAnyLength) {
  // The sizes include zero and both neighbours of 32, where code working in blocks would go wrong
  // at its tail.
  for (std::size_t size : {0u, 1u, 15u, 31u, 32u, 33u, 100u, 1000u}) {
    SCOPED_TRACE(size);
    std::vector<Byte> bytes(size), expected(size);
    for (std::size_t i = 0; i < size; ++i) {
      bytes[i] = static_cast<Byte>(i * 7);
      expected[i] = static_cast<Byte>(bytes[i] ^ 0x1A);
    }
    const std::vector<Byte> original = bytes;
    scramble(bytes);
    EXPECT_EQ(expected, bytes);
    scramble(bytes);
    EXPECT_EQ(original, bytes);
  }
}

TEST(WriteScrambled, ShortOrFailedWriteIsDiskFullAndNotCounted) {
  for (bool short_write : {true, false}) {
    FakePlatform platform;
    RunContext run(platform, 16);
    if (short_write)
      platform.short_write_nth(1, 1);
    else
      platform.fail_nth(FakePlatform::Operation::write, 1);
    std::vector<Byte> bytes{1, 2, 3};
    EXPECT_EQ(Status::failed, write_scrambled(run, *platform.create_file("out"), bytes));
    EXPECT_EQ("Error on output: disk full?\r\n", platform.console);
    // The message is printed, but the run's error total stays 0; a failed seek, in contrast,
    // raises the counter it is handed.
    EXPECT_EQ(0, run.total_errors);
  }
}

TEST(SeekOutput, FailureCountsOneError) {
  FakePlatform platform;
  RunContext run(platform, 16);
  platform.fail_nth(FakePlatform::Operation::seek, 1);
  std::uint16_t errors = 0;
  EXPECT_EQ(Status::failed, seek_output(run, *platform.create_file("out"), 2, errors));
  EXPECT_EQ(1, errors);
  EXPECT_EQ("Error: Seek failed.\r\n", platform.console);
}

TEST(StagedOutput, FlushesWhenFullAndGivesUpOnFailure) {
  FakePlatform platform;
  RunContext run(platform, 4);
  StagedOutput output{*platform.create_file("out"), 0};
  // Flushing with nothing staged succeeds.
  EXPECT_EQ(Status::ok, flush_output(run, output));
  const std::string text = "abcdefghij";
  ASSERT_EQ(Status::ok,
            stage_bytes(run, output, ConstBytes(reinterpret_cast<const Byte*>(text.data()), 10)));
  // Ten bytes through a context made with 4 put eight in the file; "ij" waits for the flush.
  EXPECT_EQ("abcdefgh", platform.text_of("out"));
  ASSERT_EQ(Status::ok, flush_output(run, output));
  EXPECT_EQ(text, platform.text_of("out"));

  platform.fail_nth(FakePlatform::Operation::write, 1);
  ASSERT_EQ(Status::ok, stage_bytes(run, output, ConstBytes(reinterpret_cast<const Byte*>("xy"), 2)));
  EXPECT_EQ(Status::failed, flush_output(run, output));
  // The fill returns to 0 even though the write failed, so "xy" is dropped and a later flush does
  // not try it again.
  EXPECT_EQ(0u, output.output_fill);
}

}  // namespace
}  // namespace dbk
