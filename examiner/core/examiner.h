// The subcommands of dbkd. Each takes a file already read into memory and
// writes its output and its diagnostics into strings, so that it runs the
// same from main, from the tests and from the fuzz target. Each gives
// Status::ok for a clean file and Status::failed where it found problems
// (exit code 1), which it has said in the diagnostics.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "display_text.h"
#include "examination.h"
#include "shown_text.h"
#include "status.h"

namespace dbk {

// Readers show at most this many see-also names of an entry.
constexpr std::size_t max_shown_see_also = 20;

// Kind, title, credits, menus, numbers of records and links, size and
// the completion mark.
Status run_info(const Examination& examination, const ExaminerSettings& settings, ExaminerOutput& output);

// Every record in file order, as text or as one JSON document.
Status run_dump(const Examination& examination, const ExaminerSettings& settings, ExaminerOutput& output);

// The errors of structure, then the hazards that make a database look
// broken in a reader.
Status run_check(const Examination& examination, const ExaminerSettings& settings, ExaminerOutput& output);

// The guide source of an object file, which dbkc compiles back into the
// same bytes; its bytes as they are, LF line ends.
Status run_decompile(const Examination& examination, const ExaminerSettings& settings, ExaminerOutput& output);

// Writes one file of a decompiled database, by its name in the output
// folder; false when it could not be written (the writer says why).
using SourceWriter = std::function<bool(const std::string& name, const std::string& text)>;

// The guide sources of a database, one per linked object file, and its
// link file, through `writer`; the places where the database that dbkc and
// dbkl build from them would differ, as warnings.
Status run_decompile_database(const Examination& examination, const ExaminerSettings& settings,
                               const SourceWriter& writer, ExaminerOutput& output);

// The hazards alone, as warnings, in file order; names in them are shown
// as the settings say.
std::vector<Finding> find_hazards(const Examination& examination, const ExaminerSettings& settings);

// Whether a file is a text to check as a guide source or a link file: not
// a database or object file, and without zero bytes.
bool is_source_text(const Examination& examination);

// What a text was checked as, and the number of its warnings.
struct SourceCheck {
  bool link_file = false;
  std::size_t warnings = 0;
};

// Warns of a guide source's or a link file's hazards by line number, as
// "FILE:LINE: warning: text".
SourceCheck check_source_text(const Examination& examination, const ExaminerSettings& settings,
                              ExaminerOutput& output);

}  // namespace dbk
