// The examination of one file: the file given to a subcommand with the
// index of its records, the settings of the run, and what a subcommand
// writes (its output and its diagnostics).
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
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

// A file's name without the folders before it.
std::string base_name(const std::string& path);
// The same up to its first '.': what names the files made from it.
std::string name_stem(const std::string& path);

}  // namespace dbk
