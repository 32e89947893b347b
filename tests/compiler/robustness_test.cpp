// Sources of random pieces, malformed on purpose: the compiler must end
// every run with a proper exit code, and a complete object file must parse.
#include <gtest/gtest.h>

#include <random>

#include "compiler.h"
#include "compiler_test_support.h"
#include "fake_platform.h"

namespace dbk::testing {
namespace {

// The order matters: random_lines draws only from index 15, the single blank, onward, and
// random_source breaks the line before every index divisible by 7. The zero byte is built by count
// because a plain literal would convert to an empty string.
const std::vector<std::string> pieces = {
    "!short:", "!SEEALSO:", "!seealso: ", "!file:", "!file: x.ngo", "!", "'", "''", "\"", "x.ngo:",
    "x.ngo:\"", "A.NGO:'b c'", "^b", "^U", "\t", " ", "  ", "   ", "\r", "\n", "\r\n", "\r\n\r\n",
    "\x1A", std::string(1, '\0'), "\xFF", "\xFF\x03", "word", "Intro", "intro", "a", "b",
};

std::string random_source(std::mt19937& random, std::size_t pieces_count) {
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> spaces(0, 700);
  std::string source;
  for (std::size_t i = 0; i < pieces_count; ++i) {
    const std::size_t which = pick(random);
    // Now and then a long run of blanks or a line start keyword.
    if (which == 0 && spaces(random) < 50) source += std::string(static_cast<std::size_t>(spaces(random)), ' ');
    // Index 0 is among these, so "!short:" always begins a line, while the other keywords do so
    // only by chance. Blanks added just above end the previous line.
    if (which % 7 == 0) source += "\r\n";
    source += pieces[which];
  }
  return source;
}

// Lines of text and keywords in a mostly sound order.
std::string random_lines(std::mt19937& random, std::size_t lines_count) {
  const std::vector<std::string> starts = {"!short: ", "!short:", "", "", "' ", "''", "text ", "more ",
                                           "\t", "x", "y", "!seealso: "};
  std::uniform_int_distribution<std::size_t> pick_start(0, starts.size() - 1);
  std::uniform_int_distribution<std::size_t> pick_piece(15, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 12);
  std::string source = "!short: first\r\n";
  bool after_text = false;
  for (std::size_t i = 0; i < lines_count; ++i) {
    std::string start = starts[pick_start(random)];
    // Mostly keep the order rules, so that many sources reach pass 3.
    if (start == "!seealso: " && !after_text && length(random) != 0) start = "text ";
    // Empty starts and doubled apostrophes count as text; keywords and comments do not. A see-also
    // start that follows no text survives only when length draws 0, once in 13.
    after_text = !start.starts_with("!") && !start.starts_with("' ");
    source += start;
    for (int n = length(random); n > 0; --n) {
      const std::string& piece = pieces[pick_piece(random)];
      // Of the pieces drawn here only the line ends, 18 to 21, are skipped, which keeps each pass
      // to one line.
      if (piece.find_first_of("\r\n\"'!") == std::string::npos) source += piece;
    }
    source += "\r\n";
  }
  return source;
}

void expect_sound_object(const std::string& stored) {
  // A stored 1Ah is a plain 00 after the exclusive-or.
  if (stored.size() < 6 || static_cast<Byte>(stored[2]) != 0x1A) return;  // left incomplete
  const std::string object = unscrambled(stored);
  EXPECT_EQ(hex_dump(from_hex("4E 47 00 01 0A 00")), hex_dump(object.substr(0, 6)));
  // Without blocks this stays 6, so stray bytes behind the header or the last block fail the final
  // comparison.
  std::size_t end = 6;
  for (const Block& block : blocks_of(object)) {
    if (block.header.kind == block_long_entry) {
      EXPECT_LE(26u + block.header.body_size, 17000u);
    }
    end = block.position + 26 + block.header.body_size;
  }
  EXPECT_EQ(object.size(), end);
}

TEST(Robustness, RandomSourcesEndProperly) {
  // All runs share this generator, so a run's source depends on every draw before it and cannot be
  // rebuilt from its number alone.
  std::mt19937 random(20240601);
  for (int run = 0; run < 600; ++run) {
    // Runs 49, 99 up to 599 are odd, so the large count reaches random_lines as 10000 lines;
    // random_source gets at most 1 + 598 * 3 = 1795 pieces.
    const std::size_t count = run % 50 == 49 ? 40000 : 1 + static_cast<std::size_t>(run) * 3;
    const std::string source = run % 2 == 0 ? random_source(random, count) : random_lines(random, count / 4);
    SCOPED_TRACE(run);
    FakePlatform platform;
    platform.add_file("a.txt", source);
    CompilerProgram program;
    const std::vector<std::string> arguments{"a.txt"};
    const int exit_code = program_entry(platform, program, arguments);
    EXPECT_TRUE(exit_code == 0 || exit_code == 2 || exit_code == 3) << exit_code;
    expect_sound_object(platform.text_of("a.ngo"));
    if (HasFailure()) {
      ADD_FAILURE() << hex_dump(source.substr(0, 512));
      return;
    }
  }
}

}  // namespace
}  // namespace dbk::testing
