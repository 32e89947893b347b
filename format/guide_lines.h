// The line routines of guide sources, which the linker uses for link files
// as well: the keywords of both, keyword lines, comment lines and text
// lines, tab expansion, the encoding of space runs and the scanning of
// see-also names.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "text.h"

namespace dbk {

struct Keyword {
  std::string_view text;  // lower case, colon included
  std::uint8_t kind;
};

// Kind 1 stands for a text line in the order check.
constexpr std::uint8_t kind_short = 0;
constexpr std::uint8_t kind_text = 1;
constexpr std::uint8_t kind_see_also = 2;
constexpr std::uint8_t kind_file = 3;
constexpr std::uint8_t kind_none = 0xFF;

inline constexpr Keyword guide_keywords[] = {
    {"short:", kind_short}, {"seealso:", kind_see_also}, {"file:", kind_file}};

// The link file's keyword lines.
constexpr std::uint8_t kind_menu = 2;
constexpr std::uint8_t kind_credits = 3;
constexpr std::uint8_t kind_name = 4;

inline constexpr Keyword link_keywords[] = {
    {"menu:", kind_menu}, {"credits:", kind_credits}, {"name:", kind_name}};

// The valid bytes of the input window and what the last fill found.
struct LineData {
  ConstBytes bytes;               // positions 0 to window_end - 1
  std::size_t last_line_end = 0;  // position of the last CR, 0 when none
  bool input_exhausted = true;
};

struct KeywordMatch {
  std::uint8_t kind;
  std::size_t after_colon;
};

// Recognises a keyword behind the '!' at `bang`, which is in the data.
std::optional<KeywordMatch> match_keyword_name(ConstBytes data, std::size_t bang,
                                               std::span<const Keyword> keywords);

// Recognises a keyword at the '!' at `bang`; never reads past the data.
// Most lines do not begin with '!', which is told here without a call.
inline std::optional<KeywordMatch> match_keyword(ConstBytes data, std::size_t bang,
                                                 std::span<const Keyword> keywords) {
  if (bang >= data.size() || data[bang] != '!') return std::nullopt;
  return match_keyword_name(data, bang, keywords);
}

struct ScanResult {
  bool keyword_found = false;
  std::size_t line_ends_passed = 0;
  std::optional<std::size_t> first_text_line;  // start of the first text line passed
  std::uint8_t kind = kind_none;                // at a keyword line
  std::size_t keyword_position = 0;             // the '!' of the keyword line
  std::size_t after_colon = 0;                  // just behind the keyword's colon
  // At a keyword line: bytes from the '!' on; without keyword: bytes from the
  // start of the line where the scan stopped to the end of the data.
  std::size_t bytes_left = 0;
  std::size_t stop_position = 0;  // start of the line where the scan stopped
};

// The end of the lines that are whole in the data: behind the last CR, or
// the end of the data once the input has nothing more to give.
inline std::size_t complete_lines_end(const LineData& data) {
  if (data.input_exhausted) return data.bytes.size();
  const bool has_cr = data.last_line_end < data.bytes.size() &&
                      data.bytes[data.last_line_end] == carriage_return;
  return has_cr ? data.last_line_end + 1 : 0;
}

// Whether the line at `position` has its CR inside the data, or the input
// has nothing more to give, so that the line can be read whole.
inline bool line_is_complete(const LineData& data, std::size_t position) {
  return data.input_exhausted || position < complete_lines_end(data);
}

// Where a scan may end: at the next keyword line, or already at the first
// text line when that is all the caller wants.
enum class ScanEnd : std::uint8_t { keyword, first_text_line };

ScanResult scan_to_keyword(const LineData& data, std::size_t position,
                           std::span<const Keyword> keywords, ScanEnd end = ScanEnd::keyword);

// The CR that ends the line at `position`, or the end of the data.
std::size_t line_end_of(ConstBytes data, std::size_t position);
// The first blank at or after `position`, or `end`.
std::size_t next_blank(ConstBytes data, std::size_t position, std::size_t end);
// The first byte at or after `position` that is not a blank, or `end`.
std::size_t skip_line_blanks(ConstBytes data, std::size_t position, std::size_t end);

// Past the next CR and one LF behind it; nothing when no CR is left.
std::optional<std::size_t> skip_line(ConstBytes data, std::size_t position);
// Past the CR at `cr` and one LF behind it; `cr` itself at the end of the data.
inline std::size_t past_line_end(ConstBytes data, std::size_t cr) {
  if (cr >= data.size()) return cr;
  return cr + 1 < data.size() && data[cr + 1] == line_feed ? cr + 2 : cr + 1;
}
// Past every empty line that follows directly: a CR, and one LF behind it.
// A lone CR counts too, so that sources with any line ends read alike.
std::size_t skip_empty_lines(ConstBytes data, std::size_t position);

struct CopiedLine {
  std::size_t length = 0;         // characters written, without the zero
  std::size_t next_position = 0;  // past the CR and one LF behind it
  std::size_t line_end = 0;       // the CR, or the end of the data
};

// Copies the line at `position` (to its CR or the end of the data) with
// tabs expanded to stops every 8 columns. `destination` is replaced.
CopiedLine copy_line_expand_tabs(ConstBytes data, std::size_t position, std::string& destination);

// Appends the text encoded (runs of 3 or more spaces as FFh and a count of
// at most 254) and a zero byte; returns the encoded length without the zero.
std::size_t compress_spaces(std::string_view text, std::vector<Byte>& destination);

// Bytes appended behind one another in a buffer that keeps its room from
// one use to the next: room is cleared only when the buffer grows, so
// appending costs no clearing.
class ByteBuffer {
 public:
  std::size_t size() const { return used_; }
  ConstBytes bytes() const { return ConstBytes(storage_).first(used_); }
  void clear() { used_ = 0; }
  // At least `count` writable bytes behind the used ones.
  Bytes room(std::size_t count) {
    if (storage_.size() - used_ < count) storage_.resize(std::max(2 * storage_.size(), used_ + count));
    return Bytes(storage_).subspan(used_);
  }
  // Takes the first `count` bytes of the room as used.
  void commit(std::size_t count) { used_ += std::min(count, storage_.size() - used_); }
  void append(ConstBytes more) {
    std::copy(more.begin(), more.end(), room(more.size()).begin());
    used_ += more.size();
  }
  void append(std::size_t count, Byte value) {
    std::fill_n(room(count).begin(), count, value);
    used_ += count;
  }

 private:
  std::vector<Byte> storage_;
  std::size_t used_ = 0;
};

// The two above in one walk over the line, as a text line of an entry is
// stored: the line at `position` with its tabs expanded and its spaces
// encoded, up to a zero byte, is appended with a zero byte. The length
// is the encoded one without the zero.
CopiedLine encode_text_line(ConstBytes data, std::size_t position, ByteBuffer& destination);

struct EncodedLines {
  std::size_t next_position = 0;  // the start of the line not taken
  std::size_t line_count = 0;
  std::size_t stored = 0;  // bytes appended, the zeros included
};

// Stores the text lines from `position` on one after another, each as
// encode_text_line does, and stops at the first line the caller must look
// at itself: one that begins with '!' or a quote, or is not whole in the
// data. It stops as well once `stored_before` and the bytes it stored
// together exceed `limit`.
EncodedLines encode_text_lines(const LineData& data, std::size_t position, ByteBuffer& destination,
                               std::size_t stored_before, std::size_t limit);

struct ScannedName {
  std::size_t start = 0;   // after an opening quote for a quoted internal name
  std::size_t length = 0;
  bool external = false;
  std::size_t end = 0;     // just behind the name, its closing quote included
};

// Reads one see-also name at `position` (not a blank), up to `line_end`.
std::optional<ScannedName> scan_name(ConstBytes data, std::size_t position, std::size_t line_end);

}  // namespace dbk
