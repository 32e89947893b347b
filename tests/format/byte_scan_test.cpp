// The byte searches against their one-byte-at-a-time references, on one
// table of buffers: every piece that matters to some search (a CR, an LF, a
// CR LF, a tab, a zero byte, runs of spaces, a '!') at every position of
// buffers of many lengths, once or several times, and buffers with none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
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

// Every form of the line sweep this build has: the one in use, the
// portable one, and the SSE2 one where it is built.
using SweepFunction = LineSweep (*)(ConstBytes, std::size_t, Bytes);
const std::pair<std::string_view, SweepFunction> line_sweeps[] = {
    {"sweep_line", sweep_line},
    {"sweep_line_portable", sweep_line_portable},
#if defined(DBK_SWEEP_LINE_SSE2)
    {"sweep_line_sse2", sweep_line_sse2},
#endif
};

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
  for (const std::size_t from : {std::size_t{0}, std::size_t{1}, at, at + 1, size, size + 1})
    for (const auto& [name, sweep] : line_sweeps) {
      const LineSweep expected = reference::sweep_line(bytes, from);
      std::vector<Byte> out(size + sweep_spare, Byte{'#'});
      const LineSweep got = sweep(bytes, from, out);
      EXPECT_EQ(expected.line_end, got.line_end) << name << " from " << from;
      EXPECT_EQ(expected.needs_encoding, got.needs_encoding) << name << " from " << from;
      // The bytes before the CR are copied to the front of the room.
      if (from < expected.line_end) {
        EXPECT_TRUE(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                               bytes.begin() + static_cast<std::ptrdiff_t>(expected.line_end), out.begin()))
            << name << " from " << from;
      }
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
  for (const auto& c : cases)
    for (const auto& [name, sweep] : line_sweeps) {
      SCOPED_TRACE(::testing::Message() << name << " on " << ::testing::PrintToString(c.text));
      std::vector<Byte> out(c.text.size() + sweep_spare);
      const LineSweep got = sweep(bytes_of(c.text), c.from, out);
      EXPECT_EQ(c.line_end, got.line_end);
      EXPECT_EQ(c.needs_encoding, got.needs_encoding);
    }
}

// Runs of spaces and tabs at every place around the steps of sixteen and
// sixty-four bytes, where a run may begin in one step and end in the next.
TEST(ByteScan, LineSweepSeesRunsAcrossSteps) {
  for (const std::size_t length : {17, 18, 31, 33, 63, 64, 65, 66, 79, 80, 81, 130, 200})
    for (const std::string_view piece : {std::string_view("   "), std::string_view("  "), std::string_view("\t"),
                                         std::string_view("\0", 1)})
      for (std::size_t at = 0; at + piece.size() <= length; ++at)
        for (const std::size_t cr : {at + piece.size(), at + piece.size() + 1, at + 2, std::size_t{length}}) {
          std::string text(length, 'x');
          text.replace(at, piece.size(), piece);
          if (cr < length) text[cr] = '\r';
          text += "   \r\n";
          const ConstBytes bytes = bytes_of(text);
          const LineSweep expected = reference::sweep_line(bytes, 0);
          for (const auto& [name, sweep] : line_sweeps) {
            SCOPED_TRACE(::testing::Message() << name << ", length " << length << ", piece of " << piece.size()
                                              << " at " << at << ", CR at " << cr);
            std::vector<Byte> out(text.size() + sweep_spare);
            const LineSweep got = sweep(bytes, 0, out);
            EXPECT_EQ(expected.line_end, got.line_end);
            EXPECT_EQ(expected.needs_encoding, got.needs_encoding);
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(expected.line_end),
                                   out.begin()));
          }
        }
}

// A room too small for the line takes what fits and no byte more; the CR
// and the verdict are found all the same.
TEST(ByteScan, LineSweepCopiesNoFurtherThanTheRoom) {
  const std::string text = std::string(150, 'a') + "\t" + std::string(40, 'b') + "\r\n";
  const ConstBytes bytes = bytes_of(text);
  for (const std::size_t room : {0, 1, 15, 16, 17, 63, 64, 65, 100, 191, 192, 300})
    for (const auto& [name, sweep] : line_sweeps) {
      SCOPED_TRACE(::testing::Message() << name << ", room " << room);
      std::vector<Byte> storage(room + 32, Byte{'#'});
      const LineSweep got = sweep(bytes, 0, Bytes(storage).first(room));
      EXPECT_EQ(191u, got.line_end);
      EXPECT_TRUE(got.needs_encoding);
      const std::size_t copied = std::min<std::size_t>(room, 191);
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(copied), storage.begin()));
      EXPECT_TRUE(std::all_of(storage.begin() + static_cast<std::ptrdiff_t>(room), storage.end(),
                              [](Byte c) { return c == '#'; }));
    }
}

}  // namespace
}  // namespace dbk
