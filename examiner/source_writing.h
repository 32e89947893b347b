// How dbkd writes what a file stores back as guide-source and link-file
// text that dbkc and dbkl read into the same bytes, and how they would read
// it: the two sides side by side, so that decompile can tell where a text
// it writes comes back different.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database_reader.h"
#include "guide_lines.h"

namespace dbk {

// Whether a stored text ends in a marker without its count byte: dbkc
// stores a source line that ends in FFh so, and stores the byte again
// where it is written back as it is.
bool ends_in_lone_marker(std::string_view stored);

// A long entry's line as written: space runs as spaces, a leading quote
// doubled, no line end inside, never a keyword line.
std::string written_entry_line(const StoredText& stored);
// What the compiler stores from a written entry line or short text: a
// doubled leading quote made one (lines only), tabs expanded, space runs
// encoded.
StoredText stored_entry_line(const std::string& written);
StoredText stored_short_text(const std::string& written);
// The same, appended to `stored` with its zero byte.
void append_stored_short_text(std::string_view written, ByteBuffer& stored);
// The same two, appended: the written line to `out` (no line end), and
// what the compiler stores from it, with its zero byte, to `stored`, so
// that a whole source is written without a string for each line.
// `breaks` false says that the stored text holds no line end and no tab
// (holds_breaks), which the line would otherwise be searched for.
void append_written_entry_line(std::string_view stored, std::string& out, bool breaks = true);
bool holds_breaks(std::string_view stored);
void append_stored_entry_line(std::string_view written, ByteBuffer& stored);
// Whether a stored text holds a line end, a tab, a zero byte or three
// spaces in a row, none of which dbkc stores.
// `line_feeds` false says that the text holds no LF, which a caller may
// have looked for once in a longer text.
bool holds_breaks_or_runs(std::string_view stored, bool line_feeds = true);
// append_written_entry_line, which says as well whether dbkc stores the
// written line back as `stored` to the byte, so that the caller need not
// encode it again. A line it cannot tell of so at once (one that
// holds_breaks_or_runs finds, a keyword line, a marker not as dbkc
// writes one) is written the long way and the answer is false.
// `line_feeds` as for holds_breaks_or_runs.
bool append_entry_line_as_stored(std::string_view stored, std::string& out, bool line_feeds = true);
// A short text as written behind "!short:".
std::string written_short_text(const StoredText& stored);
// Whether dbkc stores the short text written so back as `stored` to the
// byte; false where it cannot tell so at once, as above.
bool short_text_stored_again(std::string_view stored);

// An internal see-also name as written, quoted where it must be; nothing
// when no writing of it reads back as the name.
std::optional<std::string> written_internal_name(const StoredText& name);
// The name part of an external see-also name (behind "file.ngo:"), quoted
// where it must be; nothing when it cannot be written.
std::optional<std::string> written_external_part(const StoredText& name);

// A text of a link file as written and as the linker stores it again: the
// database title or a credit line, whose tabs the linker expands.
std::string written_link_text(const StoredText& stored);
// The same for a menu title or a prompt, whose tabs the linker keeps.
std::string written_menu_text(const StoredText& stored);
StoredText stored_title(const std::string& written);
StoredText stored_credit_line(const std::string& written);
StoredText stored_menu_text(const std::string& written);

// A file name made from a text as readers show it: lower case, letters,
// digits, '-' and '_' only, never empty, at most 40 characters.
std::string file_stem(const StoredText& text, const std::string& fallback);

}  // namespace dbk
