// dbkd info: what a database or an object file holds, in a few lines.
#include <algorithm>
#include <string>

#include "examiner.h"

namespace dbk {

namespace {

struct Counts {
  std::size_t short_lists = 0, long_entries = 0, see_also_links = 0, references = 0, marked = 0;
};

Counts count_records(const Examination& examination) {
  Counts counts;
  const GuideIndex& index = examination.index;
  std::size_t last_marked = Finding::no_record;
  for (const Finding& finding : index.findings) {
    if (!finding.readings || finding.record == last_marked) continue;
    last_marked = finding.record;
    ++counts.marked;
  }
  for (std::size_t k = index.menu_records; k < index.records.size(); ++k) {
    const RecordEntry& record = index.records[k];
    if (record.kind() == block_short_list) ++counts.short_lists;
    if (record.kind() == block_references) counts.references += record.header.count;
    if (record.kind() != block_long_entry) continue;
    ++counts.long_entries;
    if (!record.whole) continue;
    // The see-also list alone, without the lines in front of it.
    const std::optional<SeeAlsoView> see_also = read_see_also(examination.file(), index, k);
    if (see_also) counts.see_also_links += see_also->names.size();
  }
  return counts;
}

std::string target_kind(const GuideIndex& index, std::uint32_t position) {
  const std::optional<std::size_t> target = index.record_at(position);
  if (position == no_position || !target) return "";
  return " (" + record_kind_name(index.records[*target].kind(), *target < index.menu_records).substr(2) + ")";
}

// The mark of a record whose offsets and texts read in order disagree:
// the texts shown follow the offsets, other readers show others.
std::string marks(const GuideIndex& index, std::size_t record) {
  const bool marked = std::any_of(index.findings.begin(), index.findings.end(), [&](const Finding& finding) {
    return finding.record == record && finding.readings;
  });
  return marked ? " [read in order, the texts differ]" : "";
}

void write_menus(const Examination& examination, const ExaminerSettings& settings, std::string& out) {
  const GuideIndex& index = examination.index;
  out += "menus:          " + std::to_string(index.menu_records) + "\n";
  for (std::size_t menu = 0; menu < index.menu_records; ++menu) {
    if (!index.records[menu].whole) continue;
    const MenuView view = menu_as_shown(decode_menu(examination.file(), index, menu));
    out += "  menu " + std::to_string(menu + 1) + ": " + quoted_text(view.title, settings) + marks(index, menu) + "\n";
    for (std::size_t item = 0; item < view.item_positions.size(); ++item) {
      const std::uint32_t position = view.item_positions[item];
      out += "    item " + std::to_string(item + 1) + ": " + quoted_text(view.prompts[item], settings) +
             " -> " + position_text(position) + target_kind(index, position) + "\n";
    }
  }
}

// The kind of the file; a database's family, title, credits and menus.
void write_kind(const Examination& examination, const ExaminerSettings& settings, std::string& out) {
  const GuideIndex& index = examination.index;
  if (index.kind == GuideFileKind::database) {
    out += "kind:           database\n";
    out += std::string("family:         ") + family_name(index.family) + "\n";
    // The header's texts as readers show them: as stored, no space runs.
    out += "title:          " + quoted_bytes(database_title(index.database_header), settings) + "\n";
    const std::vector<StoredText> credits = database_credits(index.database_header);
    for (std::size_t line = 0; line < credits.size(); ++line)
      out += (line == 0 ? "credits:        " : "                ") + quoted_bytes(credits[line], settings) + "\n";
    write_menus(examination, settings, out);
  } else {
    out += index.kind == GuideFileKind::object ? "kind:           object file\n" : "kind:           unknown\n";
  }
}

// The numbers of records and links of a guide.
void write_counts(const Examination& examination, std::string& out) {
  const Counts counts = count_records(examination);
  out += "short lists:    " + std::to_string(counts.short_lists) + "\n";
  if (counts.marked > 0) out += "marked:         " + std::to_string(counts.marked) +
                                " records whose texts read in order differ from what their offsets give\n";
  out += "long entries:   " + std::to_string(counts.long_entries) + "\n";
  out += "see-also links: " + std::to_string(counts.see_also_links) + "\n";
  if (examination.index.kind == GuideFileKind::object)
    out += "references:     " + std::to_string(counts.references) + "\n";
}

}  // namespace

Status run_info(const Examination& examination, const ExaminerSettings& settings, ExaminerOutput& output) {
  const GuideIndex& index = examination.index;
  std::string& out = output.out;
  const bool guide = index.kind != GuideFileKind::unknown;
  out += "file:           " + examination.name + "\n";
  write_kind(examination, settings, out);
  if (guide) write_counts(examination, out);
  out += "size:           " + std::to_string(index.file_size) + " bytes\n";
  if (guide) out += std::string("complete:       ") + (index.complete ? "yes" : "no") + "\n";
  report_findings(examination, index.findings, settings, output);
  return index.has_errors() ? Status::failed : Status::ok;
}

}  // namespace dbk
