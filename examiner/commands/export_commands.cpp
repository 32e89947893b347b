// html, markdown and text on the command line.
#include <iostream>

#include "command_input.h"
#include "command_line.h"
#include "export_files.h"
#include "export_site.h"

namespace dbk {

namespace {

// html, markdown, text: the exports. A site goes into a folder that is
// new, empty or --force'd; Markdown into a file or standard output; text
// to standard output. Each file written takes its real name only once it
// is complete; what reads of a damaged file is exported, the rest reported.
enum class Export : std::uint8_t { html, markdown, text };

int run_export_command(Export kind, const CommandLine& line) {
  const std::string& name = line.file;
  const std::string& target = line.output;
  const bool force = line.force;
  const std::optional<Examination> opened =
      kind == Export::html && is_folder(name) ? examined_folder(name) : examined_file(name);
  if (!opened) return exit_usage;
  const Examination& examination = *opened;
  std::string reason;
  ExaminerOutput output;
  if (examination.index.kind == GuideFileKind::unknown) {
    report_findings(examination, examination.index.findings, {}, output);
    std::cerr << output.err << std::flush;
    return exit_problems;
  }
  bool write_failed = false;
  Status status = Status::ok;
  if (kind == Export::html) {
    SiteFolder site;
    if (!site.open(target, force, reason)) {
      std::cerr << target << ": error: " << reason << "\n";
      return exit_usage;
    }
    std::size_t files = 0;
    const SourceWriter writer = [&](const std::string& file, const std::string& text) {
      if (succeeded(site.write(file, text, reason))) return ++files > 0;
      std::cerr << target << "/" << file << ": error: cannot write: " << reason << "\n";
      write_failed = true;
      return false;
    };
    status = run_export_html(examination, writer, output);
    if (!write_failed && failed(site.commit(reason))) {
      std::cerr << (site.failed_file().empty() ? target : site.failed_file()) << ": error: cannot write: " << reason
                << "\n";
      write_failed = true;
    }
    std::string shown = target;
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    if (!write_failed)
      output.out += shown + ": " + std::to_string(files) + " files written; open " + shown + "/index.html\n";
  } else if (kind == Export::markdown && !target.empty()) {
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    CompleteFile file;
    if (!file.create(folder, target.substr(folder.size()), true, reason)) {
      std::cerr << target << ": error: cannot write: " << reason << "\n";
      return exit_usage;
    }
    const TextSink sink = [&](std::string_view text) {
      if (file.append(text, reason)) return true;
      write_failed = true;
      return false;
    };
    status = run_export_markdown(examination, sink, output);
    if (!write_failed && !file.commit(reason)) write_failed = true;
    if (write_failed) std::cerr << target << ": error: cannot write: " << reason << "\n";
  } else {
    // A failure of standard output is said once, by main.
    const TextSink sink = [&](std::string_view text) {
      std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
      if (std::cout) return true;
      write_failed = true;
      return false;
    };
    status = kind == Export::text ? run_export_text(examination, sink, output)
                                   : run_export_markdown(examination, sink, output);
    std::cout << std::flush;
    if (!std::cout) write_failed = true;
  }
  std::cerr << output.err << std::flush;
  std::cout << output.out << std::flush;
  if (write_failed || !std::cout) return exit_usage;
  return succeeded(status) ? exit_clean : exit_problems;
}

}  // namespace

int run_html_command(const CommandLine& line) { return run_export_command(Export::html, line); }

int run_markdown_command(const CommandLine& line) { return run_export_command(Export::markdown, line); }

int run_text_command(const CommandLine& line) { return run_export_command(Export::text, line); }

}  // namespace dbk
