// What dbkd's command line gives a subcommand, and the one shape of the
// runner that each subcommand has (commands/*_command*.cpp): it reads its
// files, runs the subcommand, says what went wrong on standard error and
// gives the exit code.
#pragma once

#include <string>
#include <vector>

#include "examiner.h"

namespace dbk {

// Exit codes: clean, problems found, usage error or unreadable file.
constexpr int exit_clean = 0;
constexpr int exit_problems = 1;
constexpr int exit_usage = 2;

// The options and operands of one run, as CLI11 read them.
struct CommandLine {
  ExaminerSettings settings;
  std::string file;                // FILE of a subcommand that takes one
  std::vector<std::string> files;  // FILE... (check) or PATH... (view, html)
  std::string output;              // -o
  bool force = false;              // --force
  bool split = false;              // markdown --split
};

using CommandRun = int (*)(const CommandLine& line);

int run_info_command(const CommandLine& line);
int run_dump_command(const CommandLine& line);
int run_check_command(const CommandLine& line);
int run_decompile_command(const CommandLine& line);
int run_view_command(const CommandLine& line);
int run_html_command(const CommandLine& line);
int run_markdown_command(const CommandLine& line);
int run_text_command(const CommandLine& line);

}  // namespace dbk
