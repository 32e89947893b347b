/*
 * Builds the lines that open an entry, taking characters by position from the separator line and
 * the entry's first line. Text is put together and cut in plain form and only then passed to
 * escaped_title, so widths count what is shown. Both header builders begin with a "!short: " line,
 * and build_continuation_header relies on that: it takes the line from a finished header and
 * reuses it to head a further portion.
 */
#include "headers.h"

#include <algorithm>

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

// With a mark of 8, "--------V-1000-----" and a first line with "-" at 7 give "Int 10 00-- [V-]";
// the character at mark + 1 is passed over. Blanks stand in for missing characters, so the label
// is 16 long for every input.
std::string interrupt_label(std::string_view separator, std::string_view first_line,
                            std::size_t mark) {
  std::string label = "Int ";
  label += char_at(separator, mark + 2);
  label += char_at(separator, mark + 3);
  label += ' ';
  for (std::size_t i = 4; i < 8; ++i) label += char_at(separator, mark + i);
  label += " [";
  label += char_at(separator, mark);
  label += char_at(first_line, 7);
  label += ']';
  return label;
}

// From its start, unchanged up to the first "- " and that blank; behind it
// the first character unchanged and the rest in lower case.
std::string interrupt_description(std::string_view first_line) {
  // "INT 10 - VIDEO - SET MODE" has "-" at 7, so its text starts at 9 and becomes "VIDEO - Set
  // mode". Another character at 7 moves the start two further.
  const std::size_t start = char_at(first_line, 7) == '-' ? 9 : 11;
  if (start >= first_line.size()) return {};
  const std::string_view text = first_line.substr(start);
  const std::size_t dash = text.find("- ");
  if (dash == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, dash + 2)) + capitalised(text.substr(dash + 2));
}

}  // namespace

char char_at(std::string_view line, std::size_t position) {
  return position < line.size() ? line[position] : ' ';
}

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

EntryHeader build_interrupt_header(std::string_view separator, std::string_view first_line,
                                   const Setup& setup) {
  const std::string label = interrupt_label(separator, first_line, setup.mark_position);
  // Label and blank take 17 characters, which leaves 59 of the 76 for the description.
  std::string shown = label + ' ' + interrupt_description(first_line);
  // Cut as the reader shows it, before its carets are doubled.
  if (shown.size() > short_text_width) shown.resize(short_text_width);
  const std::string short_text = escaped_title(shown);
  EntryHeader header;
  header.text.append("!short: ").append(short_text).append(line_end);
  header.text.append(escaped_title(label)).append(line_end).append(line_end);
  header.text.append("^b").append(escaped_title(first_line)).append(line_end);
  header.short_length = 8 + short_text.size();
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
