// dbkd: examines guide databases and object files. `dbkd COMMAND [OPTIONS]
// FILE...`; the command line is read with CLI11, whose exceptions end here.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "file_reading.h"
#include "examiner.h"
#include "platform.h"
#include "export_files.h"
#include "export_site.h"
#include "source_writing.h"
#include "view_terminal.h"

namespace {

// Exit codes: clean, problems found, usage error or unreadable file.
constexpr int exit_clean = 0;
constexpr int exit_problems = 1;
constexpr int exit_usage = 2;

// A file read and examined, or nothing when it cannot be read (said on
// standard error).
std::optional<dbk::Examination> examined_file(const std::string& name) {
  std::string reason;
  std::shared_ptr<dbk::FileBytes> bytes = dbk::FileBytes::open(name, reason);
  if (!bytes) {
    std::cerr << name << ": error: cannot read: " << reason << "\n";
    return std::nullopt;
  }
  return dbk::examine(name, std::move(bytes));
}

// The databases of a folder's tree (search_folder), with the subfolders
// passed over said as warnings; nothing when the folder cannot be read
// (said as an error).
std::optional<std::vector<dbk::FoundDatabase>> databases_in_folder(const std::string& folder) {
  std::optional<dbk::FolderSearch> found = dbk::search_folder(folder);
  if (!found) {
    std::cerr << folder << ": error: cannot read the folder\n";
    return std::nullopt;
  }
  for (const std::string& path : found->unreadable) std::cerr << path << ": warning: cannot read the folder\n";
  for (const std::string& path : found->too_deep)
    std::cerr << path << ": warning: not searched: more than " << dbk::max_search_depth << " folders deep\n";
  return std::move(found->databases);
}

// A folder given for one database: the one in its tree. A folder of
// several is refused, as a folder always was.
std::optional<dbk::Examination> examined_folder(const std::string& folder) {
  std::optional<std::vector<dbk::FoundDatabase>> found = databases_in_folder(folder);
  if (!found) return std::nullopt;
  if (found->empty()) {
    std::cerr << folder << ": error: no database in the folder\n";
    return std::nullopt;
  }
  if (found->size() > 1) {
    std::cerr << folder << ": error: cannot read: is a directory\n";
    return std::nullopt;
  }
  return dbk::examine(found->front().path, std::move(found->front().bytes));
}

using Subcommand = dbk::Verdict (*)(const dbk::Examination&, const dbk::ExaminerSettings&, dbk::ExaminerOutput&);

int run_on_files(Subcommand subcommand, const std::vector<std::string>& files,
                 const dbk::ExaminerSettings& settings) {
  int exit_code = exit_clean;
  for (const std::string& name : files) {
    const std::optional<dbk::Examination> opened = examined_file(name);
    if (!opened) {
      exit_code = exit_usage;
      continue;
    }
    const dbk::Examination& examination = *opened;
    dbk::ExaminerOutput output;
    output.err_stream = &std::cerr;  // a long report goes out as it is made
    output.out_stream = &std::cout;  // and so does a dump
    const dbk::Verdict verdict = subcommand(examination, settings, output);
    // Diagnostics first, so that a summary line on standard output ends the
    // report of the file when both go to one terminal.
    std::cerr << output.err << std::flush;
    std::cout << output.out << std::flush;
    // Standard output is lost: main says why.
    if (!std::cout) return exit_usage;
    if (verdict == dbk::Verdict::problems && exit_code == exit_clean) exit_code = exit_problems;
  }
  return exit_code;
}

// decompile: a database into the folder, as sources and a link file; an
// object file into the folder as its one source, or to standard output.
int run_decompile_command(const std::string& name, const std::string& folder, bool force,
                          const dbk::ExaminerSettings& settings) {
  const std::optional<dbk::Examination> opened = examined_file(name);
  if (!opened) return exit_usage;
  const dbk::Examination& examination = *opened;
  std::string reason;
  const bool database = examination.index.kind == dbk::GuideFileKind::database;
  if (folder.empty() && database) {
    std::cerr << name << ": error: a database decompiles into a folder: give -o DIR\n";
    return exit_usage;
  }
  if (!folder.empty() && !dbk::prepare_output_folder(folder, force, reason)) {
    std::cerr << folder << ": error: " << reason << "\n";
    return exit_usage;
  }
  bool write_failed = false;
  // Each file named only once it is complete: a failure or a signal
  // leaves nothing cut under a real name.
  const dbk::SourceWriter writer = [&](const std::string& file, const std::string& text) {
    std::string why;
    if (dbk::write_into_folder(folder, file, text, force, why)) return true;
    std::cerr << folder << (folder.ends_with('/') ? "" : "/") << file << ": error: cannot write: " << why << "\n";
    write_failed = true;
    return false;
  };
  dbk::ExaminerOutput output;
  output.err_stream = &std::cerr;  // a long report goes out as it is made
  dbk::Verdict verdict = dbk::Verdict::clean;
  if (database) {
    verdict = dbk::run_decompile_database(examination, settings, writer, output);
  } else {
    verdict = dbk::run_decompile(examination, settings, output);
    if (!folder.empty() && verdict == dbk::Verdict::clean) {
      std::string stem = name.substr(name.find_last_of('/') + 1);
      stem = dbk::file_stem(stem.substr(0, stem.find('.')), "source");
      if (!writer(stem + ".txt", output.out)) verdict = dbk::Verdict::problems;
      output.out.clear();
    }
  }
  std::cerr << output.err << std::flush;
  std::cout << output.out << std::flush;
  if (write_failed || !std::cout) return exit_usage;
  return verdict == dbk::Verdict::clean ? exit_clean : exit_problems;
}

// --- view: the guides on the terminal ---

// Every database a path gives: a file as it is, a folder's files and its
// subfolders' that are databases by their first bytes. False when a named
// file cannot be read or no database is found (said on standard error).
bool gather_shelf(const std::vector<std::string>& paths, std::vector<dbk::ShelfGuide>& shelf, bool& folder_given) {
  bool usable = true;
  for (const std::string& path : paths) {
    std::string reason;
    if (dbk::is_folder(path)) {
      folder_given = true;
      std::optional<std::vector<dbk::FoundDatabase>> found = databases_in_folder(path);
      if (!found) {
        usable = false;
        continue;
      }
      for (dbk::FoundDatabase& database : *found) shelf.push_back({database.path, std::move(database.bytes)});
      if (found->empty()) std::cerr << path << ": warning: no database in the folder\n";
      continue;
    }
    std::shared_ptr<dbk::FileBytes> bytes = dbk::FileBytes::open(path, reason);
    if (!bytes) {
      std::cerr << path << ": error: cannot read: " << reason << "\n";
      usable = false;
    } else if (!dbk::looks_like_database(*bytes)) {
      std::cerr << path << ": error: not a database: it does not begin as one\n";
      usable = false;
    } else {
      shelf.push_back({path, std::move(bytes)});
    }
  }
  if (usable && shelf.empty()) {
    std::cerr << "dbkd view: error: no database to show\n";
    usable = false;
  }
  return usable;
}

int run_view_command(const std::vector<std::string>& paths) {
  if (!dbk::handle_is_terminal(dbk::stdout_handle)) {
    std::cerr << "dbkd view: error: standard output is not a terminal; dbkd text writes a guide for a pipe\n";
    return exit_usage;
  }
  std::vector<dbk::ShelfGuide> shelf;
  bool folder_given = false;
  if (!gather_shelf(paths, shelf, folder_given)) return exit_usage;
  dbk::ViewModel model(std::move(shelf), folder_given);
  std::string reason;
  if (!dbk::run_view_terminal(model, reason)) {
    std::cerr << "dbkd view: error: " << reason << "\n";
    return exit_usage;
  }
  return exit_clean;
}

// html, markdown, text: the exports. A site goes into a folder that is
// new, empty or --force'd; Markdown into a file or standard output; text
// to standard output. Each file written takes its real name only once it
// is complete; what reads of a damaged file is exported, the rest reported.
enum class Export : std::uint8_t { html, markdown, text };

int run_export_command(Export kind, const std::string& name, const std::string& target, bool force) {
  const std::optional<dbk::Examination> opened =
      kind == Export::html && dbk::is_folder(name) ? examined_folder(name) : examined_file(name);
  if (!opened) return exit_usage;
  const dbk::Examination& examination = *opened;
  std::string reason;
  dbk::ExaminerOutput output;
  if (examination.index.kind == dbk::GuideFileKind::unknown) {
    dbk::report_findings(examination, examination.index.findings, {}, output);
    std::cerr << output.err << std::flush;
    return exit_problems;
  }
  bool write_failed = false;
  dbk::Verdict verdict = dbk::Verdict::clean;
  if (kind == Export::html) {
    dbk::SiteFolder site;
    if (!site.open(target, force, reason)) {
      std::cerr << target << ": error: " << reason << "\n";
      return exit_usage;
    }
    std::size_t files = 0;
    const dbk::SourceWriter writer = [&](const std::string& file, const std::string& text) {
      if (site.write(file, text, reason)) return ++files > 0;
      std::cerr << target << "/" << file << ": error: cannot write: " << reason << "\n";
      write_failed = true;
      return false;
    };
    verdict = dbk::run_export_html(examination, writer, output);
    if (!write_failed && !site.commit(reason)) {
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
    dbk::CompleteFile file;
    if (!file.create(folder, target.substr(folder.size()), true, reason)) {
      std::cerr << target << ": error: cannot write: " << reason << "\n";
      return exit_usage;
    }
    const dbk::TextSink sink = [&](std::string_view text) {
      if (file.append(text, reason)) return true;
      write_failed = true;
      return false;
    };
    verdict = dbk::run_export_markdown(examination, sink, output);
    if (!write_failed && !file.commit(reason)) write_failed = true;
    if (write_failed) std::cerr << target << ": error: cannot write: " << reason << "\n";
  } else {
    // A failure of standard output is said once, by main.
    const dbk::TextSink sink = [&](std::string_view text) {
      std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
      if (std::cout) return true;
      write_failed = true;
      return false;
    };
    verdict = kind == Export::text ? dbk::run_export_text(examination, sink, output)
                                   : dbk::run_export_markdown(examination, sink, output);
    std::cout << std::flush;
    if (!std::cout) write_failed = true;
  }
  std::cerr << output.err << std::flush;
  std::cout << output.out << std::flush;
  if (write_failed || !std::cout) return exit_usage;
  return verdict == dbk::Verdict::clean ? exit_clean : exit_problems;
}

}  // namespace

int run_command_line(int argc, char** argv) {
  CLI::App app{"Examines guide databases (.ng) and object files (.ngo).", "dbkd"};
  app.set_version_flag("--version", "dbkd 1.0");
  app.require_subcommand(1);
  app.footer("Exit status: 0 clean, 1 problems found, 2 usage error or unreadable file.");

  dbk::ExaminerSettings settings;
  std::string single_file;
  std::vector<std::string> files;

  CLI::App* info = app.add_subcommand("info", "Kind, title, credits, menus, numbers of records and links");
  info->add_option("FILE", single_file, "A database or an object file")->required();
  info->add_flag("--raw", settings.raw, "Texts as their bytes, not as UTF-8");

  CLI::App* dump = app.add_subcommand("dump", "Every record in file order");
  dump->add_option("FILE", single_file, "A database or an object file")->required();
  dump->add_flag("--json", settings.json, "One JSON document");
  dump->add_flag("--raw", settings.raw, "Texts as their bytes, not as UTF-8");

  CLI::App* check = app.add_subcommand("check", "Errors of structure and hazards for readers");
  check->add_option("FILE", files, "Databases or object files")->required();
  check->add_flag("--strict", settings.strict, "Warnings count for the exit status");
  check->add_flag("--raw", settings.raw, "Texts as their bytes, not as UTF-8");

  std::string folder;
  bool force = false;
  CLI::App* decompile = app.add_subcommand(
      "decompile", "Guide sources and a link file that dbkc and dbkl build into the same bytes");
  decompile->add_option("FILE", single_file, "A database or an object file")->required();
  decompile->add_option("-o,--output", folder, "The folder to write into (an object file: standard output without it)");
  decompile->add_flag("--force", force, "Write into a folder that is not empty");
  decompile->add_flag("--raw", settings.raw, "Texts in messages as their bytes, not as UTF-8");

  std::vector<std::string> view_paths;
  CLI::App* view = app.add_subcommand("view", "Read databases on the terminal: menus, links, history, search");
  view->add_option("PATH", view_paths, "Databases, or folders whose databases (subfolders too) make a shelf")->required();
  std::string export_target;
  CLI::App* html = app.add_subcommand("html", "A static web site of the database, with a search, that works offline");
  html->add_option("FILE", single_file, "A database, or a folder whose tree holds one")->required();
  html->add_option("-o,--output", export_target, "The folder to write the site into")->required();
  html->add_flag("--force", force, "Replace a folder that is not empty");
  CLI::App* markdown = app.add_subcommand("markdown", "The database as one Markdown document");
  markdown->add_option("FILE", single_file, "A database")->required();
  markdown->add_option("-o,--output", export_target, "The file to write (standard output without it)");
  CLI::App* text = app.add_subcommand("text", "Every entry as UTF-8 text on standard output, for grep");
  text->add_option("FILE", single_file, "A database")->required();

  // Nothing asked: the usage with the subcommands to choose from, as a
  // usage error.
  if (argc < 2) {
    std::cerr << app.help();
    return exit_usage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? exit_clean : exit_usage;
  }

  if (info->parsed()) return run_on_files(dbk::run_info, {single_file}, settings);
  if (dump->parsed()) return run_on_files(dbk::run_dump, {single_file}, settings);
  if (decompile->parsed()) return run_decompile_command(single_file, folder, force, settings);
  if (view->parsed()) return run_view_command(view_paths);
  if (html->parsed()) return run_export_command(Export::html, single_file, export_target, force);
  if (markdown->parsed()) return run_export_command(Export::markdown, single_file, export_target, force);
  if (text->parsed()) return run_export_command(Export::text, single_file, export_target, force);
  return run_on_files(dbk::run_check, files, settings);
}

// Every write to standard output is checked: one that fails is said once,
// here, and the run ends with exit code 2.
int main(int argc, char** argv) {
  dbk::hold_closed_standard_handles();
  dbk::CheckedOutputBuffer standard_output(dbk::stdout_handle);
  std::streambuf* const before = std::cout.rdbuf(&standard_output);
  int exit_code = run_command_line(argc, argv);
  std::cout.flush();
  std::cout.rdbuf(before);
  if (!standard_output.failure().empty()) {
    std::cerr << "standard output: error: cannot write: " << standard_output.failure() << "\n";
    exit_code = exit_usage;
  }
  return exit_code;
}
