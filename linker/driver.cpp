// The linker's share of the frame: its texts, its command line, the test of
// the link file's name and the run of the three passes.
#include "linker.h"
#include "messages.h"
#include "switches.h"
#include "text.h"

namespace dbk {
namespace {

const ProgramTexts linker_texts{
    "\r\nDBKL \xFE Norton Guide database linker \xFE v1.0 September 1994\r\n",
    "Usage: DBKL [/?][/Efile] linkfile",
    "\r\n"
    "  /?  This text. More in DBKMAKE.NG.\r\n"
    "  /E  Specifies file to echo error and warning\r\n"
    "      messages to (default = std. output).\r\n"
    "\r\n"};

void print_link_statistics(LinkerContext& ctx) {
  if (!ctx.settings.show_statistics) {
    message_line(ctx.run, "  Ok.");
    return;
  }
  MessageTemplate statistics(
      "  Linked:  .ngo: _____, external files: _____, external seealso: _____");
  statistics.fill(0, ctx.linked_count);
  statistics.fill(1, ctx.external_file_count);
  statistics.fill(2, ctx.external_seealso_count);
  message_line(ctx.run, statistics.text());
}

// Where a pass ends: what it printed goes out, and a failure ends the link.
bool checkpoint(LinkerContext& ctx, Status pass) {
  flush_console(ctx.run);
  return succeeded(pass);
}

Status link(LinkerContext& ctx) {
  // Pass 1 turns the link file into the header, the menus and the names of
  // the object files; nothing is written yet.
  if (!checkpoint(ctx, parse_link_file(ctx))) return Status::failed;
  // Pass 2 creates the database and appends every object file, relocated;
  // the reference blocks stay in memory.
  if (!checkpoint(ctx, build_database(ctx))) return Status::failed;
  // Pass 3 writes what only the whole database determines, then the 'N'.
  if (!checkpoint(ctx, cross_reference(ctx))) return Status::failed;
  // The database is complete; the figures close the run.
  print_link_statistics(ctx);
  return Status::ok;
}

}  // namespace

const ProgramTexts& LinkerProgram::texts() const { return linker_texts; }

Status LinkerProgram::parse_command_line(RunContext& run, CommandTail& tail) {
  const SwitchHandlers handlers{
      [&](CommandTail& names) {
        // One link file only.
        if (!settings_.link_file_name.empty()) return Status::failed;
        settings_.link_file_name = names.read_name();
        run.argument_area.push_back(settings_.link_file_name);
        return Status::ok;
      },
      [&](Byte letter, CommandTail&) {
        switch (letter) {
          case 'd':
            return Status::ok;
          case 's':
            settings_.show_statistics = !settings_.show_statistics;
            return Status::ok;
          default:
            return Status::failed;
        }
      }};
  if (failed(read_switches(run, tail, handlers))) return Status::failed;
  if (run.help_requested) return Status::ok;
  return settings_.link_file_name.empty() ? Status::failed : Status::ok;
}

std::optional<StartupStop> LinkerProgram::check_names(RunContext&) {
  if (check_link_file_extension(settings_.link_file_name)) return std::nullopt;
  return StartupStop{"Link file cannot have '.ngo' or '.ng' extension.", exit_usage};
}

// The link file and the database it makes. The object files it names are
// not known before pass 1; being neither empty nor logs, they are refused
// as error files by their contents.
std::vector<std::string> LinkerProgram::files_of_run(RunContext&) {
  return {settings_.link_file_name, make_database_name(settings_.link_file_name)};
}

Status LinkerProgram::run_program(RunContext& run) {
  LinkerContext ctx(run, settings_);
  const Status result = link(ctx);
  // A complete database is closed here as well; one left by a failure stays
  // as far as it was written, marked 'X'.
  if (ctx.output_handle) run.platform.close_file(*ctx.output_handle);
  if (run.error_handle != stdout_handle) {
    run.platform.close_file(run.error_handle);
    run.error_handle = stdout_handle;
    run.platform.set_break_echo(stdout_handle);
  }
  return result;
}

}  // namespace dbk
