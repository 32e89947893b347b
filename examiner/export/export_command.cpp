// The targets of the exports on the command line: a site's folder (or the
// folder of a split Markdown document), a Markdown file and standard
// output.
#include "export_command.h"

#include <iostream>
#include <memory>

#include "export_files.h"

namespace dbk {

namespace {

// A site into its folder, each file by its plain name; `entry_page` is
// the one to open.
class SiteTarget final : public ExportTarget {
 public:
  SiteTarget(const std::string& folder, bool force, const std::string& entry_page)
      : folder_(folder), force_(force), entry_page_(entry_page), site_(entry_page) {}

  bool open() override {
    std::string reason;
    if (site_.open(folder_, force_, reason)) return true;
    std::cerr << folder_ << ": error: " << reason << "\n";
    return false;
  }

  bool write(const std::string& file, std::string_view text) override {
    std::string reason;
    if (succeeded(site_.write(file, text, reason))) return ++files_ > 0;
    std::cerr << folder_ << "/" << file << ": error: cannot write: " << reason << "\n";
    return false;
  }

  bool finish(ExaminerOutput& output) override {
    std::string reason;
    if (failed(site_.commit(reason))) {
      std::cerr << (site_.failed_file().empty() ? folder_ : site_.failed_file()) << ": error: cannot write: " << reason
                << "\n";
      return false;
    }
    std::string shown = folder_;
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    output.out += shown + ": " + std::to_string(files_) + " files written; open " + shown + "/" + entry_page_ + "\n";
    return true;
  }

 private:
  const std::string folder_;
  const bool force_;
  const std::string entry_page_;
  SiteFolder site_;
  std::size_t files_ = 0;
};

// The document into a file, which replaces what stands at its name only
// once it is complete.
class FileTarget final : public ExportTarget {
 public:
  explicit FileTarget(const std::string& path) : path_(path) {}

  bool open() override {
    const std::string name = base_name(path_);
    std::string reason;
    return file_.create(path_.substr(0, path_.size() - name.size()), name, true, reason) || failed(reason);
  }

  bool write(const std::string&, std::string_view text) override {
    std::string reason;
    return file_.append(text, reason) || failed(reason);
  }

  bool finish(ExaminerOutput&) override {
    std::string reason;
    return file_.commit(reason) || failed(reason);
  }

 private:
  bool failed(const std::string& reason) const {
    std::cerr << path_ << ": error: cannot write: " << reason << "\n";
    return false;
  }

  const std::string path_;
  CompleteFile file_;
};

// The document to standard output, as it is made. A failure is said
// once, by main.
class StandardOutputTarget final : public ExportTarget {
 public:
  bool write(const std::string&, std::string_view text) override {
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(std::cout);
  }

  bool finish(ExaminerOutput&) override { return static_cast<bool>(std::cout << std::flush); }
};

std::unique_ptr<ExportTarget> target_for(ExportKind kind, const std::string& target, bool force) {
  if (kind == ExportKind::html) return std::make_unique<SiteTarget>(target, force, "index.html");
  if (kind == ExportKind::markdown_files) return std::make_unique<SiteTarget>(target, force, "index.md");
  if (kind == ExportKind::markdown && !target.empty()) return std::make_unique<FileTarget>(target);
  return std::make_unique<StandardOutputTarget>();
}

}  // namespace

ExportResult export_to(ExportKind kind, const Examination& examination, const std::string& target, bool force) {
  ExaminerOutput output;
  const ExportResult result = run_export(kind, examination, *target_for(kind, target, force), output);
  std::cerr << output.err << std::flush;
  std::cout << output.out << std::flush;
  return std::cout ? result : ExportResult::not_written;
}

}  // namespace dbk
