// How dbkd shows what it read: texts of the file in UTF-8 (code page 437
// bytes as their Unicode characters) or as their bytes, JSON strings, and
// the one form of every diagnostic line.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database_reader.h"

namespace dbk {

// The settings of one run, as the command line gave them.
struct ExaminerSettings {
  bool raw = false;     // texts as their bytes instead of UTF-8
  bool json = false;    // dump: one JSON document
  bool strict = false;  // check: warnings count for the exit code
};

// What a subcommand writes: its standard output and its diagnostics.
struct ExaminerOutput {
  std::string out;
  std::string err;
  // Where diagnostics go while a subcommand runs, when set: a subcommand
  // that may make many calls pass_on_diagnostics, so that a long report is
  // not held whole. Unset, `err` keeps everything.
  std::ostream* err_stream = nullptr;
  // Where standard output goes while a subcommand runs, when set, in the
  // same way: a subcommand whose output grows with the file (dump) calls
  // pass_on_output after each record. Unset, `out` keeps everything.
  std::ostream* out_stream = nullptr;

  // Writes `err` to err_stream and empties it once it has grown large.
  void pass_on_diagnostics();
  // Writes `out` to out_stream and empties it once it has grown large.
  void pass_on_output();
};

// A file given to a subcommand, with the index of its records. The bytes
// are read from `source` as each record is needed.
struct Examination {
  std::string name;
  std::shared_ptr<const GuideBytes> source;
  GuideIndex index;

  const GuideBytes& file() const { return *source; }
  // The whole file, for a guide source or a link file, which is text.
  std::vector<Byte> whole_file() const { return stored_bytes(*source, 0, source->size()); }
};

Examination examine(std::string name, std::shared_ptr<const GuideBytes> source);
// A file held in memory, which must outlive the examination.
Examination examine(std::string name, ConstBytes file);

// Bytes as shown: each through the code page into UTF-8, or unchanged.
std::string shown_bytes(std::string_view bytes, const ExaminerSettings& settings);
// A stored text as shown: space runs expanded, display codes as written.
std::string shown_text(const StoredText& text, const ExaminerSettings& settings);
// The same in double quotes, for a message.
std::string quoted_text(const StoredText& text, const ExaminerSettings& settings);
// A stored text's bytes in double quotes, space runs not expanded: the
// header's texts, where readers take FFh for no marker.
std::string quoted_bytes(const StoredText& text, const ExaminerSettings& settings);

// A shown text as a JSON string, with its quotes.
std::string json_string(std::string_view shown);

// A position, or "none" for FFFFFFFFh.
std::string position_text(std::uint32_t position);

// The title of the entry a record belongs to (a menu's title, the prompt
// that leads to a record, the short text that owns a long entry); empty
// when it has none.
StoredText entry_title(const Examination& examination, std::size_t record);

// The titles of entries for a run of diagnostics: the menus are decoded
// once, and the title of the last record asked for is kept, as the
// diagnostics of one record come together.
class EntryTitles {
 public:
  explicit EntryTitles(const Examination& examination) : examination_(examination) {}
  // What entry_title gives.
  const StoredText& of(std::size_t record);

 private:
  StoredText title_of(std::size_t record);

  const Examination& examination_;
  std::optional<std::vector<MenuView>> menus_;
  std::size_t last_record_ = Finding::no_record;
  StoredText last_title_;
};

// What a finding says, with both readings where it has two.
std::string finding_text(const Finding& finding, const ExaminerSettings& settings);

// "FILE: @OFFSET: error: text (in "Title")" with a line end.
std::string diagnostic_line(const Examination& examination, const Finding& finding,
                            const ExaminerSettings& settings);
// The same with the titles taken from `titles`.
std::string diagnostic_line(const Examination& examination, const Finding& finding,
                            const ExaminerSettings& settings, EntryTitles& titles);

}  // namespace dbk
