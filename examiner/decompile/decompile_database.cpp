// dbkd decompile of a database: the object files linked into it are found
// again (link_plan), and each becomes a guide source, with the link file
// beside them. Every see-also name is written in the form whose rule leads
// where the database leads (name_rules). What dbkc and dbkl would build
// from the written files is worked out record by record as they are
// written and compared with the database (rebuild_model), so that every
// difference is told by offset and reason.
#include <algorithm>

#include "examiner.h"
#include "guide_lines.h"
#include "link_plan.h"
#include "name_rules.h"
#include "rebuild_differences.h"
#include "rebuild_model.h"
#include "short_texts.h"
#include "source_writing.h"
#include "text.h"

namespace dbk {

namespace {

class SourceFiles {
 public:
  SourceFiles(const Examination& examination, const ExaminerSettings& settings, const SourceWriter& writer)
      : examination_(examination), index_(examination.index), writer_(writer), texts_(examination),
        plan_(recover_link_plan(examination, settings, texts_, differences_)),
        names_(examination, settings, plan_, texts_, differences_),
        model_(examination, plan_, texts_, differences_) {}

  // The sources and the link file written; the differences the rebuilt
  // database would have, in file order.
  bool run(std::vector<Finding>& differences) {
    if (!write_link_file()) return false;
    for (std::size_t p = 0; p < plan_.parts.size(); ++p)
      if (!write_source(p)) return false;
    model_.compare_header_and_menus();
    model_.compare_layout();
    differences = std::move(differences_).in_file_order();
    return true;
  }

  const std::string& link_stem() const { return plan_.link_stem; }

 private:
  const std::vector<RecordEntry>& records() const { return index_.records; }

  bool write_link_file() {
    std::string out;
    const DatabaseHeader& header = index_.database_header;
    const StoredText title = database_title(header);
    if (!title.empty()) {
      const std::string written = written_link_text(title);
      out += "!name: " + written + "\n";
      model_.expect_title(written);
    }
    const std::vector<StoredText> credits = database_credits(header);
    std::size_t lines = credits.size();
    while (lines > 0 && credits[lines - 1].empty()) --lines;
    if (lines > 0) out += "!credits:\n";
    for (std::size_t k = 0; k < lines; ++k) {
      std::string written = written_link_text(credits[k]);
      // A comment or a keyword line would not be a credit line.
      if ((written.starts_with("'") && !written.starts_with("''")) ||
          match_keyword(as_bytes(written), 0, link_keywords))
        written = " " + written;
      out += written + "\n";
      model_.expect_credit_line(k, written);
    }
    std::size_t item_number = 0;
    for (std::size_t m = 0; m < plan_.menus.size(); ++m) {
      const MenuView& menu = plan_.menus[m];
      std::vector<std::string> texts;
      std::string title_written = written_menu_text(menu.title);
      if (stored_menu_text(title_written).empty()) title_written = "-";
      out += "!menu: " + title_written + "\n";
      texts.push_back(stored_menu_text(title_written));
      for (const StoredText& stored_prompt : menu.prompts) {
        std::string prompt = written_menu_text(stored_prompt);
        if (stored_menu_text(prompt).empty()) prompt = "-";
        // Indented, an item line is neither a comment nor a keyword line.
        out += "  " + prompt + "  " + plan_.parts[plan_.item_parts[item_number++]].stem + ".ngo\n";
        texts.push_back(stored_menu_text(prompt));
      }
      model_.expect_menu(m, texts);
    }
    return writer_(plan_.link_stem + ".lnk", out);
  }

  bool write_source(std::size_t p) {
    const Part& part = plan_.parts[p];
    // One buffer for every source, so that its memory is taken once.
    std::string& out = source_text_;
    out.clear();
    if (part.placeholder()) {
      out = "-\n";
    } else if (records()[part.first].kind() == block_long_entry) {
      write_entry(p, part.first, no_parent, out);
    } else {
      write_short_list_source(p, out);
    }
    return writer_(part.stem + ".txt", out);
  }

  // A short-list source: the text in front of the first "!short:" line (a
  // long entry of no short entry), then each short entry with its own.
  void write_short_list_source(std::size_t p, std::string& out) {
    const Part& part = plan_.parts[p];
    if (part.lead) write_entry(p, *part.lead, no_parent, out);
    for (std::size_t k = 0; k < part.shorts.size(); ++k) {
      const ShortEntry& entry = part.shorts[k];
      out += "!short:" + written_short_text(texts_.of(plan_.parts, p).stored[k]) + "\n";
      if (entry.kind == ShortKind::file) {
        out += "!file: " + plan_.parts[entry.part].stem + ".ngo\n";
      } else if (entry.kind == ShortKind::own) {
        write_entry(p, entry.record, static_cast<std::uint16_t>(k), out);
      }
    }
    model_.model_short_list(p);
    // What the source does not hold, the rebuilt database lacks; what it
    // holds in another order moves.
    const std::vector<std::size_t>& written = part.written;
    std::vector<std::size_t> sorted = written;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t r = part.first; r < part.end; ++r)
      if (!std::binary_search(sorted.begin(), sorted.end(), r))
        differences_.add(records()[r].offset,
                         "a long entry that no short entry leads to; the rebuilt database leaves it out", r);
    if (sorted == written) return;
    const auto moved = std::mismatch(written.begin(), written.end(), sorted.begin()).second;
    differences_.add(records()[*moved].offset,
                     "long entries in another order than their short entries; the rebuilt database holds them in "
                     "the order of the short entries",
                     *moved);
  }

  void write_entry(std::size_t p, std::size_t record, std::uint16_t owner, std::string& out) {
    read_long_entry(examination_.file(), index_, record, entry_);
    const LongEntryBody& entry = entry_;
    // Empty lines at the start of a source are passed over; behind a
    // comment line they are text.
    if (out.empty() && !entry.lines.empty() && entry.lines.front().size == 0) out += "'\n";
    const ConstBytes rebuilt_lines = write_entry_lines(entry, out, rebuilt_lines_);
    std::vector<NameChoice> names;
    if (entry.see_also) {
      std::string line = "!seealso: ";
      for (std::size_t k = 0; k < entry.see_also->names.size(); ++k) {
        names.push_back(names_.choose(p, record, entry.see_also->names[k], entry.see_also->targets[k],
                                      entry.see_also->target_fields[k]));
        line += (k ? " " : "") + names.back().written;
      }
      out += line + "\n";
    }
    if (entry.lines.empty() && !entry.see_also)
      differences_.add(records()[record].offset, "a long entry without a line; the rebuilt database has none", record);
    model_.model_long_entry(p, record, owner, entry.lines.size(), rebuilt_lines, entry.see_also ? &names : nullptr,
                            entry.body);
  }

  const Examination& examination_;
  const GuideIndex& index_;
  const SourceWriter& writer_;
  RebuildDifferences differences_;
  ShortTextCache texts_;
  const LinkPlan plan_;
  NameRules names_;
  RebuildModel model_;
  // The memory of one record at a time, used again for the next.
  LongEntryBody entry_;
  ByteBuffer rebuilt_lines_;
  std::string source_text_;  // the source being written
};

}  // namespace

Status run_decompile_database(const Examination& examination, const ExaminerSettings& settings,
                               const SourceWriter& writer, ExaminerOutput& output) {
  report_findings(examination, examination.index.findings, settings, output);
  if (examination.index.kind != GuideFileKind::database || examination.index.has_errors()) return Status::failed;
  SourceFiles sources(examination, settings, writer);
  std::vector<Finding> differences;
  if (!sources.run(differences)) return Status::failed;
  // The first differences tell what is wrong; the rest follow from them.
  constexpr std::size_t shown_differences = 50;
  for (std::size_t k = 0; k < differences.size() && k < shown_differences; ++k)
    output.err += diagnostic_line(examination, differences[k], settings);
  if (differences.size() > shown_differences)
    output.err += examination.name + ": warning: " + std::to_string(differences.size() - shown_differences) +
                  " more differences\n";
  output.out += "sources written; rebuild with: dbkc '*.txt' && dbkl " + sources.link_stem() + ".lnk\n";
  if (examination.index.family == DatabaseFamily::eh)
    output.out += std::string("an EH database: the rebuilt one begins with 'NG', as dbkl writes") +
                  (differences.empty() ? ", and every other byte is as here\n" : "\n");
  return differences.empty() ? Status::ok : Status::failed;
}

}  // namespace dbk
