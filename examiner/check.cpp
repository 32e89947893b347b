// dbkd check: the errors of structure that the reader found, then the
// hazards that make a database look broken in a reader, as warnings.
#include <algorithm>
#include <set>
#include <string>

#include "examiner.h"
#include "short_text.h"
#include "text.h"

namespace dbk {

namespace {

class Hazards {
 public:
  Hazards(const Examination& examination, const ExaminerSettings& settings)
      : examination_(examination), index_(examination.index), settings_(settings) {}

  std::vector<Finding> run() {
    const bool object = index_.kind == GuideFileKind::object;
    if (index_.kind == GuideFileKind::unknown) return {};
    if (object) collect_patched_fields();
    if (object && !index_.records.empty()) reached_.insert(index_.records.front().offset);
    for (std::size_t record = 0; record < index_.records.size(); ++record) collect_targets(record);
    if (!index_.complete)
      warn(object ? object_marker_offset : 0,
           object ? "incomplete: the marker at offset 2 is 58h, not 0" : "incomplete: the database begins with 'X'");
    if (index_.kind == GuideFileKind::database) check_header();
    for (std::size_t record = 0; record < index_.records.size(); ++record) check_record(record);
    std::stable_sort(found_.begin(), found_.end(),
                     [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
    return found_;
  }

 private:
  void warn(std::size_t offset, std::string text, std::size_t record = Finding::no_record) {
    found_.push_back({static_cast<std::uint32_t>(offset), Severity::warning, std::move(text), record});
  }

  std::string quoted(const StoredText& text) const { return quoted_text(text, settings_); }

  // In an object file the linker patches the targets that the reference
  // block names; those may stay FFFFFFFFh until then.
  void collect_patched_fields() {
    for (std::size_t record = 0; record < index_.records.size(); ++record) {
      if (index_.records[record].kind() != block_references || !index_.records[record].whole) continue;
      for (const ReferenceView& reference : decode_references(examination_.file(), index_, record))
        patched_.insert(reference.target);
    }
  }

  void collect_targets(std::size_t record) {
    const RecordEntry& entry = index_.records[record];
    if (!entry.whole) return;
    if (record < index_.menu_records) {
      for (const std::uint32_t position : decode_menu(examination_.file(), index_, record).item_positions)
        reached_.insert(position);
    } else if (entry.kind() == block_short_list) {
      for (const ShortEntryView& item : decode_short_list(examination_.file(), index_, record))
        reached_.insert(item.target);
    } else if (entry.kind() == block_long_entry) {
      const LongEntryView view = decode_long_entry(examination_.file(), index_, record);
      if (view.see_also)
        for (const std::uint32_t target : view.see_also->targets) reached_.insert(target);
    }
  }

  void check_header() {
    const DatabaseHeader& header = index_.database_header;
    if (database_title(header).size() == max_title_length)
      warn(8, "the title has 39 characters, the most the linker keeps: it may have been cut");
    const std::vector<StoredText> credits = database_credits(header);
    for (std::size_t line = 0; line < credits.size(); ++line) {
      if (credits[line].size() == max_credit_length)
        warn(48 + 66 * line, "credit line " + std::to_string(line + 1) +
                                 " has 65 characters, the most the linker keeps: it may have been cut");
    }
  }

  void check_record(std::size_t record) {
    const RecordEntry& entry = index_.records[record];
    if (!entry.whole) return;
    if (record < index_.menu_records) {
      check_menu(record);
    } else if (entry.kind() == block_short_list) {
      check_short_list(record);
    } else if (entry.kind() == block_long_entry) {
      check_long_entry(record);
    }
  }

  void check_menu(std::size_t record) {
    const MenuView view = decode_menu(examination_.file(), index_, record);
    const std::string menu = "menu " + std::to_string(record + 1);
    const std::size_t texts = index_.records[record].body_offset() + 12 * view.item_positions.size() + 8;
    if (view.title.size() == max_menu_text_length)
      warn(texts, menu + ": the title has 41 characters, the most the linker keeps: it may have been cut", record);
    for (std::size_t item = 0; item < view.item_positions.size(); ++item) {
      const std::string what = menu + " item " + std::to_string(item + 1) + " " + quoted(view.prompts[item]);
      if (view.prompts[item].size() == max_menu_text_length)
        warn(view.item_fields[item], what + ": the prompt has 41 characters, the most the linker keeps: it may have been cut",
             record);
      if (view.item_positions[item] == no_position)
        warn(view.item_fields[item], what + " leads nowhere (FFFFFFFFh)", record);
    }
  }

  void check_short_list(std::size_t record) {
    const std::vector<ShortEntryView> entries = decode_short_list(examination_.file(), index_, record);
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const ShortEntryView& item = entries[k];
      const std::string what = "short entry " + std::to_string(k + 1) + " " + quoted(item.text);
      if (item.target == no_position && !patched_.contains(item.target_field))
        warn(item.target_field, what + " leads nowhere (FFFFFFFFh)", record);
      check_text(item.text, item.text_field, what, record);
    }
  }

  void check_long_entry(std::size_t record) {
    const RecordEntry& entry = index_.records[record];
    if (!reached_.contains(entry.offset))
      warn(entry.offset, "long entry reached from no menu, short list or see-also", record);
    const LongEntryView view = decode_long_entry(examination_.file(), index_, record);
    for (std::size_t line = 0; line < view.lines.size(); ++line)
      check_text(view.lines[line], view.line_fields[line], "line " + std::to_string(line + 1), record);
    if (!view.see_also) return;
    const SeeAlsoView& list = *view.see_also;
    if (list.targets.size() > max_shown_see_also)
      warn(list.offset, std::to_string(list.targets.size()) + " see-also names; readers show at most 20", record);
    for (std::size_t k = 0; k < list.targets.size(); ++k) {
      if (list.targets[k] != no_position || patched_.contains(list.target_fields[k])) continue;
      const StoredText name = k < list.names.size() ? list.names[k] : StoredText();
      warn(list.target_fields[k], "see-also " + quoted(name) + " leads nowhere (FFFFFFFFh)", record);
    }
  }

  // Display codes readers do not know, and a space run whose count is the
  // marker byte again.
  void check_text(const StoredText& text, std::uint32_t field, const std::string& what, std::size_t record) {
    for (std::size_t at = 0; at < text.size(); ++at) {
      const Byte c = static_cast<Byte>(text[at]);
      if (c == run_marker) {
        if (at + 1 < text.size() && static_cast<Byte>(text[at + 1]) == run_marker)
          warn(field + at + 1, what + ": a space run whose count is FFh, the marker byte", record);
        ++at;
      } else if (c == '^') {
        const std::size_t length = display_code_length(text, at);
        if (length == 0) {
          warn(field + at, what + ": unknown display code " + quoted(text.substr(at, 2)), record);
        } else {
          at += length - 1;
        }
      }
    }
  }

  const Examination& examination_;
  const GuideIndex& index_;
  const ExaminerSettings& settings_;
  std::set<std::uint32_t> reached_;
  std::set<std::uint32_t> patched_;
  std::vector<Finding> found_;
};

}  // namespace

std::vector<Finding> find_hazards(const Examination& examination, const ExaminerSettings& settings) {
  return Hazards(examination, settings).run();
}

Verdict run_check(const Examination& examination, const ExaminerSettings& settings, ExaminerOutput& output) {
  if (is_source_text(examination)) {
    const std::size_t warnings = check_source_text(examination, settings, output);
    output.out += examination.name + ": 0 errors, " + std::to_string(warnings) +
                  (warnings == 1 ? " warning\n" : " warnings\n");
    return settings.strict && warnings > 0 ? Verdict::problems : Verdict::clean;
  }
  const std::vector<Finding>& errors = examination.index.findings;
  const std::vector<Finding> warnings = find_hazards(examination, settings);
  report_findings(examination, errors, settings, output);
  report_findings(examination, warnings, settings, output);
  output.out += examination.name + ": " + std::to_string(errors.size()) + (errors.size() == 1 ? " error, " : " errors, ") +
                std::to_string(warnings.size()) + (warnings.size() == 1 ? " warning\n" : " warnings\n");
  const bool problems = !errors.empty() || (settings.strict && !warnings.empty());
  return problems ? Verdict::problems : Verdict::clean;
}

}  // namespace dbk
