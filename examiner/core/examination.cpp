// A file examined, and a subcommand's output passed on as it grows.
#include "examination.h"

#include <ostream>

namespace dbk {

Examination examine(std::string name, std::shared_ptr<const GuideBytes> source) {
  Examination examination{std::move(name), std::move(source), {}};
  examination.index = read_guide_file(examination.file());
  return examination;
}

Examination examine(std::string name, ConstBytes file) {
  return examine(std::move(name), std::make_shared<MemoryBytes>(file));
}

std::string base_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::string name_stem(const std::string& path) {
  const std::string name = base_name(path);
  return name.substr(0, name.find('.'));
}

namespace {

// Writes `text` to `stream` and empties it once it has grown large; large
// enough that a short output is written once, at the end.
void pass_on(std::string& text, std::ostream* stream) {
  constexpr std::size_t held = 64 * 1024;
  if (stream == nullptr || text.size() < held) return;
  stream->write(text.data(), static_cast<std::streamsize>(text.size()));
  text.clear();
}

}  // namespace

void ExaminerOutput::pass_on_diagnostics() { pass_on(err, err_stream); }

void ExaminerOutput::pass_on_output() { pass_on(out, out_stream); }

}  // namespace dbk
