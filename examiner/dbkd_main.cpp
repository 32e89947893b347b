// dbkd: examines guide databases and object files. `dbkd COMMAND [OPTIONS]
// FILE...`. The subcommands are a table: each its name, its help line,
// its options and its runner (commands/command_line.h). The command line
// is read with CLI11, whose exceptions end here.
#include <CLI/CLI.hpp>

#include <array>
#include <iostream>
#include <string>

#include "command_line.h"
#include "file_reading.h"
#include "platform.h"
#include "view_help.h"

namespace {

using dbk::CommandLine;

struct Subcommand {
  const char* name;
  const char* help;
  void (*options)(CLI::App& command, CommandLine& line);
  dbk::CommandRun run;
};

// The options of each subcommand, into the one command line.
void one_file(CLI::App& command, CommandLine& line, const char* help) {
  command.add_option("FILE", line.file, help)->required();
}

void raw_flag(CLI::App& command, CommandLine& line, const char* help = "Texts as their bytes, not as UTF-8") {
  command.add_flag("--raw", line.settings.raw, help);
}

void info_options(CLI::App& command, CommandLine& line) {
  one_file(command, line, "A database or an object file");
  raw_flag(command, line);
}

void dump_options(CLI::App& command, CommandLine& line) {
  one_file(command, line, "A database or an object file");
  command.add_flag("--json", line.settings.json, "One JSON document");
  raw_flag(command, line);
}

void check_options(CLI::App& command, CommandLine& line) {
  command.add_option("FILE", line.files, "Databases or object files")->required();
  command.add_flag("--strict", line.settings.strict, "Warnings count for the exit status");
  raw_flag(command, line);
}

void decompile_options(CLI::App& command, CommandLine& line) {
  one_file(command, line, "A database or an object file");
  command.add_option("-o,--output", line.output, "The folder to write into (an object file: standard output without it)");
  command.add_flag("--force", line.force, "Write into a folder that is not empty");
  raw_flag(command, line, "Texts in messages as their bytes, not as UTF-8");
}

void view_options(CLI::App& command, CommandLine& line) {
  command.add_option("PATH", line.files, "Databases, or folders whose databases (subfolders too) make a shelf")
      ->required();
  command.footer("Keys:\n" + dbk::view_keys_text());
}

void html_options(CLI::App& command, CommandLine& line) {
  command.add_option("PATH", line.files, "Databases, or folders whose databases (subfolders too) go in")->required();
  command.add_option("-o,--output", line.output, "The folder to write the site into")->required();
  command.add_flag("--force", line.force, "Replace a folder that is not empty");
}

void markdown_options(CLI::App& command, CommandLine& line) {
  one_file(command, line, "A database");
  command.add_option("-o,--output", line.output,
                     "The file to write (standard output without it), or the folder with --split");
  command.add_flag("--split", line.split, "An index.md and one file per short list, into the folder of -o");
  command.add_flag("--force", line.force, "With --split, replace a folder that is not empty");
}

void text_options(CLI::App& command, CommandLine& line) { one_file(command, line, "A database"); }

// In the order of the help.
const std::array<Subcommand, 8> subcommands = {{
    {"info", "Kind, title, credits, menus, numbers of records and links", info_options, dbk::run_info_command},
    {"dump", "Every record in file order", dump_options, dbk::run_dump_command},
    {"check", "Errors of structure and hazards for readers", check_options, dbk::run_check_command},
    {"decompile", "Guide sources and a link file that dbkc and dbkl build into the same bytes", decompile_options,
     dbk::run_decompile_command},
    {"view", "Read databases on the terminal: menus, links, history, search", view_options, dbk::run_view_command},
    {"html", "A static web site of the database, with a search, that works offline; of several, a library",
     html_options,
     dbk::run_html_command},
    {"markdown", "The database as Markdown: one document, or a file per short list", markdown_options,
     dbk::run_markdown_command},
    {"text", "Every entry as UTF-8 text on standard output, for grep", text_options, dbk::run_text_command},
}};

}  // namespace

int run_command_line(int argc, char** argv) {
  CLI::App app{"Examines guide databases (.ng) and object files (.ngo).", "dbkd"};
  app.set_version_flag("--version", "dbkd 1.0");
  app.require_subcommand(1);
  app.footer("Exit status: 0 clean, 1 problems found, 2 usage error or unreadable file.");

  CommandLine line;
  std::array<CLI::App*, subcommands.size()> commands{};
  for (std::size_t at = 0; at < subcommands.size(); ++at) {
    commands[at] = app.add_subcommand(subcommands[at].name, subcommands[at].help);
    subcommands[at].options(*commands[at], line);
  }

  // Nothing asked: the usage with the subcommands to choose from, as a
  // usage error.
  if (argc < 2) {
    std::cerr << app.help();
    return dbk::exit_usage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? dbk::exit_clean : dbk::exit_usage;
  }
  // A parse that succeeds has found exactly one subcommand.
  for (std::size_t at = 0; at < subcommands.size(); ++at) {
    if (commands[at]->parsed()) return subcommands[at].run(line);
  }
  return dbk::exit_usage;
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
    exit_code = dbk::exit_usage;
  }
  return exit_code;
}
