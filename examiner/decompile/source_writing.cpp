// Texts of a database or object file written back as source and link-file
// lines, and what dbkc and dbkl store from those lines again.
#include "source_writing.h"

#include <algorithm>

#include "byte_scan.h"
#include "display_text.h"
#include "guide_lines.h"
#include "short_text.h"
#include "text.h"

namespace dbk {

namespace {

// The longest run of spaces dbkc encodes behind one marker.
constexpr std::size_t longest_stored_run = 254;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_quote(char c) { return c == '"' || c == '\''; }

// A line end inside a text would cut the line in two, and a tab would be
// expanded from a column this text does not know: both become blanks (the
// compiler never stores either, so only a foreign file has them).
bool breaks_line(char c) { return c == '\r' || c == '\n' || c == '\t'; }

std::string one_line(std::string text) {
  std::replace_if(text.begin(), text.end(), breaks_line, ' ');
  return text;
}

bool is_guide_keyword_line(std::string_view line) {
  return match_keyword(as_bytes(line), 0, guide_keywords).has_value();
}

// Appends the text as the compiler stores it: tabs expanded, then spaces
// encoded, and a zero byte. A text without a CR takes the compiler's own
// walk over a text line, which does both in one; one with a CR (which
// would end the compiler's line there) is done in the two steps.
void append_encoded(std::string_view text, ByteBuffer& out) {
  if (text.find('\r') == std::string_view::npos) {
    (void)encode_text_line(as_bytes(text), 0, out);
    return;
  }
  std::string expanded;
  if (text.find('\t') != std::string_view::npos) {
    copy_line_expand_tabs(as_bytes(text), 0, expanded);
    text = expanded;
  }
  std::vector<Byte> encoded_text;
  (void)compress_spaces(text, encoded_text);
  out.append(encoded_text);
}

StoredText encoded(std::string_view text) {
  ByteBuffer out;
  append_encoded(text, out);
  const ConstBytes bytes = out.bytes();
  return StoredText(bytes.begin(), bytes.end() - 1);  // without the zero byte
}

std::optional<std::string> quoted(const StoredText& name) {
  if (name.find('"') == std::string::npos) return '"' + name + '"';
  if (name.find('\'') == std::string::npos) return '\'' + name + '\'';
  return std::nullopt;
}

bool has_blank(const StoredText& text) { return std::any_of(text.begin(), text.end(), is_blank); }
bool has_line_end(const StoredText& text) { return text.find_first_of("\r\n") != std::string::npos; }

// A name the compiler reads back unquoted: no blank, no quote in front,
// and nothing that would read as an external name.
bool plain_internal_name(const StoredText& name) {
  return !name.empty() && !has_blank(name) && !is_quote(name[0]) && lowered(name).find(".ngo:") == std::string::npos;
}

std::string expanded_tabs(const std::string& text) {
  std::string out;
  copy_line_expand_tabs(as_bytes(text), 0, out);
  return out;
}

// Whether the marker at `at` stands as dbkc writes a run of spaces: a
// count of 3 to 254, no space in front, and behind a count short of 254
// neither a space nor another marker (the run would have been one).
bool marker_as_encoded(std::string_view stored, std::size_t at) {
  const char marker = static_cast<char>(run_marker);
  const std::size_t count = at + 1 < stored.size() ? static_cast<Byte>(stored[at + 1]) : 0;
  const bool run_behind = at + 2 < stored.size() && (stored[at + 2] == ' ' || stored[at + 2] == marker);
  return !(at > 0 && stored[at - 1] == ' ') && count >= 3 && count <= longest_stored_run &&
         !(count < longest_stored_run && run_behind);
}

// A leading quote doubled, which the compiler drops again (one alone
// would make a comment); true when there was one.
bool double_leading_quote(std::string& out, std::size_t start) {
  if (start >= out.size() || out[start] != '\'') return false;
  out.insert(start, 1, '\'');
  return true;
}

bool holds_breaks(std::string_view stored) {
  // Each byte searched for on its own, as the lines dbkc stores hold none.
  return stored.find('\r') != std::string_view::npos || stored.find('\n') != std::string_view::npos ||
         stored.find('\t') != std::string_view::npos;
}

// Whether a stored text ends in a marker without its count byte: dbkc
// stores a source line that ends in FFh so, and stores the byte again
// where it is written back as it is.
bool ends_in_lone_marker(std::string_view stored) {
  const char marker = static_cast<char>(run_marker);
  // The markers as the expansion meets them, each with its count behind.
  std::size_t at = stored.find(marker);
  while (at != std::string_view::npos && at + 1 < stored.size()) at = stored.find(marker, at + 2);
  return at != std::string_view::npos;
}

// A stored text with its space runs written as spaces, save the markers
// that dbkc would not store so from spaces: those stay as their bytes,
// which dbkc stores again as they are (a marker with no count behind it,
// or with a count that is no blank or line end where dbkc would not
// have made it from spaces).
void append_written_runs(std::string_view stored, std::string& out) {
  const char marker = static_cast<char>(run_marker);
  for (std::size_t at = 0; at < stored.size();) {
    const std::size_t next = std::min(stored.find(marker, at), stored.size());
    out.append(stored, at, next - at);
    if (next == stored.size()) break;
    if (next + 1 == stored.size()) {
      out += marker;
      break;
    }
    const char count = stored[next + 1];
    const bool kept = !marker_as_encoded(stored, next) && count != ' ' && !breaks_line(count);
    if (kept) {
      out.append(stored, next, 2);
    } else {
      out.append(static_cast<Byte>(count), ' ');
    }
    at = next + 2;
  }
}

void append_written_entry_line(std::string_view stored, std::string& out) {
  const std::size_t start = out.size();
  append_written_runs(stored, out);
  if (holds_breaks(stored))
    std::replace_if(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), breaks_line, ' ');
  // The compiler drops one of two leading quotes and takes one alone for a
  // comment; a keyword line has no escape, a blank in front keeps it text.
  if (!double_leading_quote(out, start) && is_guide_keyword_line(std::string_view(out).substr(start)))
    out.insert(start, 1, ' ');
}

// Whether a stored text holds a line end, a tab, a zero byte or three
// spaces in a row, none of which dbkc stores. `line_feeds` false says that
// the text holds no LF, which the caller looked for once in a longer text.
bool holds_breaks_or_runs(std::string_view stored, bool line_feeds = true) {
  // The sweep of a line that dbkc stores finds a CR, a tab, a zero byte
  // and three spaces in a row in one pass.
  const ConstBytes bytes = as_bytes(stored);
  const LineSweep sweep = sweep_line(bytes, 0);
  return sweep.line_end < bytes.size() || sweep.needs_encoding ||
         (line_feeds && stored.find('\n') != std::string_view::npos);
}

// append_written_entry_line, which says as well whether dbkc stores the
// written line back as `stored` to the byte, so that it need not be
// encoded again. A line it cannot tell of so at once (one that
// holds_breaks_or_runs finds, a keyword line, a marker not as dbkc writes
// one) is written the long way and the answer is false.
bool append_entry_line_as_stored(std::string_view stored, std::string& out, bool line_feeds) {
  // A keyword line gets a blank in front, which dbkc then stores.
  if ((!stored.empty() && stored[0] == '!') || holds_breaks_or_runs(stored, line_feeds)) {
    append_written_entry_line(stored, out);
    return false;
  }
  const std::size_t start = out.size();
  if (!stored.empty() && stored[0] == '\'') out += '\'';
  const char marker = static_cast<char>(run_marker);
  std::size_t plain_from = 0;
  for (std::size_t at = stored.find(marker); at != std::string_view::npos; at = stored.find(marker, at + 2)) {
    if (!marker_as_encoded(stored, at)) {
      out.resize(start);
      append_written_entry_line(stored, out);
      return false;
    }
    const std::size_t count = static_cast<Byte>(stored[at + 1]);
    out.append(stored, plain_from, at - plain_from);
    out.append(count, ' ');
    plain_from = at + 2;
  }
  out.append(stored, plain_from, stored.size() - plain_from);
  return true;
}

// Whether dbkc stores the short text written so back as `stored` to the
// byte; false where it cannot tell so at once, as above.
bool short_text_stored_again(std::string_view stored) {
  if (holds_breaks_or_runs(stored)) return false;
  const char marker = static_cast<char>(run_marker);
  for (std::size_t at = stored.find(marker); at != std::string_view::npos; at = stored.find(marker, at + 2))
    if (!marker_as_encoded(stored, at)) return false;
  return true;
}

void append_stored_entry_line(std::string_view written, ByteBuffer& stored) {
  append_encoded(written.starts_with("''") ? written.substr(1) : written, stored);
}

}  // namespace

ConstBytes write_entry_lines(const LongEntryBody& entry, std::string& out, ByteBuffer& rebuilt) {
  // Each line goes straight into the source. Nearly every line dbkc
  // stores again as it is; only from the first that it would store
  // otherwise are the rebuilt lines gathered apart, line by line.
  rebuilt.clear();
  bool as_stored = true;
  // An LF, which a written line cannot hold, looked for in the whole
  // text at once; the rest of what dbkc never stores, line by line.
  const std::string_view text =
      as_text(ConstBytes(entry.body).first(entry.lines.empty() ? 0 : entry.lines.back().at + entry.lines.back().size));
  const bool line_feeds = text.find('\n') != std::string_view::npos;
  for (std::size_t k = 0; k < entry.lines.size(); ++k) {
    const std::size_t start = out.size();
    const bool same = append_entry_line_as_stored(entry.line(k), out, line_feeds);
    if (!same && as_stored) {
      rebuilt.append(ConstBytes(entry.body).first(entry.lines[k].at));
      as_stored = false;
    }
    if (!as_stored) {
      if (same) {
        rebuilt.append(ConstBytes(entry.body).subspan(entry.lines[k].at, entry.lines[k].size));
        rebuilt.append(1, Byte{0});
      } else {
        append_stored_entry_line(std::string_view(out).substr(start), rebuilt);
      }
    }
    out += '\n';
  }
  // The lines lie one behind the other from the body's start, each with
  // its zero byte, except the one empty line stored without a body.
  const std::size_t lines_end = entry.lines.empty() ? 0 : entry.lines.back().at + entry.lines.back().size + 1;
  if (as_stored && lines_end > entry.body.size()) {
    for (std::size_t k = 0; k < entry.lines.size(); ++k) {
      rebuilt.append(ConstBytes(entry.body).subspan(entry.lines[k].at, entry.lines[k].size));
      rebuilt.append(1, Byte{0});
    }
    as_stored = false;
  }
  return as_stored ? ConstBytes(entry.body).first(lines_end) : rebuilt.bytes();
}

std::string written_short_text(std::string_view stored) {
  std::string text;
  text.reserve(stored.size());
  append_expanded_space_runs(stored, text);
  if (ends_in_lone_marker(stored)) text += static_cast<char>(run_marker);
  if (holds_breaks(stored)) std::replace_if(text.begin(), text.end(), breaks_line, ' ');
  return text;
}

StoredText rebuilt_short_text(std::string_view stored) {
  if (short_text_stored_again(stored)) return StoredText(stored);
  return stored_short_text(written_short_text(stored));
}

std::string written_entry_line(std::string_view stored) {
  std::string line;
  append_written_entry_line(stored, line);
  return line;
}

StoredText stored_entry_line(std::string_view written) {
  return encoded(written.starts_with("''") ? written.substr(1) : written);
}

StoredText stored_short_text(std::string_view written) { return encoded(written); }

std::optional<std::string> written_internal_name(const StoredText& name) {
  if (name.empty() || has_line_end(name)) return std::nullopt;
  if (!plain_internal_name(name) && name.find('"') != std::string::npos && name.find('\'') != std::string::npos)
    return std::nullopt;
  return verbatim_internal_name(name);
}

std::string verbatim_internal_name(const StoredText& name) {
  if (plain_internal_name(name)) return name;
  const char quote = name.find('"') == std::string::npos ? '"' : '\'';
  return quote + name + quote;
}

std::optional<std::string> written_external_part(const StoredText& name) {
  if (has_line_end(name)) return std::nullopt;
  if (name.empty()) return name;
  const bool plain = !has_blank(name) && !is_quote(name[0]);
  return plain ? std::optional<std::string>(name) : quoted(name);
}

std::string written_link_text(const StoredText& stored) { return one_line(stored); }

std::string written_menu_text(const StoredText& stored) {
  std::string text = stored;
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

StoredText stored_title(const std::string& written) {
  const std::size_t first = std::min(written.find_first_not_of(" \t"), written.size());
  return expanded_tabs(written.substr(first)).substr(0, max_title_length);
}

StoredText stored_credit_line(const std::string& written) {
  return expanded_tabs(written).substr(0, max_credit_length);
}

StoredText stored_menu_text(const std::string& written) {
  const std::size_t first = written.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = written.find_last_not_of(" \t");
  return written.substr(first, last - first + 1).substr(0, max_menu_text_length);
}

std::string file_stem(const StoredText& text, const std::string& fallback) {
  std::string stem;
  // From the text as readers show it, so that a display code's letter
  // ("^b") does not become part of the name.
  for (const char32_t c : display_characters(text)) {
    const char32_t lower = c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
    const bool kept = (lower >= U'a' && lower <= U'z') || (lower >= U'0' && lower <= U'9') || lower == U'_';
    if (kept) {
      stem += static_cast<char>(lower);
    } else if (!stem.empty() && stem.back() != '-') {
      stem += '-';
    }
    if (stem.size() >= 40) break;
  }
  while (!stem.empty() && stem.back() == '-') stem.pop_back();
  return stem.empty() ? fallback : stem;
}

}  // namespace dbk
