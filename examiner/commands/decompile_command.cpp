// decompile on the command line.
#include <iostream>

#include "command_input.h"
#include "command_line.h"
#include "export_files.h"
#include "source_writing.h"

namespace dbk {

// decompile: a database into the folder, as sources and a link file; an
// object file into the folder as its one source, or to standard output.
int run_decompile_command(const CommandLine& line) {
  const std::string& name = line.file;
  const std::string& folder = line.output;
  const ExaminerSettings& settings = line.settings;
  const std::optional<Examination> opened = examined_file(name);
  if (!opened) return exit_usage;
  const Examination& examination = *opened;
  std::string reason;
  const bool database = examination.index.kind == GuideFileKind::database;
  if (folder.empty() && database) {
    std::cerr << name << ": error: a database decompiles into a folder: give -o DIR\n";
    return exit_usage;
  }
  SourceFolder files;
  if (!folder.empty() && !files.open(folder, line.force, reason)) {
    std::cerr << folder << ": error: " << reason << "\n";
    return exit_usage;
  }
  bool write_failed = false;
  // Each file named only once it is complete: a failure or a signal
  // leaves nothing cut under a real name.
  const SourceWriter writer = [&](const std::string& file, const std::string& text) {
    std::string why;
    if (succeeded(files.write(file, text, why))) return true;
    std::cerr << folder << (folder.ends_with('/') ? "" : "/") << file << ": error: cannot write: " << why << "\n";
    write_failed = true;
    return false;
  };
  ExaminerOutput output;
  output.err_stream = &std::cerr;  // a long report goes out as it is made
  Status status = Status::ok;
  if (database) {
    status = run_decompile_database(examination, settings, writer, output);
  } else {
    status = run_decompile(examination, settings, output);
    if (!folder.empty() && succeeded(status)) {
      if (!writer(file_stem(name_stem(name), "source") + ".txt", output.out)) status = Status::failed;
      output.out.clear();
    }
  }
  std::cerr << output.err << std::flush;
  std::cout << output.out << std::flush;
  if (write_failed || !std::cout) return exit_usage;
  return succeeded(status) ? exit_clean : exit_problems;
}

}  // namespace dbk
