// The byte searches against their one-byte-at-a-time references, on one
// table of buffers: every piece that matters to some search (a CR, an LF, a
// CR LF, a tab, a zero byte, runs of spaces, a '!') at every position of
// buffers of many lengths, once or several times, and buffers with none.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "byte_scan.h"
#include "byte_scan_reference.h"

namespace dbk {
namespace {

ConstBytes bytes_of(const std::string& text) {
  return {reinterpret_cast<const Byte*>(text.data()), text.size()};
}

struct Piece {
  std::string_view name;
  std::string_view bytes;
};

constexpr Piece pieces[] = {
    {"CR", "\r"},           {"LF", "\n"},         {"CR LF", "\r\n"}, {"tab", "\t"},
    {"zero", {"\0", 1}},    {"three spaces", "   "}, {"two spaces", "  "}, {"bang", "!"},
};

constexpr std::size_t lengths[] = {0, 1, 2, 3, 4, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200};

// Every function on one buffer, with `wanted` as the byte looked for and
// `at` as a position that matters (where a piece was put).
void expect_same_as_reference(const std::string& text, Byte wanted, std::size_t at) {
  const ConstBytes bytes = bytes_of(text);
  const std::size_t size = text.size();
  for (const Byte byte : {wanted, Byte{'#'}}) {
    EXPECT_EQ(reference::count_byte(bytes, byte), count_byte(bytes, byte)) << "count " << int{byte};
    EXPECT_EQ(reference::find_last_byte(bytes, byte), find_last_byte(bytes, byte)) << "last " << int{byte};
    for (const std::size_t from : {std::size_t{0}, at, at + 1, size, size + 2})
      for (const std::size_t end : {std::size_t{0}, at, at + 1, size, size + 3})
        EXPECT_EQ(reference::find_byte(bytes, from, end, byte), find_byte(bytes, from, end, byte))
            << "find " << int{byte} << " from " << from << " to " << end;
  }
  for (const Byte before : {Byte{'\r'}, Byte{'\n'}, Byte{'x'}})
    EXPECT_EQ(reference::has_lone_line_feed(bytes, before), has_lone_line_feed(bytes, before))
        << "lone LF, byte before " << int{before};
  for (const std::size_t from : {std::size_t{0}, std::size_t{1}, at, at + 1, size, size + 1}) {
    const LineSweep expected = reference::sweep_line(bytes, from), got = sweep_line(bytes, from);
    EXPECT_EQ(expected.line_end, got.line_end) << "sweep from " << from;
    EXPECT_EQ(expected.needs_encoding, got.needs_encoding) << "sweep from " << from;
  }
}

TEST(ByteScan, EveryFunctionAgreesWithItsReference) {
  for (const std::size_t length : lengths) {
    for (const char filler : {'x', ' '}) {
      const std::string plain(length, filler);
      {
        SCOPED_TRACE(::testing::Message() << "length " << length << " of '" << filler << "' alone");
        for (const Byte wanted : {Byte{'\r'}, Byte{'\n'}, static_cast<Byte>(filler)})
          expect_same_as_reference(plain, wanted, length / 2);
      }
      for (const Piece& piece : pieces) {
        if (piece.bytes.size() > length) continue;
        const auto wanted = static_cast<Byte>(piece.bytes[0]);
        for (std::size_t at = 0; at + piece.bytes.size() <= length; ++at) {
          SCOPED_TRACE(::testing::Message() << "length " << length << " of '" << filler << "', " << piece.name
                                            << " at " << at);
          std::string once = plain;
          once.replace(at, piece.bytes.size(), piece.bytes);
          expect_same_as_reference(once, wanted, at);
          // Several: the piece at both ends as well.
          std::string several = once;
          several.replace(0, piece.bytes.size(), piece.bytes);
          several.replace(length - piece.bytes.size(), piece.bytes.size(), piece.bytes);
          expect_same_as_reference(several, wanted, at);
        }
      }
    }
  }
}

// A line sweep is about its own line only: what lies behind the CR does
// not count, and a run of spaces must be whole before it.
TEST(ByteScan, LineSweepStopsAtTheCarriageReturn) {
  const struct {
    std::string text;
    std::size_t from, line_end;
    bool needs_encoding;
  } cases[] = {
      {"plain  text\r\t  \0", 0, 11, false},
      {"two  \r ", 0, 5, false},
      {"ab   \r", 0, 5, true},
      {"a\tb\rc", 0, 3, true},
      {"a\tb\rc", 2, 3, false},
      {std::string("z\0y", 3), 0, 3, true},
      {"no line end", 0, 11, false},
      {"  \r   ", 3, 6, true},
      {"", 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const LineSweep sweep = sweep_line(bytes_of(c.text), c.from);
    EXPECT_EQ(c.line_end, sweep.line_end);
    EXPECT_EQ(c.needs_encoding, sweep.needs_encoding);
  }
}

// A run of spaces, a tab or a zero at every place around the blocks the
// sweep looks at the bytes of a line in (16 and 32 places, two blocks and
// more, the last two places of a line), with the CR right behind the piece,
// on it, or far off.
TEST(ByteScan, LineSweepSeesEveryPieceAroundItsBlocks) {
  constexpr std::size_t block_lengths[] = {16, 17, 18, 19, 33, 34, 35, 65, 66, 67, 68, 98, 99, 130, 131, 200};
  constexpr std::string_view line_pieces[] = {"   ", "  ", "\t", {"\0", 1}};
  for (const std::size_t length : block_lengths)
    for (const std::string_view piece : line_pieces)
      for (std::size_t at = 0; at + piece.size() <= length; ++at)
        for (const std::size_t cr : {at + piece.size(), at + piece.size() + 1, at + 2, length}) {
          SCOPED_TRACE(::testing::Message() << "length " << length << ", piece of " << piece.size() << " at " << at
                                            << ", CR at " << cr);
          std::string text(length, 'x');
          text.replace(at, piece.size(), piece);
          if (cr < length) text[cr] = '\r';
          text += "\r \t   ";  // what lies behind the CR does not count
          const LineSweep expected = reference::sweep_line(bytes_of(text), 0), got = sweep_line(bytes_of(text), 0);
          EXPECT_EQ(expected.line_end, got.line_end);
          EXPECT_EQ(expected.needs_encoding, got.needs_encoding);
        }
}

}  // namespace
}  // namespace dbk
