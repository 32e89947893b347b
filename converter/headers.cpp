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
// the first character unchanged and the rest in lower case.
void append_interrupt_description(std::string& out, std::string_view first_line) {
  const std::size_t start = char_at(first_line, 7) == '-' ? 9 : 11;
  if (start >= first_line.size()) return;
  const std::string_view text = first_line.substr(start);
  const std::size_t dash = text.find("- ");
  if (dash == std::string_view::npos) {
    out.append(text);
    return;
  }
  out.append(text.substr(0, dash + 2));
  const std::string_view rest = text.substr(dash + 2);
  if (rest.empty()) return;
  out += rest.front();
  for (char c : rest.substr(1)) out += to_lower(c);
}

}  // namespace

char char_at(std::string_view line, std::size_t position) {
  return position < line.size() ? line[position] : ' ';
}

EntryHeader build_section_header(std::string_view separator, const Setup& setup) {
  std::string_view title;
  if (setup.title_position < separator.size()) {
    title = separator.substr(setup.title_position);
    title = title.substr(0, std::min(title.find(static_cast<char>(setup.filler())), title.size()));
  }
  const std::string shown = escaped_title(capitalised(title));
  EntryHeader header;
  header.text.append("!short: ").append(shown).append(line_end).append(line_end);
  header.text.append("^b").append(shown).append(line_end).append(line_end);
  header.short_length = 8 + shown.size();
  return header;
}

EntryHeader build_interrupt_header(std::string_view separator, std::string_view first_line,
                                   const Setup& setup) {
  constexpr std::string_view keyword = "!short: ";
  // The short text is cut as the reader shows it, before its carets are
  // doubled; it is built in place behind the keyword and escaped there.
  EntryHeader header;
  std::string& text = header.text;
  text.reserve(2 * (keyword.size() + short_text_width + first_line.size()) + 32);
  const InterruptLabel label_characters = interrupt_label(separator, first_line, setup.mark_position);
  const std::string_view label(label_characters.data(), label_characters.size());
  text.append(keyword).append(label).append(" ");
  append_interrupt_description(text, first_line);
  if (text.size() > keyword.size() + short_text_width) text.resize(keyword.size() + short_text_width);
  const std::string_view shown = std::string_view(text).substr(keyword.size());
  if (shown.find('^') != std::string_view::npos) {
    const std::string unescaped(shown);
    text.resize(keyword.size());
    append_escaped_title(text, unescaped);
  }
  header.short_length = text.size();
  text.append(line_end);
  append_escaped_title(text, label);
  text.append(line_end).append(line_end).append("^b");
  append_escaped_title(text, first_line);
  text.append(line_end);
  return header;
}

std::string build_continuation_header(std::string_view header) {
  std::string_view short_line = header.substr(0, std::min(header.find('\r'), header.size()));
  // 70 columns of the written short line: its carets are doubled.
  const std::string cut = std::string(short_line.substr(0, title_bytes_for_columns(short_line, continuation_cut))) + ' ';
  std::string text(line_end);
  text.append("^bContinues").append(line_end);
  text.append(cut).append(" ^b(Cont.)").append(line_end).append(line_end);
  text.append("^b").append(cut.substr(std::min<std::size_t>(8, cut.size())));
  text.append(" ^b(Cont.)").append(line_end).append(line_end);
  return text;
}

}  // namespace dbk
