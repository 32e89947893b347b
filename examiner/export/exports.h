// The exports of a database: html (a static site), markdown (one
// document) and text (one document, for grep). Each is a small writer
// over the one page walk (export_site.h); what they do before and after
// it, and where their bytes go, is here, once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "examiner.h"

namespace dbk {

// markdown_files: the Markdown split into one file per short list and an
// index.md, written as a site is.
enum class ExportKind : std::uint8_t { html, markdown, markdown_files, text };

// Where an export's bytes go: the files of a site, or the one document
// that the command line names. Each piece goes on as soon as it is made,
// so that nothing gathers: a site's file whole, by its plain name; the
// document in parts, with an empty name. A target that cannot write says
// why itself, once, and gives false; the export stops there.
class ExportTarget {
 public:
  virtual ~ExportTarget() = default;

  // Made ready, once the file is known to be one that exports.
  virtual bool open() { return true; }
  virtual bool write(const std::string& file, std::string_view text) = 0;
  // Everything written made final; a closing note, if any, into
  // `output.out`.
  virtual bool finish(ExaminerOutput& output) {
    (void)output;
    return true;
  }
};

// What an export came to, for the exit code.
enum class ExportResult : std::uint8_t {
  clean,
  problems,     // the reader found errors (what reads is exported all the same), or no guide
  not_written,  // the target could not be made or written
};

// The export of one examined file through `target`: the reader's findings
// and what was cut of the menus into `output.err`, then the pages.
ExportResult run_export(ExportKind kind, const Examination& examination, ExportTarget& target,
                        ExaminerOutput& output);

}  // namespace dbk
