// The exports under the reader's fuzz target: the site, the Markdown (one
// and split) and the text of a mutated file, made in memory. Every file of
// the site and of the split Markdown must have a plain name, which keeps it
// inside its folder, and be written once; anything else stops the run.
#pragma once

#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "exports.h"

namespace dbk {

// Takes every piece; a site's file names are held to the rule above.
class FuzzExportTarget final : public ExportTarget {
 public:
  explicit FuzzExportTarget(bool site) : site_(site) {}

  bool write(const std::string& name, std::string_view) override {
    if (!site_) return true;
    const bool plain = !name.empty() && name[0] != '.' &&
                       name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-._") == std::string::npos;
    if (!plain || !files_.insert(name).second) std::abort();
    return true;
  }

 private:
  const bool site_;
  std::set<std::string> files_;
};

inline void fuzz_exports(const Examination& examination) {
  for (const ExportKind kind : {ExportKind::html, ExportKind::markdown, ExportKind::markdown_files, ExportKind::text}) {
    FuzzExportTarget target(kind == ExportKind::html || kind == ExportKind::markdown_files);
    ExaminerOutput output;
    (void)run_export(kind, examination, target, output);
  }
}

}  // namespace dbk
