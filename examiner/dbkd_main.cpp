// dbkd: examines guide databases and object files. `dbkd COMMAND [OPTIONS]
// FILE...`; the command line is read with CLI11, whose exceptions end here.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "file_reading.h"
#include "examiner.h"
#include "source_writing.h"

namespace {

// Exit codes: clean, problems found, usage error or unreadable file.
constexpr int exit_clean = 0;
constexpr int exit_problems = 1;
constexpr int exit_usage = 2;

using Subcommand = dbk::Verdict (*)(const dbk::Examination&, const dbk::ExaminerSettings&, dbk::ExaminerOutput&);

int run_on_files(Subcommand subcommand, const std::vector<std::string>& files,
                 const dbk::ExaminerSettings& settings) {
  int exit_code = exit_clean;
  for (const std::string& name : files) {
    std::string reason;
    std::shared_ptr<dbk::FileBytes> bytes = dbk::FileBytes::open(name, reason);
    if (!bytes) {
      std::cerr << name << ": error: cannot read: " << reason << "\n";
      exit_code = exit_usage;
      continue;
    }
    const dbk::Examination examination = dbk::examine(name, std::move(bytes));
    dbk::ExaminerOutput output;
    output.err_stream = &std::cerr;  // a long report goes out as it is made
    const dbk::Verdict verdict = subcommand(examination, settings, output);
    // Diagnostics first, so that a summary line on standard output ends the
    // report of the file when both go to one terminal.
    std::cerr << output.err << std::flush;
    std::cout << output.out << std::flush;
    if (verdict == dbk::Verdict::problems && exit_code == exit_clean) exit_code = exit_problems;
  }
  return exit_code;
}

// decompile: a database into the folder, as sources and a link file; an
// object file into the folder as its one source, or to standard output.
int run_decompile_command(const std::string& name, const std::string& folder, bool force,
                          const dbk::ExaminerSettings& settings) {
  std::string reason;
  std::shared_ptr<dbk::FileBytes> bytes = dbk::FileBytes::open(name, reason);
  if (!bytes) {
    std::cerr << name << ": error: cannot read: " << reason << "\n";
    return exit_usage;
  }
  const dbk::Examination examination = dbk::examine(name, std::move(bytes));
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
  const dbk::SourceWriter writer = [&](const std::string& file, const std::string& text) {
    std::string why;
    if (dbk::write_new_file(folder, file, text, force, why)) return true;
    std::cerr << folder << "/" << file << ": error: cannot write: " << why << "\n";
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
  if (write_failed) return exit_usage;
  return verdict == dbk::Verdict::clean ? exit_clean : exit_problems;
}

}  // namespace

int main(int argc, char** argv) {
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

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? exit_clean : exit_usage;
  }

  if (info->parsed()) return run_on_files(dbk::run_info, {single_file}, settings);
  if (dump->parsed()) return run_on_files(dbk::run_dump, {single_file}, settings);
  if (decompile->parsed()) return run_decompile_command(single_file, folder, force, settings);
  return run_on_files(dbk::run_check, files, settings);
}
