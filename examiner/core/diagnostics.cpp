// Diagnostic lines, with the title of the entry each is in.
#include "diagnostics.h"

#include "display_text.h"
#include "shown_text.h"

namespace dbk {

namespace {

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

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

void report_findings(const Examination& examination, const std::vector<Finding>& findings,
                     const ExaminerSettings& settings, ExaminerOutput& output) {
  EntryTitles titles(examination);
  for (const Finding& finding : findings) {
    output.err += diagnostic_line(examination, finding, settings, titles);
    output.pass_on_diagnostics();
  }
}

}  // namespace dbk
