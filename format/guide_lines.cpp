// The line routines of guide sources and link files. Every routine works on
// the valid bytes of the input window only and never reads past them.
#include "guide_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "byte_vector.h"
#include "text.h"

namespace dbk {
namespace {

constexpr Byte quote_double = '"';
constexpr Byte quote_single = '\'';
constexpr Byte run_marker = 0xFF;
// A count byte of FFh is misread by several readers, so runs are cut at 254.
constexpr std::size_t longest_run = 254;
constexpr std::string_view external_marker = ".ngo:";

bool is_quote(Byte c) { return c == quote_double || c == quote_single; }
bool is_blank_byte(Byte c) { return is_blank(c) == CharClass::blank; }

// The first `wanted` in [from, end), or `end`. Most searches end within a
// few bytes (the CR of a keyword line, the quote that closes a name),
// where a call would cost more than the look: the first thirty-two bytes
// are looked at here, and memchr scans on from there.
std::size_t find_byte(ConstBytes data, std::size_t from, std::size_t end, Byte wanted) {
  end = std::min(end, data.size());
  if (from >= end) return end;
  const ByteVector wanted_lanes = ByteVector{} + wanted;
  for (int step = 0; step < 2 && end - from >= byte_vector_size; ++step, from += byte_vector_size) {
    const ByteVector lanes = reinterpret_cast<ByteVector>(load_vector(data.data() + from) == wanted_lanes);
    const std::uint32_t found = lane_mask(lanes);
    if (found != 0) return from + static_cast<std::size_t>(std::countr_zero(found));
  }
  if (from >= end) return end;
  const void* found = std::memchr(data.data() + from, wanted, end - from);
  return found == nullptr ? end : static_cast<std::size_t>(static_cast<const Byte*>(found) - data.data());
}

bool matches_lowered(ConstBytes data, std::size_t at, std::string_view text) {
  if (at > data.size() || data.size() - at < text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (to_lower(data[at + i]) != static_cast<Byte>(text[i])) return false;
  return true;
}

// The position of ".ngo:" in an external name, when the word holds one.
std::optional<std::size_t> find_external_marker(ConstBytes data, std::size_t position,
                                                std::size_t line_end) {
  if (line_end - position < 7) return std::nullopt;
  for (std::size_t at = position + 1; at + external_marker.size() <= line_end; ++at) {
    if (is_blank_byte(data[at])) return std::nullopt;
    if (matches_lowered(data, at, external_marker)) return at;
  }
  return std::nullopt;
}

// The start of the first run of three spaces at or after `from`, or the
// end. Any three neighbouring places hold one of the probed every third
// place, so most bytes are never looked at.
std::size_t find_space_run(std::string_view text, std::size_t from) {
  if (text.size() < 3) return text.size();
  const std::size_t last_start = text.size() - 3;
  std::size_t at = from;
  while (at <= last_start) {
    if (text[at + 2] != ' ') {
      at += 3;
      continue;
    }
    // The spaces around the probe, not before `at`.
    std::size_t start = at + 2;
    while (start > at && text[start - 1] == ' ') --start;
    std::size_t end = at + 3;
    while (end < text.size() && text[end] == ' ') ++end;
    if (end - start >= 3) return start;
    at = end;
  }
  return text.size();
}

// Writes a run of `count` spaces as compress_spaces stores it.
Byte* put_spaces(Byte* out, std::size_t count) {
  while (count >= 3) {
    const std::size_t part = std::min(count, longest_run);
    *out++ = run_marker;
    *out++ = static_cast<Byte>(part);
    count -= part;
  }
  while (count-- > 0) *out++ = ' ';
  return out;
}

// Writes text as encode_text_line stores it: tabs expanded against the
// column, blanks gathered into runs.
struct LineEncoder {
  Byte* out;
  std::size_t column = 0;
  std::size_t spaces = 0;

  void blank(Byte c) {
    const std::size_t width = c == tab ? 8 - column % 8 : 1;
    spaces += width;
    column += width;
  }
  void flush_spaces() {
    out = put_spaces(out, spaces);
    spaces = 0;
  }
  void put(Byte c) {
    if (is_blank_byte(c)) return blank(c);
    if (spaces != 0) flush_spaces();
    *out++ = c;
    ++column;
  }
};

using Vector = ByteVector;
constexpr std::size_t vector_size = byte_vector_size;

// A text line read in one sweep: where its CR is (or the end of the data),
// and whether the bytes before it hold a tab, a zero byte or three spaces
// in a row, which a plain copy cannot take. The sweep copies the bytes it
// reads to `out`, sixteen at a time, so the copy of a plain line is done
// with it; `out` has room for the rest of the data and sixteen more.
struct LineSweep {
  std::size_t cr;
  bool needs_encoding;
};

LineSweep sweep_scalar(ConstBytes data, std::size_t at, bool seen, Byte* out) {
  for (; at < data.size() && data[at] != carriage_return; ++at) {
    const Byte c = data[at];
    *out++ = c;
    if (c == tab || c == 0) seen = true;
    if (c == ' ' && at + 2 < data.size() && data[at + 1] == ' ' && data[at + 2] == ' ') seen = true;
  }
  return {at, seen};
}

// Sixteen bytes at `at` copied to `out`, and the lanes among them that hold
// a CR, or a byte that a plain copy cannot take. Three loads: a run of
// three spaces that starts in a lane is seen there, also when it reaches
// into the next sixteen bytes, which must be there to read.
struct LaneMasks {
  std::uint32_t cr, special;
};
LaneMasks sweep_vector(const Byte* at, Byte* out) {
  const Vector crs = Vector{} + carriage_return, tabs = Vector{} + tab, spaces = Vector{} + Byte{' '};
  const Vector v0 = load_vector(at), v1 = load_vector(at + 1), v2 = load_vector(at + 2);
  std::memcpy(out, &v0, sizeof v0);
  return {lane_mask(reinterpret_cast<Vector>(v0 == crs)),
          lane_mask(reinterpret_cast<Vector>((v0 == tabs) | (v0 == Vector{}) |
                                             ((v0 == spaces) & (v1 == spaces) & (v2 == spaces))))};
}

// Sixty-four bytes at `at` copied to `out`, with their lanes as above.
struct BlockMasks {
  std::uint64_t cr, special;
};
constexpr std::size_t block_size = 4 * vector_size;

BlockMasks sweep_block(const Byte* at, Byte* out) {
  BlockMasks masks{0, 0};
  for (std::size_t part = 0; part < 4; ++part) {
    const LaneMasks lanes = sweep_vector(at + part * vector_size, out + part * vector_size);
    masks.cr |= std::uint64_t{lanes.cr} << (part * vector_size);
    masks.special |= std::uint64_t{lanes.special} << (part * vector_size);
  }
  return masks;
}

#if defined(__x86_64__)
// The same in two steps of thirty-two bytes, for machines with AVX2. No
// wide vector leaves this function, so none crosses a call.
[[gnu::target("avx2")]] BlockMasks sweep_block_wide(const Byte* at, Byte* out) {
  using Wide = WideByteVector;
  const Wide crs = Wide{} + carriage_return, tabs = Wide{} + tab, spaces = Wide{} + Byte{' '};
  BlockMasks masks{0, 0};
  for (std::size_t part = 0; part < 2; ++part) {
    const Byte* const from = at + sizeof(Wide) * part;
    const Wide v0 = load_wide_vector(from), v1 = load_wide_vector(from + 1), v2 = load_wide_vector(from + 2);
    std::memcpy(out + sizeof(Wide) * part, &v0, sizeof v0);
    const Wide special = reinterpret_cast<Wide>((v0 == tabs) | (v0 == Wide{}) |
                                                ((v0 == spaces) & (v1 == spaces) & (v2 == spaces)));
    masks.cr |= std::uint64_t{wide_lane_mask(reinterpret_cast<Wide>(v0 == crs))} << (sizeof(Wide) * part);
    masks.special |= std::uint64_t{wide_lane_mask(special)} << (sizeof(Wide) * part);
  }
  return masks;
}
#endif

[[gnu::always_inline]] inline LineSweep sweep_line(ConstBytes data, std::size_t at, Byte* out) {
  bool seen = false;
  // Sixty-four bytes take one test, which a line of that length or less
  // passes alike, however long it is.
  for (; data.size() >= block_size + 2 && at <= data.size() - block_size - 2;
       at += block_size, out += block_size) {
#if defined(__x86_64__)
    const BlockMasks masks =
        wide_vectors() ? sweep_block_wide(data.data() + at, out) : sweep_block(data.data() + at, out);
#else
    const BlockMasks masks = sweep_block(data.data() + at, out);
#endif
    if (masks.cr != 0) {
      const auto lane = static_cast<unsigned>(std::countr_zero(masks.cr));
      return {at + lane, seen || (masks.special & ((std::uint64_t{1} << lane) - 1)) != 0};
    }
    seen = seen || masks.special != 0;
  }
  for (; data.size() >= vector_size + 2 && at <= data.size() - vector_size - 2;
       at += vector_size, out += vector_size) {
    const LaneMasks masks = sweep_vector(data.data() + at, out);
    if (masks.cr != 0) {
      const auto lane = static_cast<unsigned>(std::countr_zero(masks.cr));
      return {at + lane, seen || (masks.special & ((1u << lane) - 1)) != 0};
    }
    seen = seen || masks.special != 0;
  }
  return sweep_scalar(data, at, seen, out);
}

// The bytes that put_spaces writes for a run of `count` spaces.
std::size_t encoded_run_size(std::size_t count) {
  if (count < longest_run) return count >= 3 ? 2 : count;  // nearly every run
  const std::size_t pairs = count / longest_run, rest = count % longest_run;
  return 2 * pairs + (rest >= 3 ? 2 : rest);
}

// How often `wanted` occurs in the bytes. Counted in byte lanes, in blocks
// small enough that a lane cannot overflow, so that it vectorises well.
std::size_t count_byte_narrow(ConstBytes bytes, Byte wanted) {
  std::size_t total = 0;
  for (std::size_t start = 0; start < bytes.size(); start += 255) {
    const std::size_t length = std::min<std::size_t>(255, bytes.size() - start);
    std::uint8_t block_count = 0;
    for (std::size_t i = 0; i < length; ++i)
      block_count = static_cast<std::uint8_t>(block_count + flag(bytes[start + i] == wanted));
    total += block_count;
  }
  return total;
}

#if defined(__x86_64__)
// The same for machines with AVX2: thirty-two bytes a step, their matches
// counted from the lane mask.
[[gnu::target("avx2,popcnt")]] std::size_t count_byte_wide(ConstBytes bytes, Byte wanted) {
  const WideByteVector wanted_lanes = WideByteVector{} + wanted;
  std::size_t total = 0, at = 0;
  for (; bytes.size() - at >= sizeof(WideByteVector); at += sizeof(WideByteVector)) {
    const auto found = reinterpret_cast<WideByteVector>(load_wide_vector(bytes.data() + at) == wanted_lanes);
    total += static_cast<std::size_t>(std::popcount(wide_lane_mask(found)));
  }
  for (; at < bytes.size(); ++at) total += flag(bytes[at] == wanted);
  return total;
}
#endif

std::size_t count_byte(ConstBytes bytes, Byte wanted) {
#if defined(__x86_64__)
  if (wide_vectors()) return count_byte_wide(bytes, wanted);
#endif
  return count_byte_narrow(bytes, wanted);
}

// Passes over text lines that cannot hold a keyword: from the line start
// `position`, up to the start of the next line that begins with '!', or of
// the last whole line. Only the '!'s are visited and the line ends passed
// are counted in bulk; the caller reads the line it stops at as before.
std::size_t skip_plain_lines(const LineData& data, std::size_t position, std::size_t& line_ends) {
  const ConstBytes bytes = data.bytes;
  const std::size_t end = complete_lines_end(data);
  if (position >= end) return position;
  std::size_t stop = position;
  for (std::size_t at = position + 1; at < end; ++at) {
    at = find_byte(bytes, at, end, '!');
    if (at >= end) break;
    const bool after_cr = bytes[at - 1] == carriage_return;
    if (after_cr || (bytes[at - 1] == line_feed && at - 1 > position &&
                     bytes[at - 2] == carriage_return)) {
      stop = after_cr ? at : at - 1;
      break;
    }
  }
  if (stop == position) {
    // No '!' begins a line: stop at the start of the last whole line.
    const auto last = std::find(std::make_reverse_iterator(bytes.begin() + static_cast<std::ptrdiff_t>(end)),
                                std::make_reverse_iterator(bytes.begin() + static_cast<std::ptrdiff_t>(position)),
                                carriage_return);
    stop = static_cast<std::size_t>(last.base() - bytes.begin());
    if (stop <= position) return position;
  }
  line_ends += count_byte(bytes.subspan(position, stop - position), carriage_return);
  return stop;
}

}  // namespace

std::size_t line_end_of(ConstBytes data, std::size_t position) {
  return find_byte(data, position, data.size(), carriage_return);
}

std::size_t next_blank(ConstBytes data, std::size_t position, std::size_t end) {
  end = std::min(end, data.size());
  while (position < end && !is_blank_byte(data[position])) ++position;
  return position;
}

std::size_t skip_line_blanks(ConstBytes data, std::size_t position, std::size_t end) {
  end = std::min(end, data.size());
  while (position < end && is_blank_byte(data[position])) ++position;
  return position;
}

std::optional<KeywordMatch> match_keyword_name(ConstBytes data, std::size_t bang,
                                               std::span<const Keyword> keywords) {
  const std::size_t at = bang + 1;
  // Eight bytes of data are compared with each keyword in one step where
  // the data has them; near its end, byte by byte.
  if (at <= data.size() && data.size() - at >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, data.data() + at, sizeof word);
    for (const Keyword& keyword : keywords) {
      const bool matched = keyword.text.size() <= 8
                               ? ((word | keyword.word.case_bits) & keyword.word.covered) == keyword.word.text
                               : matches_lowered(data, at, keyword.text);
      if (matched) return KeywordMatch{keyword.kind, at + keyword.text.size()};
    }
    return std::nullopt;
  }
  for (const Keyword& keyword : keywords)
    if (matches_lowered(data, at, keyword.text)) return KeywordMatch{keyword.kind, at + keyword.text.size()};
  return std::nullopt;
}

ScanResult scan_to_keyword(const LineData& data, std::size_t position,
                           std::span<const Keyword> keywords, ScanEnd end) {
  const ConstBytes bytes = data.bytes;
  // One result, returned by name from every exit, so that it is built in
  // place rather than copied out of a temporary.
  ScanResult result;
  const auto stop_at = [&](std::size_t line_start) {
    result.stop_position = std::min(line_start, bytes.size());
    result.bytes_left = bytes.size() - result.stop_position;
  };
  for (;;) {
    if (position < bytes.size() && bytes[position] == line_feed) ++position;
    if (!line_is_complete(data, position) || position >= bytes.size()) {
      stop_at(position);
      return result;
    }
    if (std::optional<KeywordMatch> match = match_keyword(bytes, position, keywords)) {
      result.keyword_found = true;
      result.kind = match->kind;
      result.keyword_position = position;
      result.after_colon = match->after_colon;
      stop_at(position);
      return result;
    }
    if (!result.first_text_line) {
      // A lone quote at the end of the data may yet become a "''" line.
      const bool open_quote = bytes[position] == quote_single && position + 1 >= bytes.size();
      const bool comment =
          !open_quote && bytes[position] == quote_single && bytes[position + 1] != quote_single;
      if (!open_quote && !comment) result.first_text_line = position;
      if (open_quote || (!comment && end == ScanEnd::first_text_line)) {
        stop_at(position);
        return result;
      }
    }
    // Comments no longer matter once a text line was met, this one too.
    if (result.first_text_line) {
      const std::size_t next = skip_plain_lines(data, position, result.line_ends_passed);
      if (next != position) {
        position = next;
        continue;
      }
    }
    const std::size_t cr = line_end_of(bytes, position);
    if (cr >= bytes.size()) {
      stop_at(position);
      return result;
    }
    ++result.line_ends_passed;
    position = cr + 1;
    if (position >= bytes.size()) {
      stop_at(position);
      return result;
    }
  }
}

std::optional<std::size_t> skip_line(ConstBytes data, std::size_t position) {
  const std::size_t cr = line_end_of(data, position);
  if (cr >= data.size()) return std::nullopt;
  return past_line_end(data, cr);
}

std::size_t skip_empty_lines(ConstBytes data, std::size_t position) {
  while (position < data.size() && data[position] == carriage_return) {
    ++position;
    if (position < data.size() && data[position] == line_feed) ++position;
  }
  return position;
}

CopiedLine copy_line_expand_tabs(ConstBytes data, std::size_t position, std::string& destination) {
  destination.clear();
  const std::size_t start = std::min(position, data.size());
  const std::size_t cr = line_end_of(data, start);
  // The column is the length copied so far; text between tabs goes in bulk.
  for (std::size_t at = start; at < cr;) {
    const std::size_t next_tab = find_byte(data, at, cr, tab);
    destination.append(reinterpret_cast<const char*>(data.data()) + at, next_tab - at);
    if (next_tab >= cr) break;
    destination.append(8 - destination.size() % 8, ' ');
    at = next_tab + 1;
  }
  return CopiedLine{destination.size(), past_line_end(data, cr), cr};
}

std::size_t compress_spaces(std::string_view text, std::vector<Byte>& destination) {
  const std::size_t first = destination.size();
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  const ConstBytes bytes(reinterpret_cast<const Byte*>(text.data()), text.size());
  // Text up to the next run of three spaces goes in bulk; shorter runs stay.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t run_start = find_space_run(text, at);
    const ConstBytes plain = bytes.subspan(at, run_start - at);
    destination.insert(destination.end(), plain.begin(), plain.end());
    if (run_start >= text.size()) break;
    at = std::min(text.find_first_not_of(' ', run_start), text.size());
    std::size_t run = at - run_start;
    while (run >= 3) {
      const std::size_t part = std::min(run, longest_run);
      destination.push_back(run_marker);
      destination.push_back(static_cast<Byte>(part));
      run -= part;
    }
    destination.insert(destination.end(), run, Byte{' '});
  }
  const std::size_t length = destination.size() - first;
  destination.push_back(0);
  return length;
}

namespace {

// The body of encode_text_line, inline so that a run of lines is stored
// in one loop.
[[gnu::always_inline]] inline CopiedLine encode_line(ConstBytes data, std::size_t position,
                                                     ByteBuffer& destination) {
  const std::size_t start = std::min(position, data.size());
  // The blanks that lead a line, where its tabs usually are, are counted
  // first; the rest is most often copied as it stands, by the sweep.
  std::size_t at = start;
  LineEncoder counter{nullptr};
  while (at < data.size() && is_blank_byte(data[at])) counter.blank(data[at++]);
  const std::size_t lead = encoded_run_size(counter.spaces);
  Bytes room = destination.room(lead + (data.size() - at) + vector_size + 1);
  const LineSweep sweep = sweep_line(data, at, put_spaces(room.data(), counter.spaces));
  const std::size_t cr = sweep.cr;
  if (!sweep.needs_encoding) {
    const std::size_t length = lead + (cr - at);
    room[length] = 0;
    destination.commit(length + 1);
    return CopiedLine{length, past_line_end(data, cr), cr};
  }
  // The encoded line is never longer than the expanded one, and a byte
  // expands to eight at most; the zero byte comes on top.
  room = destination.room(counter.spaces + 8 * (cr - at) + 1);
  LineEncoder encoder{room.data(), counter.column, counter.spaces};
  for (; at < cr && data[at] != 0; ++at) encoder.put(data[at]);
  encoder.flush_spaces();
  const std::size_t length = static_cast<std::size_t>(encoder.out - room.data());
  *encoder.out = 0;
  destination.commit(length + 1);
  return CopiedLine{length, past_line_end(data, cr), cr};
}

}  // namespace

CopiedLine encode_text_line(ConstBytes data, std::size_t position, ByteBuffer& destination) {
  return encode_line(data, position, destination);
}

EncodedLines encode_text_lines(const LineData& data, std::size_t position, ByteBuffer& destination,
                               std::size_t stored_before, std::size_t limit) {
  const ConstBytes bytes = data.bytes;
  const std::size_t whole = complete_lines_end(data);
  std::size_t at = position, stored = stored_before, lines = 0;
  while (at < whole && stored <= limit && bytes[at] != '!' && bytes[at] != quote_single) {
    const CopiedLine line = encode_line(bytes, at, destination);
    stored += line.length + 1;
    ++lines;
    at = line.next_position;
  }
  return EncodedLines{at, lines, stored - stored_before};
}

std::optional<ScannedName> scan_name(ConstBytes data, std::size_t position, std::size_t line_end) {
  line_end = std::min(line_end, data.size());
  if (position >= line_end) return std::nullopt;
  const Byte first = data[position];
  if (is_quote(first)) {
    const std::size_t close = find_byte(data, position + 1, line_end, first);
    if (close >= line_end || close == position + 1) return std::nullopt;
    return ScannedName{position + 1, close - position - 1, false, close + 1};
  }
  if (std::optional<std::size_t> marker = find_external_marker(data, position, line_end)) {
    const std::size_t part = *marker + external_marker.size();
    std::size_t end = next_blank(data, part, line_end);
    if (part < line_end && is_quote(data[part])) {
      const std::size_t close = find_byte(data, part + 1, line_end, data[part]);
      if (close >= line_end) return std::nullopt;
      end = close + 1;
    }
    return ScannedName{position, end - position, true, end};
  }
  const std::size_t end = next_blank(data, position, line_end);
  return ScannedName{position, end - position, false, end};
}

}  // namespace dbk
