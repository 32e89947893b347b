// A library written: the guides by a bounded pool of threads, each taking
// the next guide from the list, so that at most one guide per thread is
// open at once and memory does not grow with the number of guides; then
// the library's own pages, the library page last.
#include "export_library.h"

#include <atomic>
#include <iostream>
#include <thread>

#include "display_text.h"
#include "export_files.h"
#include "export_site_files.h"
#include "file_reading.h"
#include "library_pages.h"

namespace dbk {

namespace {

// One guide's site into its subfolder of the library's folder. What it
// says goes into the guide's own messages, told later in guide order.
class GuideTarget final : public ExportTarget {
 public:
  GuideTarget(SiteFolder& site, LibraryGuide& guide, std::string& err, const std::string& shown)
      : site_(site), guide_(guide), err_(err), shown_(shown) {}

  bool write(const std::string& file, std::string_view text) override {
    const std::string name = guide_.folder + "/" + file;
    std::string reason;
    if (failed(site_.write(name, text, reason))) {
      err_ += shown_ + "/" + name + ": error: cannot write: " + reason + "\n";
      return false;
    }
    ++files;
    return true;
  }

  std::size_t files = 0;

 private:
  SiteFolder& site_;
  LibraryGuide& guide_;
  std::string& err_;
  const std::string& shown_;
};

// What a guide's writing came to.
struct GuideOutcome {
  std::string err;
  std::size_t files = 0;
  bool write_failed = false;
};

std::string first_error(const Examination& examination) {
  for (const Finding& finding : examination.index.findings)
    if (finding.severity == Severity::error) return finding_text(finding, {});
  return "not a database";
}

std::string first_credit(const DatabaseHeader& header) {
  for (const StoredText& line : database_credits(header)) {
    const std::string shown = utf8_text(trimmed_display_characters(line));
    if (!shown.empty()) return shown;
  }
  return {};
}

// One guide opened, examined and, when it reads without error, written.
// Its examination, and so its index, lives only while it is written.
void write_guide(SiteFolder& site, LibraryGuide& guide, GuideOutcome& outcome, const std::string& shown) {
  std::string reason;
  std::shared_ptr<FileBytes> bytes = FileBytes::open(guide.path, reason);
  if (!bytes) {
    guide.error = "cannot read: " + reason;
    outcome.err += guide.path + ": error: " + guide.error + "\n";
    return;
  }
  guide.size = bytes->size();
  const Examination examination = examine(guide.path, std::move(bytes));
  ExaminerOutput output;
  if (examination.index.kind != GuideFileKind::database || examination.index.has_errors()) {
    guide.error = first_error(examination);
    report_findings(examination, examination.index.findings, {}, output);
    outcome.err += output.err + guide.path + ": left out of the library\n";
    return;
  }
  guide.title = utf8_text(trimmed_display_characters(database_title(examination.index.database_header)));
  guide.credit = first_credit(examination.index.database_header);
  GuideTarget target(site, guide, outcome.err, shown);
  if (run_export(ExportKind::html, examination, target, output) == ExportResult::not_written)
    outcome.write_failed = true;
  outcome.err.insert(0, output.err);
  outcome.files = target.files;
}

// Every guide written by `workers` threads, each taking the next guide
// not yet taken. After a failed write the rest are not begun: the
// library cannot be whole.
void write_guides(SiteFolder& site, std::vector<LibraryGuide>& guides, std::vector<GuideOutcome>& outcomes,
                  const std::string& shown) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    for (std::size_t number = next++; number < guides.size() && !failed; number = next++) {
      write_guide(site, guides[number], outcomes[number], shown);
      if (outcomes[number].write_failed) failed = true;
    }
  };
  const std::size_t workers = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), guides.size());
  std::vector<std::thread> pool;
  for (std::size_t count = 1; count < workers; ++count) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
}

}  // namespace

ExportResult export_library(const std::vector<LibraryFile>& files_given, const std::string& target, bool force) {
  std::string shown = target;
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  SiteFolder site;
  std::string reason;
  if (!site.open(target, force, reason)) {
    std::cerr << shown << ": error: " << reason << "\n";
    return ExportResult::not_written;
  }
  std::vector<std::string> names;
  for (const LibraryFile& file : files_given) names.push_back(file.name);
  const std::vector<std::string> folders = guide_folders(names);
  std::vector<LibraryGuide> guides(files_given.size());
  for (std::size_t number = 0; number < guides.size(); ++number) {
    guides[number].path = files_given[number].path;
    guides[number].file = files_given[number].name;
    guides[number].folder = folders[number];
  }
  std::vector<GuideOutcome> outcomes(guides.size());
  write_guides(site, guides, outcomes, shown);

  bool write_failed = false, left_out = false;
  std::size_t files = 0;
  for (std::size_t number = 0; number < guides.size(); ++number) {
    std::cerr << outcomes[number].err;
    write_failed = write_failed || outcomes[number].write_failed;
    left_out = left_out || !guides[number].written();
    files += outcomes[number].files;
  }
  std::cerr << std::flush;
  if (write_failed) return ExportResult::not_written;
  // The library's own files, its page last.
  const std::pair<std::string, std::string> pages[] = {
      {"style.css", std::string(site_stylesheet())},
      {"search.js", std::string(site_search_script())},
      {"guides.js", library_guides_script(guides)},
      {"search.html", library_search_page()},
      {"index.html", library_page(guides)},
  };
  for (const auto& [name, text] : pages) {
    if (failed(site.write(name, text, reason))) {
      std::cerr << shown << "/" << name << ": error: cannot write: " << reason << "\n";
      return ExportResult::not_written;
    }
  }
  if (failed(site.commit(reason))) {
    std::cerr << (site.failed_file().empty() ? shown : site.failed_file()) << ": error: cannot write: " << reason
              << "\n";
    return ExportResult::not_written;
  }
  std::size_t written = 0;
  for (const LibraryGuide& guide : guides) written += guide.written() ? 1 : 0;
  std::cout << shown << ": a library of " << written << (written == 1 ? " guide, " : " guides, ")
            << files + std::size(pages) << " files written; open " << shown << "/index.html\n"
            << std::flush;
  if (!std::cout) return ExportResult::not_written;
  return left_out ? ExportResult::problems : ExportResult::clean;
}

}  // namespace dbk
