// dbkd: inspects guide databases and object files. `dbkd COMMAND [OPTIONS]
// FILE...`; the command line is read with CLI11, whose exceptions end here.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "file_reading.h"
#include "inspector.h"

namespace {

// Exit codes: clean, problems found, usage error or unreadable file.
constexpr int exit_clean = 0;
constexpr int exit_problems = 1;
constexpr int exit_usage = 2;

using Subcommand = dbk::Verdict (*)(const dbk::Inspection&, const dbk::InspectorSettings&, dbk::InspectorOutput&);

// The exit code only rises. With a clean file, one with problems and an unreadable one it goes 0,
// 1, 2; in the reverse order the first file sets 2 and nothing later lowers it.
int run_on_files(Subcommand subcommand, const std::vector<std::string>& files,
                 const dbk::InspectorSettings& settings) {
  int exit_code = exit_clean;
  for (const std::string& name : files) {
    std::string reason;
    const std::optional<std::vector<dbk::Byte>> bytes = dbk::read_whole_file(name, reason);
    if (!bytes) {
      std::cerr << name << ": error: cannot read: " << reason << "\n";
      exit_code = exit_usage;
      // One unreadable file does not end the run: the files behind it are still inspected and
      // reported.
      continue;
    }
    // `bytes` is declared before the inspection and so outlives it and the output within this pass
    // of the loop.
    const dbk::Inspection inspection = dbk::inspect(name, *bytes);
    dbk::InspectorOutput output;
    const dbk::Verdict verdict = subcommand(inspection, settings, output);
    // Diagnostics first, so that a summary line on standard output ends the
    // report of the file when both go to one terminal.
    std::cerr << output.err << std::flush;
    std::cout << output.out << std::flush;
    // Only a clean code gives way to 1, so that a 2 from an earlier unreadable file is kept.
    if (verdict == dbk::Verdict::problems && exit_code == exit_clean) exit_code = exit_problems;
  }
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Inspects guide databases (.ng) and object files (.ngo).", "dbkd"};
  app.set_version_flag("--version", "dbkd 1.0");
  // Exactly one subcommand must be given; the dispatch behind the parse relies on it.
  app.require_subcommand(1);
  app.footer("Exit status: 0 clean, 1 problems found, 2 usage error or unreadable file.");

  dbk::InspectorSettings settings;
  // Options are bound to these variables by reference and filled during the parse, so they must
  // outlive it. Three subcommands can share `single_file` because only one of them runs.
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
  // Bound to a vector, the option takes one or more files; the other subcommands are bound to a
  // string and take one.
  check->add_option("FILE", files, "Databases or object files")->required();
  check->add_flag("--strict", settings.strict, "Warnings count for the exit status");
  check->add_flag("--raw", settings.raw, "Texts as their bytes, not as UTF-8");

  CLI::App* decompile = app.add_subcommand("decompile", "The guide source of an object file, to standard output");
  decompile->add_option("FILE", single_file, "An object file")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Requests for help or the version arrive here as exceptions too. CLI11 prints the fitting
    // text and gives 0 for them; its other codes become 2, so that they cannot be taken for the 1
    // of problems found.
    const int code = app.exit(error);
    return code == 0 ? exit_clean : exit_usage;
  }

  if (info->parsed()) return run_on_files(dbk::run_info, {single_file}, settings);
  if (dump->parsed()) return run_on_files(dbk::run_dump, {single_file}, settings);
  if (decompile->parsed()) return run_on_files(dbk::run_decompile, {single_file}, settings);
  // With one subcommand required and the other three ruled out, this can only be check.
  return run_on_files(dbk::run_check, files, settings);
}
