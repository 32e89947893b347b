// The exports under the reader's fuzz target: the site, the Markdown and
// the text of a mutated file, made in memory. Every file of the site must
// have a plain name, which keeps it inside its folder, and be written once;
// anything else stops the run.
#pragma once

#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "export_site.h"

namespace dbk {

inline void fuzz_exports(const Examination& examination) {
  std::set<std::string> files;
  const SourceWriter site = [&](const std::string& name, const std::string&) {
    const bool plain = !name.empty() && name[0] != '.' &&
                       name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-.") == std::string::npos;
    if (!plain || !files.insert(name).second) std::abort();
    return true;
  };
  const TextSink sink = [](std::string_view) { return true; };
  ExaminerOutput output;
  (void)run_export_html(examination, site, output);
  (void)run_export_markdown(examination, sink, output);
  (void)run_export_text(examination, sink, output);
}

}  // namespace dbk
