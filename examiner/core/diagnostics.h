// The one form of every diagnostic line: "FILE: @OFFSET: error: text (in
// "Title")", the title that of the entry the record belongs to.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "database_reader.h"
#include "examination.h"

namespace dbk {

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

// The reader's errors as diagnostic lines.
void report_findings(const Examination& examination, const std::vector<Finding>& findings,
                     const ExaminerSettings& settings, ExaminerOutput& output);

}  // namespace dbk
