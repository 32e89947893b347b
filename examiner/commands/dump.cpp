// dbkd dump: every record in file order, as lines of text or as one JSON
// document with the same content. Each record's lines are passed on as
// they are made, so that memory holds the index and one record, never the
// dump.
#include <map>
#include <string>

#include "examiner.h"

namespace dbk {

namespace {

std::string kind_word(const GuideIndex& index, std::size_t record) {
  if (record < index.menu_records) return "menu";
  switch (index.records[record].kind()) {
    case block_short_list: return "short_list";
    case block_long_entry: return "long_entry";
    case block_references: return "references";
    default: return "unknown";
  }
}

std::string json_position(std::uint32_t position) {
  return position == no_position ? std::string("null") : std::to_string(position);
}

// The records whose offsets and texts read in order disagree, each with
// what was found: the dump follows the offsets and marks the record.
std::multimap<std::size_t, const Finding*> marked_records(const GuideIndex& index) {
  std::multimap<std::size_t, const Finding*> marks;
  for (const Finding& finding : index.findings)
    if (finding.readings) marks.emplace(finding.record, &finding);
  return marks;
}

std::string reference_kind_word(std::uint16_t kind) {
  if (kind == reference_file) return "file";
  if (kind == reference_see_also) return "see_also";
  return std::to_string(kind);
}

// What both dumps read and write into.
class Dump {
 public:
  Dump(const Examination& examination, const ExaminerSettings& settings, ExaminerOutput& output)
      : examination_(examination), settings_(settings), output_(output), out_(output.out),
        marks_(marked_records(examination.index)) {}

 protected:
  const Examination& examination_;
  const ExaminerSettings& settings_;
  ExaminerOutput& output_;
  std::string& out_;  // output_.out
  std::multimap<std::size_t, const Finding*> marks_;
};

// The dump as lines of text.
class TextDump : Dump {
 public:
  using Dump::Dump;

  void run() {
    const GuideIndex& index = examination_.index;
    if (index.kind == GuideFileKind::database) {
      out_ += "@0 database header (" + std::string(family_name(index.family)) + " family): marker " +
              std::string(1, static_cast<char>(index.database_header.signature[0])) + ", " +
              std::to_string(index.database_header.menu_count) + " menus, title " +
              quoted_bytes(database_title(index.database_header), settings_) + "\n";
      for (const StoredText& line : database_credits(index.database_header))
        out_ += "  credit " + quoted_bytes(line, settings_) + "\n";
    } else if (index.kind == GuideFileKind::object) {
      out_ += "@0 object header: " + std::string(index.complete ? "complete" : "incomplete") + ", version " +
              std::to_string(index.object_header.version) + "\n";
    }
    for (std::size_t record = 0; record < index.records.size(); ++record) {
      write_record(record);
      output_.pass_on_output();
    }
  }

 private:
  void write_record(std::size_t record) {
    const GuideIndex& index = examination_.index;
    const RecordEntry& entry = index.records[record];
    const BlockHeader& header = entry.header;
    const std::string kind = kind_word(index, record);
    out_ += "@" + std::to_string(entry.offset) + " " + kind + " body " + std::to_string(header.body_size);
    if (record < index.menu_records) {
      out_ += " texts " + std::to_string(header.count) + " table " + std::to_string(header.see_also_offset) + "\n";
      write_marks(record);
      if (entry.whole) write_menu(record);
      return;
    }
    out_ += " count " + std::to_string(header.count) + " see-also " + std::to_string(header.see_also_offset) +
            " parent " + position_text(header.parent_position) + " #" + std::to_string(header.parent_index) +
            " menu " + std::to_string(header.menu_index) + " item " + std::to_string(header.item_index) +
            " previous " + position_text(header.previous_position) + " next " +
            position_text(header.next_position) + "\n";
    write_marks(record);
    if (!entry.whole) return;
    if (header.kind == block_short_list) {
      for (const ShortEntryView& item : decode_short_list(examination_.file(), index, record))
        out_ += "  short -> " + position_text(item.target) + " " + quoted_text(item.text, settings_) + "\n";
    } else if (header.kind == block_long_entry) {
      const LongEntryView view = decode_long_entry(examination_.file(), index, record);
      for (const StoredText& line : view.lines) out_ += "  | " + shown_text(line, settings_) + "\n";
      if (view.see_also) {
        for (std::size_t k = 0; k < view.see_also->targets.size(); ++k)
          out_ += "  see also -> " + position_text(view.see_also->targets[k]) + " " +
                  quoted_text(k < view.see_also->names.size() ? view.see_also->names[k] : StoredText(), settings_) +
                  "\n";
      }
    } else if (header.kind == block_references) {
      for (const ReferenceView& reference : decode_references(examination_.file(), index, record))
        out_ += "  reference " + reference_kind_word(reference.kind) + " patch " + position_text(reference.target) +
                " parent " + position_text(reference.parent) + " #" + std::to_string(reference.short_index) + " " +
                quoted_text(reference.name, settings_) + "\n";
    }
  }

  void write_marks(std::size_t record) {
    const auto [first, last] = marks_.equal_range(record);
    for (auto mark = first; mark != last; ++mark) out_ += "  ! " + finding_text(*mark->second, settings_) + "\n";
  }

  void write_menu(std::size_t record) {
    const MenuView view = menu_as_shown(decode_menu(examination_.file(), examination_.index, record));
    out_ += "  title " + quoted_text(view.title, settings_) + "\n";
    for (std::size_t item = 0; item < view.item_positions.size(); ++item)
      out_ += "  item -> " + position_text(view.item_positions[item]) + " " +
              quoted_text(view.prompts[item], settings_) + "\n";
  }
};

// The dump as one JSON document.
class JsonDump : Dump {
 public:
  using Dump::Dump;

  void run() {
    const GuideIndex& index = examination_.index;
    const char* kind = index.kind == GuideFileKind::database ? "database"
                       : index.kind == GuideFileKind::object ? "object"
                                                             : "unknown";
    out_ += "{\n  \"file\": " + json_string(examination_.name) + ",\n  \"kind\": \"" + kind + "\",\n";
    out_ += "  \"size\": " + std::to_string(index.file_size) + ",\n";
    out_ += std::string("  \"complete\": ") + (index.complete ? "true" : "false") + ",\n";
    if (index.kind == GuideFileKind::database) {
      const DatabaseHeader& header = index.database_header;
      const std::string magic(as_text(header.signature));
      out_ += "  \"family\": \"" + std::string(family_name(index.family)) + "\",\n";
      out_ += "  \"magic\": " + json_string(shown_bytes(magic, settings_)) + ",\n";
      out_ += "  \"menu_count\": " + std::to_string(header.menu_count) + ",\n";
      out_ += "  \"title\": " + header_text(database_title(header)) + ",\n  \"credits\": [";
      const std::vector<StoredText> credits = database_credits(header);
      for (std::size_t line = 0; line < credits.size(); ++line) out_ += (line ? ", " : "") + header_text(credits[line]);
      out_ += "],\n";
    }
    out_ += "  \"records\": [";
    for (std::size_t record = 0; record < index.records.size(); ++record) {
      out_ += record ? ",\n    " : "\n    ";
      write_record(record);
      output_.pass_on_output();
    }
    out_ += index.records.empty() ? "],\n" : "\n  ],\n";
    write_findings("errors", Severity::error);
    out_ += ",\n";
    write_findings("warnings", Severity::warning);
    out_ += "\n}\n";
  }

 private:
  std::string text(const StoredText& stored) const { return json_string(shown_text(stored, settings_)); }
  std::string header_text(const StoredText& stored) const { return json_string(shown_bytes(stored, settings_)); }

  // The reader's findings of one severity: errors of structure, or what
  // is unusual but read on.
  void write_findings(const char* name, Severity severity) {
    out_ += "  \"" + std::string(name) + "\": [";
    bool first = true;
    for (const Finding& finding : examination_.index.findings) {
      if (finding.severity != severity) continue;
      out_ += first ? "\n    " : ",\n    ";
      first = false;
      out_ += "{\"offset\": " + std::to_string(finding.offset) + ", \"text\": " + json_string(finding.text) + "}";
    }
    out_ += first ? "]" : "\n  ]";
  }

  void write_marks(std::size_t record) {
    const auto [first, last] = marks_.equal_range(record);
    if (first == last) return;
    out_ += ", \"marks\": [";
    for (auto mark = first; mark != last; ++mark)
      out_ += (mark == first ? "" : ", ") + json_string(finding_text(*mark->second, settings_));
    out_ += "]";
  }

  void write_record(std::size_t record) {
    const GuideIndex& index = examination_.index;
    const RecordEntry& entry = index.records[record];
    const BlockHeader& header = entry.header;
    out_ += "{\"offset\": " + std::to_string(entry.offset) + ", \"kind\": \"" + kind_word(index, record) +
            "\", \"body_size\": " + std::to_string(header.body_size) + ", \"whole\": " +
            (entry.whole ? "true" : "false");
    if (record < index.menu_records) {
      out_ += ", \"text_count\": " + std::to_string(header.count) +
              ", \"position_table_size\": " + std::to_string(header.see_also_offset);
      write_marks(record);
      if (entry.whole) {
        const MenuView view = menu_as_shown(decode_menu(examination_.file(), index, record));
        out_ += ", \"title\": " + text(view.title) + ", \"items\": [";
        for (std::size_t item = 0; item < view.item_positions.size(); ++item)
          out_ += std::string(item ? ", " : "") + "{\"prompt\": " + text(view.prompts[item]) +
                  ", \"target\": " + json_position(view.item_positions[item]) + "}";
        out_ += "]";
      }
      out_ += "}";
      return;
    }
    out_ += ", \"count\": " + std::to_string(header.count) +
            ", \"see_also_offset\": " + std::to_string(header.see_also_offset) +
            ", \"parent_index\": " + std::to_string(header.parent_index) +
            ", \"parent_position\": " + json_position(header.parent_position) +
            ", \"menu_index\": " + std::to_string(header.menu_index) +
            ", \"item_index\": " + std::to_string(header.item_index) +
            ", \"previous_position\": " + json_position(header.previous_position) +
            ", \"next_position\": " + json_position(header.next_position);
    write_marks(record);
    if (entry.whole) write_body(record);
    out_ += "}";
  }

  void write_body(std::size_t record) {
    const GuideIndex& index = examination_.index;
    const std::uint16_t kind = index.records[record].kind();
    if (kind == block_short_list) {
      out_ += ", \"entries\": [";
      bool first = true;
      for (const ShortEntryView& item : decode_short_list(examination_.file(), index, record)) {
        out_ += std::string(first ? "" : ", ") + "{\"text\": " + text(item.text) +
                ", \"target\": " + json_position(item.target) + "}";
        first = false;
      }
      out_ += "]";
    } else if (kind == block_long_entry) {
      const LongEntryView view = decode_long_entry(examination_.file(), index, record);
      out_ += ", \"lines\": [";
      for (std::size_t line = 0; line < view.lines.size(); ++line) out_ += (line ? ", " : "") + text(view.lines[line]);
      out_ += "]";
      if (view.see_also) {
        out_ += ", \"see_also\": [";
        for (std::size_t k = 0; k < view.see_also->targets.size(); ++k)
          out_ += std::string(k ? ", " : "") + "{\"name\": " +
                  text(k < view.see_also->names.size() ? view.see_also->names[k] : StoredText()) +
                  ", \"target\": " + json_position(view.see_also->targets[k]) + "}";
        out_ += "]";
      }
    } else if (kind == block_references) {
      out_ += ", \"references\": [";
      bool first = true;
      for (const ReferenceView& reference : decode_references(examination_.file(), index, record)) {
        out_ += std::string(first ? "" : ", ") + "{\"kind\": " + json_string(reference_kind_word(reference.kind)) +
                ", \"name\": " + text(reference.name) + ", \"target\": " + json_position(reference.target) +
                ", \"parent\": " + json_position(reference.parent) +
                ", \"short_index\": " + std::to_string(reference.short_index) + "}";
        first = false;
      }
      out_ += "]";
    }
  }
};

}  // namespace

Status run_dump(const Examination& examination, const ExaminerSettings& settings, ExaminerOutput& output) {
  if (settings.json) {
    JsonDump(examination, settings, output).run();
  } else {
    TextDump(examination, settings, output).run();
  }
  report_findings(examination, examination.index.findings, settings, output);
  return examination.index.has_errors() ? Status::failed : Status::ok;
}

}  // namespace dbk
