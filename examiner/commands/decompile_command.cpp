// decompile on the command line: a database into the folder, as sources
// and a link file; an object file into the folder as its one source, or
// to standard output.
#include <functional>
#include <iostream>

#include "command_input.h"
#include "command_line.h"
#include "export_files.h"
#include "source_writing.h"

namespace dbk {

namespace {

// The files of the decompile, each into the folder, named only once it is
// complete: a failure or a signal leaves nothing cut under a real name. A
// file that cannot be written is said at once.
class FolderWriter {
 public:
  FolderWriter(const std::string& folder, OutputFiles& files) : folder_(folder), files_(files) {}

  bool operator()(const std::string& file, const std::string& text) {
    std::string why;
    if (succeeded(files_.write(file, text, why))) return true;
    std::cerr << folder_ << (folder_.ends_with('/') ? "" : "/") << file << ": error: cannot write: " << why << "\n";
    failed_ = true;
    return false;
  }

  bool failed() const { return failed_; }

 private:
  const std::string& folder_;
  OutputFiles& files_;
  bool failed_ = false;
};

// An object file's source: into the folder, named after the file, when
// one is given; else to standard output.
Status decompile_object(const Examination& examination, const CommandLine& line, FolderWriter& writer,
                        ExaminerOutput& output) {
  const Status status = run_decompile(examination, line.settings, output);
  if (line.output.empty() || failed(status)) return status;
  const bool written = writer(file_stem(name_stem(line.file), "source") + ".txt", output.out);
  output.out.clear();
  return written ? Status::ok : Status::failed;
}

}  // namespace

int run_decompile_command(const CommandLine& line) {
  const std::optional<Examination> opened = examined_file(line.file);
  if (!opened) return exit_usage;
  const Examination& examination = *opened;
  const bool database = examination.index.kind == GuideFileKind::database;
  if (line.output.empty() && database) {
    std::cerr << line.file << ": error: a database decompiles into a folder: give -o DIR\n";
    return exit_usage;
  }
  SourceFolder files;
  std::string reason;
  if (!line.output.empty() && !files.open(line.output, line.force, reason)) {
    std::cerr << line.output << ": error: " << reason << "\n";
    return exit_usage;
  }
  FolderWriter writer(line.output, files);
  ExaminerOutput output;
  output.err_stream = &std::cerr;  // a long report goes out as it is made
  const Status status = database ? run_decompile_database(examination, line.settings, std::ref(writer), output)
                                 : decompile_object(examination, line, writer, output);
  std::cerr << output.err << std::flush;
  std::cout << output.out << std::flush;
  if (writer.failed() || !std::cout) return exit_usage;
  return succeeded(status) ? exit_clean : exit_problems;
}

}  // namespace dbk
