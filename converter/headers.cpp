#include "headers.h"

#include <algorithm>
#include <array>

#include "text.h"
#include "text_lines.h"

namespace dbk {
namespace {

constexpr std::string_view line_end = "\r\n";
constexpr std::size_t short_text_width = 76;
constexpr std::size_t continuation_cut = 70;

// The first character as it stands, every further one in lower case.
std::string capitalised(std::string_view text) {
  // front() and substr(1) both need at least one character.
  if (text.empty()) return {};
  return text.front() + lowered(text.substr(1));
}

// The label, "Int 21 4C-- [D-]": 16 characters, copied as they stand.
using InterruptLabel = std::array<char, 16>;
InterruptLabel interrupt_label(std::string_view separator, std::string_view first_line, std::size_t mark) {
  return {'I', 'n', 't', ' ', char_at(separator, mark + 2), char_at(separator, mark + 3), ' ',
          char_at(separator, mark + 4), char_at(separator, mark + 5), char_at(separator, mark + 6),
          char_at(separator, mark + 7), ' ', '[', char_at(separator, mark), char_at(first_line, 7), ']'};
}

// From its start, unchanged up to the first "- " and that blank; behind it
// the first character unchanged and the rest in lower case. No more than
// `room` bytes of it are appended: the short text is cut there in any
// case, and what is lowered is only what stays.
void append_interrupt_description(std::string& out, std::string_view first_line, std::size_t room) {
  const std::size_t start = char_at(first_line, 7) == '-' ? 9 : 11;
  if (start >= first_line.size()) return;
  const std::string_view text = first_line.substr(start);
  const std::size_t dash = text.find("- ");
  const std::size_t kept_from = out.size();
  out.append(text.substr(0, room));
  if (dash == std::string_view::npos || kept_from + dash + 3 >= out.size()) return;
  char* const lowered = out.data() + kept_from + dash + 3;
  std::transform(lowered, out.data() + out.size(), lowered, [](char c) { return to_lower(c); });
}

// The size of a text once its carets are doubled; they are rare, and found
// by a search rather than byte by byte.
std::size_t escaped_size(std::string_view text) {
  std::size_t size = text.size();
  for (std::size_t at = text.find('^'); at != std::string_view::npos; at = text.find('^', at + 1)) ++size;
  return size;
}

}  // namespace

EntryHeader build_section_header(std::string_view separator, const Setup& setup) {
  std::string_view title;
  // A separator that ends before the title position leaves the title empty, and the header is
  // still built.
  if (setup.title_position < separator.size()) {
    title = separator.substr(setup.title_position);
    title = title.substr(0, std::min(title.find(static_cast<char>(setup.filler())), title.size()));
  }
  const std::string shown = escaped_title(capitalised(title));
  EntryHeader header;
  header.text.append("!short: ").append(shown).append(line_end).append(line_end);
  header.text.append("^b").append(shown).append(line_end).append(line_end);
  // The 8 is "!short: "; the title is measured after escaping, so a doubled caret counts as two.
  header.short_length = 8 + shown.size();
  return header;
}

std::size_t append_interrupt_short_line(std::string& out, std::string_view separator, std::string_view first_line,
                                        const Setup& setup) {
  constexpr std::string_view keyword = "!short: ";
  // The short text is cut as the reader shows it, before its carets are
  // doubled; it is built in place behind the keyword and escaped there.
  const std::size_t start = out.size();
  const InterruptLabel label = interrupt_label(separator, first_line, setup.mark_position);
  const std::string_view label_text(label.data(), label.size());
  out.append(keyword).append(label_text).append(" ");
  const std::size_t text_start = start + keyword.size();
  append_interrupt_description(out, first_line, text_start + short_text_width - out.size());
  if (std::string_view(out).substr(text_start).find('^') != std::string_view::npos) {
    const std::string unescaped = out.substr(text_start);
    out.resize(text_start);
    append_escaped_title(out, unescaped);
  }
  // The rest of the header, as build_interrupt_header writes it.
  return out.size() - start + line_end.size() + escaped_size(label_text) + 2 * line_end.size() + 2 +
         escaped_size(first_line) + line_end.size();
}

EntryHeader build_interrupt_header(std::string_view separator, std::string_view first_line,
                                   const Setup& setup) {
  EntryHeader header;
  std::string& text = header.text;
  text.reserve(2 * (short_text_width + first_line.size()) + 64);
  append_interrupt_short_line(text, separator, first_line, setup);
  header.short_length = text.size();
  const InterruptLabel label = interrupt_label(separator, first_line, setup.mark_position);
  text.append(line_end);
  append_escaped_title(text, std::string_view(label.data(), label.size()));
  text.append(line_end).append(line_end).append("^b");
  append_escaped_title(text, first_line);
  text.append(line_end);
  return header;
}

std::string build_continuation_header(std::string_view header) {
  std::string_view short_line = header.substr(0, std::min(header.find('\r'), header.size()));
  // 70 columns of the written short line: its carets are doubled.
  const std::string cut = std::string(short_line.substr(0, title_bytes_for_columns(short_line, continuation_cut))) + ' ';
  // The cut line still begins with "!short: ", whose 8 columns count towards the 70, leaving 62
  // for the title.
  std::string text(line_end);
  text.append("^bContinues").append(line_end);
  text.append(cut).append(" ^b(Cont.)").append(line_end).append(line_end);
  // Drops "!short: " for the heading; the min keeps substr from throwing when the cut line is
  // shorter than that.
  text.append("^b").append(cut.substr(std::min<std::size_t>(8, cut.size())));
  text.append(" ^b(Cont.)").append(line_end).append(line_end);
  return text;
}

}  // namespace dbk
