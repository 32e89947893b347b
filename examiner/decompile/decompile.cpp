// dbkd decompile: the guide source of an object file, such that dbkc
// compiles it back into the same bytes: short entries with their texts and
// "!file:" lines, long entries with their lines, see-also lines with their
// names (external ones whole, from the reference block).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "examiner.h"
#include "source_writing.h"

namespace dbk {

namespace {

class Decompiler {
 public:
  Decompiler(const Examination& examination, ExaminerOutput& output)
      : examination_(examination), index_(examination.index), output_(output) {}

  Status run() {
    if (index_.kind != GuideFileKind::object) {
      output_.err += examination_.name + ": @0: error: decompile takes an object file, not " +
                     (index_.kind == GuideFileKind::database ? "a database" : "this file") + "\n";
      return Status::failed;
    }
    if (index_.has_errors()) return Status::failed;
    collect_references();
    if (index_.records.front().kind() == block_short_list) {
      write_short_list_source();
    } else {
      write_long_entry(0);
    }
    return Status::ok;
  }

 private:
  void collect_references() {
    for (std::size_t record = 0; record < index_.records.size(); ++record) {
      if (index_.records[record].kind() != block_references) continue;
      references_ = decode_references(examination_.file(), index_, record);
    }
    for (std::size_t k = 0; k < references_.size(); ++k) {
      const ReferenceView& reference = references_[k];
      if (reference.kind == reference_file) files_[reference.short_index] = k;
      if (reference.kind == reference_see_also && reference.target != no_position) external_[reference.target] = k;
    }
  }

  bool orphan(std::size_t k) const {
    return references_[k].kind == reference_see_also && references_[k].target == no_position;
  }

  // An external name whose see-also line the compiler did not store (one
  // behind an entry's own, after an empty line) has no target; it is
  // written again behind the line that holds the reference before it.
  void write_orphans_behind(std::optional<std::size_t> last) {
    std::size_t k = last ? *last + 1 : 0;
    if (k < orphans_written_) return;
    std::string see_also;
    for (; k < references_.size() && orphan(k); ++k) see_also += " " + references_[k].name;
    orphans_written_ = k;
    if (see_also.empty()) return;
    line("");
    line("!seealso:" + see_also);
  }

  void line(const std::string& text) { output_.out += text + "\n"; }

  void write_short_list_source() {
    // The text in front of the first "!short:" line is the long entry that
    // belongs to no short entry.
    std::map<std::size_t, std::size_t> entry_of_short;
    for (std::size_t record = 1; record < index_.records.size(); ++record) {
      if (index_.records[record].kind() != block_long_entry) continue;
      const std::uint16_t owner = index_.records[record].header.parent_index;
      if (owner == no_parent) {
        write_long_entry(record);
      } else {
        entry_of_short.emplace(owner, record);
      }
    }
    const std::vector<ShortEntryView> entries = decode_short_list(examination_.file(), index_, 0);
    for (std::size_t k = 0; k < entries.size(); ++k) {
      line("!short:" + written_short_text(entries[k].text));
      if (const auto file = files_.find(k); file != files_.end()) {
        line("!file: " + references_[file->second].name);
        write_orphans_behind(file->second);
      } else if (const auto entry = entry_of_short.find(k); entry != entry_of_short.end()) {
        write_long_entry(entry->second);
      }
    }
  }

  void write_long_entry(std::size_t record) {
    const LongEntryView entry = decode_long_entry(examination_.file(), index_, record);
    // Empty lines at the start of a source are passed over; behind a
    // comment line they are text.
    if (output_.out.empty() && !entry.lines.empty() && entry.lines.front().empty()) line("'");
    // Written as a database's decompile writes them, so that dbkc stores
    // each line again as it is (a leading quote doubled, a marker it would
    // not make from spaces kept as its bytes).
    for (const StoredText& text : entry.lines) line(written_entry_line(text));
    if (!entry.see_also) return;
    std::string see_also = "!seealso: ";
    std::optional<std::size_t> last;
    const SeeAlsoView& list = *entry.see_also;
    for (std::size_t k = 0; k < list.names.size(); ++k) {
      const auto external = external_.find(list.target_fields[k]);
      if (external != external_.end()) last = external->second;
      see_also += (k ? " " : "") + (external != external_.end() ? references_[external->second].name
                                                                 : verbatim_internal_name(list.names[k]));
    }
    line(see_also);
    write_orphans_behind(last);
  }

  const Examination& examination_;
  const GuideIndex& index_;
  ExaminerOutput& output_;
  std::vector<ReferenceView> references_;       // in the order of the source
  std::map<std::size_t, std::size_t> files_;      // short index: its file reference
  std::map<std::uint32_t, std::size_t> external_;  // target field: its external reference
  std::size_t orphans_written_ = 0;               // references up to here are written
};

}  // namespace

Status run_decompile(const Examination& examination, const ExaminerSettings& settings, ExaminerOutput& output) {
  const Status status = Decompiler(examination, output).run();
  report_findings(examination, examination.index.findings, settings, output);
  return status;
}

}  // namespace dbk
