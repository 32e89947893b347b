// Texts, JSON strings and diagnostic lines as dbkd writes them.
#include "text_output.h"

#include <array>
#include <ostream>

#include "display_text.h"

namespace dbk {

namespace {

// Code page 437 as the screens of DOS showed it: the control bytes as
// their glyphs, 00h as a blank.
constexpr std::array<char32_t, 256> code_page_437_table = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

Examination examine(std::string name, std::shared_ptr<const GuideBytes> source) {
  Examination examination{std::move(name), std::move(source), {}};
  examination.index = read_guide_file(examination.file());
  return examination;
}

Examination examine(std::string name, ConstBytes file) {
  return examine(std::move(name), std::make_shared<MemoryBytes>(file));
}

std::u32string_view code_page_437() { return {code_page_437_table.data(), code_page_437_table.size()}; }

std::string shown_bytes(std::string_view bytes, const ExaminerSettings& settings) {
  if (settings.raw) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) append_utf8(out, code_page_437_table[static_cast<unsigned char>(c)]);
  return out;
}

std::string shown_text(const StoredText& text, const ExaminerSettings& settings) {
  return shown_bytes(expand_space_runs(text), settings);
}

std::string quoted_text(const StoredText& text, const ExaminerSettings& settings) {
  return "\"" + shown_text(text, settings) + "\"";
}

std::string quoted_bytes(const StoredText& text, const ExaminerSettings& settings) {
  return "\"" + shown_bytes(text, settings) + "\"";
}

std::string json_string(std::string_view shown) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out += hex[byte >> 4];
      out += hex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string position_text(std::uint32_t position) {
  return position == no_position ? std::string("none") : std::to_string(position);
}

namespace {

// Writes `text` to `stream` and empties it once it has grown large; large
// enough that a short output is written once, at the end.
void pass_on(std::string& text, std::ostream* stream) {
  constexpr std::size_t held = 64 * 1024;
  if (stream == nullptr || text.size() < held) return;
  stream->write(text.data(), static_cast<std::streamsize>(text.size()));
  text.clear();
}

}  // namespace

void ExaminerOutput::pass_on_diagnostics() { pass_on(err, err_stream); }

void ExaminerOutput::pass_on_output() { pass_on(out, out_stream); }

StoredText entry_title(const Examination& examination, std::size_t record) {
  return EntryTitles(examination).of(record);
}

const StoredText& EntryTitles::of(std::size_t record) {
  if (record != last_record_) {
    last_title_ = title_of(record);
    last_record_ = record;
  }
  return last_title_;
}

StoredText EntryTitles::title_of(std::size_t record) {
  const GuideIndex& index = examination_.index;
  if (record >= index.records.size()) return {};
  if (!menus_) {
    menus_.emplace();
    // Named as readers show them, so that a line never holds a longer text.
    MenuCuts cuts;
    for (std::size_t menu = 0; menu < index.menu_records; ++menu)
      menus_->push_back(menu_as_shown(menu_as_stored(decode_menu(examination_.file(), index, menu), cuts)));
  }
  if (record < index.menu_records) return (*menus_)[record].title;
  const RecordEntry& entry = index.records[record];
  // A long entry is named by the short text that owns it.
  if (entry.kind() == block_long_entry) {
    const std::optional<std::size_t> owner = index.record_at(entry.header.parent_position);
    if (entry.header.parent_position != no_position && owner && index.records[*owner].kind() == block_short_list) {
      return short_text_of(examination_.file(), index, *owner, entry.header.parent_index);
    }
  }
  // Otherwise by the menu prompt that leads to it.
  for (const MenuView& view : *menus_) {
    for (std::size_t item = 0; item < view.item_positions.size() && item < view.prompts.size(); ++item)
      if (view.item_positions[item] == entry.offset) return view.prompts[item];
  }
  return {};
}

std::string finding_text(const Finding& finding, const ExaminerSettings& settings) {
  if (!finding.readings) return finding.text;
  return finding.text + ": by its offset " + quoted_text(finding.readings->by_offset, settings) + ", read in order " +
         quoted_text(finding.readings->in_order, settings);
}

std::string diagnostic_line(const Examination& examination, const Finding& finding,
                            const ExaminerSettings& settings) {
  EntryTitles titles(examination);
  return diagnostic_line(examination, finding, settings, titles);
}

std::string diagnostic_line(const Examination& examination, const Finding& finding,
                            const ExaminerSettings& settings, EntryTitles& titles) {
  std::string line = examination.name + ": @" + std::to_string(finding.offset) + ": " +
                     (finding.severity == Severity::error ? "error: " : "warning: ") + finding_text(finding, settings);
  const std::string title = trimmed(shown_text(titles.of(finding.record), settings));
  if (!title.empty()) line += " (in \"" + title + "\")";
  return line + "\n";
}

}  // namespace dbk
