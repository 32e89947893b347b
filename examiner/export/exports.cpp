// What the three exports do alike before and after their writer.
#include "exports.h"

#include "export_site.h"
#include "export_writers.h"

namespace dbk {

namespace {

ExportWriter writer_of(ExportKind kind) {
  switch (kind) {
    case ExportKind::html: return write_site;
    case ExportKind::markdown: return write_markdown;
    case ExportKind::markdown_files: return write_markdown_files;
    case ExportKind::text: return write_text;
  }
  return write_text;
}

// What the walk cut of the menus, said once: every page repeats them.
void report_menu_cuts(const Examination& examination, const SiteWalk& walk, ExaminerOutput& output) {
  if (walk.menu_cuts().any()) output.err += examination.name + ": warning: " + menu_cuts_note(walk.menu_cuts()) + "\n";
}

}  // namespace

ExportResult run_export(ExportKind kind, const Examination& examination, ExportTarget& target,
                        ExaminerOutput& output) {
  const bool guide = examination.index.kind != GuideFileKind::unknown;
  // Nothing is made for a file that is no guide; a target that cannot be
  // made ends the run before anything is said of the file.
  if (guide && !target.open()) return ExportResult::not_written;
  report_findings(examination, examination.index.findings, {}, output);
  if (!guide) return ExportResult::problems;
  SiteWalk walk(examination);
  report_menu_cuts(examination, walk, output);
  if (!writer_of(kind)(walk, target) || !target.finish(output)) return ExportResult::not_written;
  return examination.index.has_errors() ? ExportResult::problems : ExportResult::clean;
}

}  // namespace dbk
