// dbkd check: the errors of structure that the reader found, then the
// hazards that make a database look broken in a reader, as warnings.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "examiner.h"
#include "short_text.h"
#include "text.h"

namespace dbk {

namespace {

// The hazards of one file, told in file order as they are found: the
// targets of every menu, short list and see-also list are gathered first
// (a flag per record), then each record is checked alone, and its
// warnings are told in the order of their offsets before the next record
// is read. The warnings of a record lie inside it, and the records follow
// one another, so that this order is the order of the whole file and no
// more than one record's warnings is held.
class Hazards {
 public:
  using Sink = std::function<void(const Finding&)>;

  Hazards(const Examination& examination, const ExaminerSettings& settings, const Sink& sink)
      : examination_(examination), index_(examination.index), settings_(settings), sink_(sink) {}

  void run() {
    const bool object = index_.kind == GuideFileKind::object;
    if (index_.kind == GuideFileKind::unknown) return;
    if (object) collect_patched_fields();
    reached_.assign(index_.records.size(), false);
    if (object && !index_.records.empty()) reached_.front() = true;
    for (std::size_t record = 0; record < index_.records.size(); ++record) collect_targets(record);
    // The header's warnings, at offsets in front of every record, and in
    // the order of their offsets.
    // A header cut short tells nothing of its marker.
    const std::size_t header_size = object ? sizeof(ObjectHeader) : database_header_size;
    if (!index_.complete && index_.file_size >= header_size)
      warn(object ? object_marker_offset : 0,
           object ? "incomplete: the marker at offset 2 is 58h, not 0" : "incomplete: the database begins with 'X'");
    if (index_.kind == GuideFileKind::database) check_header();
    tell_record_warnings();
    for (std::size_t record = 0; record < index_.records.size(); ++record) {
      check_record(record);
      tell_record_warnings();
    }
  }

 private:
  void warn(std::size_t offset, std::string text, std::size_t record = Finding::no_record) {
    found_.push_back({static_cast<std::uint32_t>(offset), Severity::warning, std::move(text), record});
  }

  void tell_record_warnings() {
    std::stable_sort(found_.begin(), found_.end(),
                     [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
    for (const Finding& finding : found_) sink_(finding);
    found_.clear();
  }

  std::string quoted(std::string_view text) const { return quoted_text(StoredText(text), settings_); }

  // The record that begins at a position is reached. The entries of a
  // list mostly lead to the records behind the last one reached.
  void reach(std::uint32_t position) {
    if (const std::optional<std::size_t> record = index_.record_at(position, last_reached_ + 1)) {
      reached_[*record] = true;
      last_reached_ = *record;
    }
  }

  // In an object file the linker patches the targets that the reference
  // block names; those may stay FFFFFFFFh until then.
  void collect_patched_fields() {
    for (std::size_t record = 0; record < index_.records.size(); ++record) {
      if (index_.records[record].kind() != block_references || !index_.records[record].whole) continue;
      for (const ReferenceView& reference : decode_references(examination_.file(), index_, record))
        patched_.push_back(reference.target);
    }
    std::sort(patched_.begin(), patched_.end());
  }

  bool patched(std::uint32_t field) const { return std::binary_search(patched_.begin(), patched_.end(), field); }

  void collect_targets(std::size_t record) {
    const RecordEntry& entry = index_.records[record];
    if (!entry.whole) return;
    if (record < index_.menu_records) {
      for (const std::uint32_t position : decode_menu(examination_.file(), index_, record).item_positions)
        reach(position);
    } else if (entry.kind() == block_short_list) {
      for (const ShortEntryView& item : decode_short_targets(examination_.file(), index_, record)) reach(item.target);
    } else if (entry.kind() == block_long_entry) {
      // The see-also list alone; the lines are read in the check.
      if (const std::optional<SeeAlsoView> list = read_see_also(examination_.file(), index_, record))
        for (const std::uint32_t target : list->targets) reach(target);
    }
  }

  void check_header() {
    const DatabaseHeader& header = index_.database_header;
    if (database_title(header).size() == max_title_length)
      warn(database_title_at, "the title has 39 characters, the most the linker keeps: it may have been cut");
    const std::vector<StoredText> credits = database_credits(header);
    for (std::size_t line = 0; line < credits.size(); ++line) {
      if (credits[line].size() == max_credit_length)
        warn(database_credit_at(line), "credit line " + std::to_string(line + 1) +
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
    const std::size_t texts = index_.records[record].body_offset() + menu_texts_at(view.item_positions.size());
    if (view.title.size() == max_menu_text_length)
      warn(texts, menu + ": the title has 41 characters, the most the linker keeps: it may have been cut", record);
    if (holds_marker(view.title)) warn(texts, menu + ": the title " + marker_hazard, record);
    for (std::size_t item = 0; item < view.item_positions.size(); ++item) {
      const std::string what = menu + " item " + std::to_string(item + 1) + " " + quoted(view.prompts[item]);
      if (view.prompts[item].size() == max_menu_text_length)
        warn(view.item_fields[item], what + ": the prompt has 41 characters, the most the linker keeps: it may have been cut",
             record);
      if (view.item_positions[item] == no_position)
        warn(view.item_fields[item], what + " leads nowhere (FFFFFFFFh)", record);
      if (holds_marker(view.prompts[item])) warn(view.item_fields[item], what + ": the prompt " + marker_hazard, record);
    }
  }

  void check_short_list(std::size_t record) {
    const std::vector<ShortEntryView> entries = decode_short_list(examination_.file(), index_, record);
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const ShortEntryView& item = entries[k];
      const auto what = [&] { return "short entry " + std::to_string(k + 1) + " " + quoted(item.text); };
      if (item.target == no_position && !patched(item.target_field))
        warn(item.target_field, what() + " leads nowhere (FFFFFFFFh)", record);
      check_text(item.text, item.text_field, what, record);
    }
  }

  void check_long_entry(std::size_t record) {
    const RecordEntry& entry = index_.records[record];
    if (!reached_[record]) warn(entry.offset, "long entry reached from no menu, short list or see-also", record);
    read_long_entry(examination_.file(), index_, record, long_entry_);
    const LongEntryBody& view = long_entry_;
    check_lines(view, record);
    if (!view.see_also) return;
    const SeeAlsoView& list = *view.see_also;
    if (list.targets.size() > max_shown_see_also)
      warn(list.offset, std::to_string(list.targets.size()) + " see-also names; readers show at most 20", record);
    for (std::size_t k = 0; k < list.targets.size(); ++k) {
      const StoredText name = k < list.names.size() ? list.names[k] : StoredText();
      if (holds_marker(name)) warn(list.target_fields[k], "see-also " + quoted(name) + ": the name " + marker_hazard, record);
      if (list.targets[k] != no_position || patched(list.target_fields[k])) continue;
      warn(list.target_fields[k], "see-also " + quoted(name) + " leads nowhere (FFFFFFFFh)", record);
    }
  }

  // Display codes readers do not know, and a space run whose count is the
  // marker byte again. Only a marker or a caret can begin one: the next of
  // each is searched for on its own and kept until the check has passed it.
  // `what` names the text; it is called only for a warning.
  template <typename Name>
  void check_text(std::string_view text, std::uint32_t field, const Name& what, std::size_t record) {
    std::size_t next_marker = text.find(marker), next_caret = text.find('^');
    for (std::size_t at = std::min(next_marker, next_caret); at < text.size(); at = std::min(next_marker, next_caret)) {
      const std::size_t from = check_code(text, at, field, what, record);
      if (next_marker < from) next_marker = text.find(marker, from);
      if (next_caret < from) next_caret = text.find('^', from);
    }
  }

  // The same for every line of a long entry, searching its whole text at
  // once, as most entries hold neither byte; each find is checked in its
  // line. A line ends at a zero byte, which begins nothing.
  void check_lines(const LongEntryBody& entry, std::size_t record) {
    if (entry.lines.empty()) return;
    const TextSpan& last = entry.lines.back();
    const std::string_view text = as_text(ConstBytes(entry.body).first(last.at + last.size));
    std::size_t line = 0;
    std::size_t next_marker = text.find(marker), next_caret = text.find('^');
    for (std::size_t at = std::min(next_marker, next_caret); at < text.size(); at = std::min(next_marker, next_caret)) {
      while (at >= entry.lines[line].at + entry.lines[line].size) ++line;
      const std::size_t start = entry.lines[line].at;
      const std::size_t from =
          start + check_code(entry.line(line), at - start, entry.line_field(line),
                             [&] { return "line " + std::to_string(line + 1); }, record);
      if (next_marker < from) next_marker = text.find(marker, from);
      if (next_caret < from) next_caret = text.find('^', from);
    }
  }

  // The marker or caret at `at` of a text; where the search goes on.
  template <typename Name>
  std::size_t check_code(std::string_view text, std::size_t at, std::uint32_t field, const Name& what,
                         std::size_t record) {
    if (text[at] == marker) {
      // dbkc stores a line that ends in FFh as it is; each reader makes
      // something else of a marker without its count.
      if (at + 1 == text.size())
        warn(field + at, what() + ": a byte FFh just before the text's zero byte, which readers show differently",
             record);
      if (at + 1 < text.size() && text[at + 1] == marker)
        warn(field + at + 1, what() + ": a space run whose count is FFh, the marker byte", record);
      return at + 2;  // past the count byte
    }
    const std::size_t length = display_code_length(text, at);
    if (length != 0) return at + length;
    warn(field + at, what() + ": unknown display code " + quoted(text.substr(at, 2)), record);
    return at + 1;
  }

  static constexpr char marker = static_cast<char>(run_marker);
  // Readers part ways over a space run in a menu text or a see-also name:
  // one shows a run in a menu as one space, another expands the runs of
  // see-also names.
  static constexpr const char* marker_hazard = "holds a byte FFh, which readers will show differently";
  static bool holds_marker(std::string_view text) { return text.find(marker) != std::string_view::npos; }

  const Examination& examination_;
  const GuideIndex& index_;
  const ExaminerSettings& settings_;
  const Sink& sink_;
  std::vector<bool> reached_;           // record: a menu, short list or see-also leads to it
  std::size_t last_reached_ = 0;
  std::vector<std::uint32_t> patched_;  // sorted: the fields the reference block patches
  std::vector<Finding> found_;          // the warnings of the record being checked
  LongEntryBody long_entry_;            // the long entry being checked; its memory serves the next
};

}  // namespace

std::vector<Finding> find_hazards(const Examination& examination, const ExaminerSettings& settings) {
  std::vector<Finding> found;
  Hazards(examination, settings, [&](const Finding& finding) { found.push_back(finding); }).run();
  return found;
}

namespace {

// The summary line, which says what the file was checked as.
std::string summary_line(const std::string& name, const std::string& kind, std::size_t errors, std::size_t warnings) {
  return name + " (" + kind + "): " + std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
         std::to_string(warnings) + (warnings == 1 ? " warning\n" : " warnings\n");
}

std::string kind_checked(const GuideIndex& index) {
  switch (index.kind) {
    case GuideFileKind::database: return std::string("database, ") + family_name(index.family) + " family";
    case GuideFileKind::object: return "object file";
    default: return "unknown file";
  }
}

// A guide source or a link file: its hazards by line.
Status check_source(const Examination& examination, const ExaminerSettings& settings, ExaminerOutput& output) {
  const SourceCheck checked = check_source_text(examination, settings, output);
  output.out += summary_line(examination.name, checked.link_file ? "link file" : "guide source", 0, checked.warnings);
  return settings.strict && checked.warnings > 0 ? Status::failed : Status::ok;
}

// A database or an object file: the reader's errors and warnings, then
// the hazards. The warnings are told as they are found, never held all at
// once.
Status check_guide(const Examination& examination, const ExaminerSettings& settings, ExaminerOutput& output) {
  const std::vector<Finding>& findings = examination.index.findings;
  report_findings(examination, findings, settings, output);
  const std::size_t errors = examination.index.error_count();
  std::size_t warnings = findings.size() - errors;
  EntryTitles titles(examination);
  Hazards(examination, settings, [&](const Finding& finding) {
    output.err += diagnostic_line(examination, finding, settings, titles);
    output.pass_on_diagnostics();
    ++warnings;
  }).run();
  output.out += summary_line(examination.name, kind_checked(examination.index), errors, warnings);
  const bool problems = errors > 0 || (settings.strict && warnings > 0);
  return problems ? Status::failed : Status::ok;
}

}  // namespace

Status run_check(const Examination& examination, const ExaminerSettings& settings, ExaminerOutput& output) {
  return is_source_text(examination) ? check_source(examination, settings, output)
                                     : check_guide(examination, settings, output);
}

}  // namespace dbk
