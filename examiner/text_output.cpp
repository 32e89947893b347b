// Texts, JSON strings and diagnostic lines as dbkd writes them.
#include "text_output.h"

#include <ostream>

#include "code_page.h"

namespace dbk {

namespace {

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

std::string shown_bytes(std::string_view bytes, const ExaminerSettings& settings) {
  if (settings.raw) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  const std::u32string_view page = code_page_437();
  for (const char c : bytes) append_utf8(out, page[static_cast<unsigned char>(c)]);
  return out;
}

std::string shown_text(const StoredText& text, const ExaminerSettings& settings) {
  return shown_bytes(expand_space_runs(text), settings);
}

std::string quoted_text(const StoredText& text, const ExaminerSettings& settings) {
  return "\"" + shown_text(text, settings) + "\"";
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

void ExaminerOutput::pass_on_diagnostics() {
  // Large enough that a short report is written once, at the end.
  constexpr std::size_t held = 64 * 1024;
  if (err_stream == nullptr || err.size() < held) return;
  err_stream->write(err.data(), static_cast<std::streamsize>(err.size()));
  err.clear();
}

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
    for (std::size_t menu = 0; menu < index.menu_records; ++menu)
      menus_->push_back(decode_menu(examination_.file(), index, menu));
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

std::string diagnostic_line(const Examination& examination, const Finding& finding,
                            const ExaminerSettings& settings) {
  EntryTitles titles(examination);
  return diagnostic_line(examination, finding, settings, titles);
}

std::string diagnostic_line(const Examination& examination, const Finding& finding,
                            const ExaminerSettings& settings, EntryTitles& titles) {
  std::string line = examination.name + ": @" + std::to_string(finding.offset) + ": " +
                     (finding.severity == Severity::error ? "error: " : "warning: ") + finding.text;
  const std::string title = trimmed(shown_text(titles.of(finding.record), settings));
  if (!title.empty()) line += " (in \"" + title + "\")";
  return line + "\n";
}

}  // namespace dbk
