// Texts, JSON strings and diagnostic lines as dbkd writes them.
#include "text_output.h"

#include <ostream>

#include "display_text.h"

namespace dbk {

namespace {

// Strips spaces only, so a tab at either end stays, and a text of nothing but spaces comes back
// empty. For "  ab " the first kept index is 2 and the last 3, which gives a length of 3 - 2 + 1 =
// 2.
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// The index is read through file(), which dereferences the source, so the source must not be null
// and has to be in place before the read.
Examination examine(std::string name, std::shared_ptr<const GuideBytes> source) {
  Examination examination{std::move(name), std::move(source), {}};
  examination.index = read_guide_file(examination.file());
  return examination;
}

Examination examine(std::string name, ConstBytes file) {
  return examine(std::move(name), std::make_shared<MemoryBytes>(file));
}

std::string shown_bytes(std::string_view bytes, const ExaminerSettings& settings) {
  if (settings.raw) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  const std::u32string_view page = code_page_437();
  for (const char c : bytes) append_utf8(out, page[static_cast<unsigned char>(c)]);
  return out;
}

std::string shown_text(const StoredText& text, const ExaminerSettings& settings) {
  // Runs are expanded before the code page is applied; the other way round the marker FFh would
  // become U+00A0 and its count a character of its own.
  return shown_bytes(expand_space_runs(text), settings);
}

std::string quoted_text(const StoredText& text, const ExaminerSettings& settings) {
  return "\"" + shown_text(text, settings) + "\"";
}

std::string quoted_bytes(const StoredText& text, const ExaminerSettings& settings) {
  return "\"" + shown_bytes(text, settings) + "\"";
}

// Bytes from 80h up pass through unchanged, which keeps the UTF-8 sequences made by shown_bytes
// whole.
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

// Each call decodes the menus afresh; for many records, one EntryTitles kept across the calls does
// that once.
StoredText entry_title(const Examination& examination, std::size_t record) {
  return EntryTitles(examination).of(record);
}

// The reference is to the one kept title, so its text changes with the next call for another
// record.
const StoredText& EntryTitles::of(std::size_t record) {
  if (record != last_record_) {
    // The title is set before the record number, so that if decoding throws, the number does not
    // vouch for a title that was never made.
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
    if (const std::optional<std::size_t> owner = index.owning_list(record))
      return short_text_of(examination_.file(), index, *owner, entry.header.parent_index);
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
