// How dbkd writes what a file stores back as guide-source and link-file
// text, and what dbkc and dbkl store from that text again: the one set of
// rules both decompilers write by. Each text is written to read back as
// one text of its kind: a line end or a tab becomes a blank, a keyword
// line gets a blank in front, a marker that dbkc would not make from
// spaces stays as its bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "database_reader.h"
#include "guide_lines.h"

namespace dbk {

// ---- the texts of entries ----

// Appends the lines of a long entry to `out`, each with its line end, and
// gives what dbkc stores from them again, each line with its zero byte: a
// view of `entry.body` where that is what it stores, else of `rebuilt`,
// which then holds them.
ConstBytes write_entry_lines(const LongEntryBody& entry, std::string& out, ByteBuffer& rebuilt);

// A short text as written behind "!short:", and what dbkc stores from the
// text so written.
std::string written_short_text(std::string_view stored);
StoredText rebuilt_short_text(std::string_view stored);

// One line as write_entry_lines writes it: space runs as spaces (save
// markers that dbkc would not make from spaces, kept as their bytes), a
// leading quote doubled, no line end inside, never a keyword line. What
// dbkc stores from a written line or short text: a doubled leading quote
// made one (lines only), tabs expanded, space runs encoded. One text at a
// time, as an object file's source is written; write_entry_lines gives
// the same to the byte.
std::string written_entry_line(std::string_view stored);
StoredText stored_entry_line(std::string_view written);
StoredText stored_short_text(std::string_view written);

// ---- see-also names ----

// An internal see-also name as written, quoted where it must be; nothing
// when no writing of it reads back as the name.
std::optional<std::string> written_internal_name(const StoredText& name);
// The same for an object file's source, which writes every name it holds,
// as its see-also line holds them all: one that no writing reads back as
// (empty, holding a line end or both quotes) is written all the same,
// quoted or as it stands, where a database's decompile picks another.
std::string verbatim_internal_name(const StoredText& name);
// The name part of an external see-also name (behind "file.ngo:"), quoted
// where it must be; nothing when it cannot be written.
std::optional<std::string> written_external_part(const StoredText& name);

// ---- the link file ----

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
