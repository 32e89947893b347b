// info, dump and check on the command line: each file read, examined and
// reported in turn; standard output and the diagnostics go out as they
// are made.
#include <iostream>

#include "command_input.h"
#include "command_line.h"

namespace dbk {

namespace {

using Report = Status (*)(const Examination&, const ExaminerSettings&, ExaminerOutput&);

int run_on_files(Report report, const std::vector<std::string>& files, const ExaminerSettings& settings) {
  int exit_code = exit_clean;
  for (const std::string& name : files) {
    const std::optional<Examination> opened = examined_file(name);
    if (!opened) {
      exit_code = exit_usage;
      continue;
    }
    const Examination& examination = *opened;
    ExaminerOutput output;
    output.err_stream = &std::cerr;  // a long report goes out as it is made
    output.out_stream = &std::cout;  // and so does a dump
    const Status status = report(examination, settings, output);
    // Diagnostics first, so that a summary line on standard output ends the
    // report of the file when both go to one terminal.
    std::cerr << output.err << std::flush;
    std::cout << output.out << std::flush;
    // Standard output is lost: main says why.
    if (!std::cout) return exit_usage;
    if (failed(status) && exit_code == exit_clean) exit_code = exit_problems;
  }
  return exit_code;
}

}  // namespace

int run_info_command(const CommandLine& line) { return run_on_files(run_info, {line.file}, line.settings); }

int run_dump_command(const CommandLine& line) { return run_on_files(run_dump, {line.file}, line.settings); }

int run_check_command(const CommandLine& line) { return run_on_files(run_check, line.files, line.settings); }

}  // namespace dbk
