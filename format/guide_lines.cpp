// The line routines of guide sources and link files. Every routine works on
// the valid bytes of the input window only and never reads past them.
#include "guide_lines.h"

#include <algorithm>

#include "byte_scan.h"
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
    const std::size_t width = c == tab ? tab_stop(column) - column : 1;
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

// The bytes that put_spaces writes for a run of `count` spaces.
std::size_t encoded_run_size(std::size_t count) {
  if (count < longest_run) return count >= 3 ? 2 : count;  // nearly every run
  const std::size_t pairs = count / longest_run, rest = count % longest_run;
  return 2 * pairs + (rest >= 3 ? 2 : rest);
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
    const std::optional<std::size_t> last = find_last_byte(bytes.subspan(position, end - position), carriage_return);
    if (!last) return position;
    stop = position + *last + 1;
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
    destination.append(as_text(data.subspan(at, next_tab - at)));
    if (next_tab >= cr) break;
    destination.resize(tab_stop(destination.size()), ' ');
    at = next_tab + 1;
  }
  return CopiedLine{destination.size(), past_line_end(data, cr), cr};
}

std::size_t compress_spaces(std::string_view text, std::vector<Byte>& destination) {
  const std::size_t first = destination.size();
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  const ConstBytes bytes = as_bytes(text);
  // Text up to the next run of three spaces goes in bulk; shorter runs stay.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t run_start = std::min(text.find("   ", at), text.size());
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

// The body of encode_text_line, which encode_text_lines runs line after
// line without a call between: on 10 of bench.py's guide sources (every
// line a tab and a sentence), dbkc ran 2 % fewer instructions so.
[[gnu::always_inline]] inline CopiedLine encode_line(ConstBytes data, std::size_t position,
                                                     ByteBuffer& destination) {
  const std::size_t start = std::min(position, data.size());
  // The blanks that lead a line, where its tabs usually are, are counted
  // first; the rest is most often copied as it stands.
  std::size_t at = start;
  LineEncoder counter{nullptr};
  while (at < data.size() && is_blank_byte(data[at])) counter.blank(data[at++]);
  const LineSweep sweep = sweep_line(data, at);
  const std::size_t cr = sweep.line_end;
  if (!sweep.needs_encoding) {
    const std::size_t lead = encoded_run_size(counter.spaces);
    const std::size_t length = lead + (cr - at);
    Bytes room = destination.room(length + 1);
    Byte* const rest = put_spaces(room.data(), counter.spaces);
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(cr), rest);
    room[length] = 0;
    destination.commit(length + 1);
    return CopiedLine{length, past_line_end(data, cr), cr};
  }
  // The encoded line is never longer than the expanded one, and a byte
  // expands to eight at most; the zero byte comes on top.
  Bytes room = destination.room(counter.spaces + 8 * (cr - at) + 1);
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
