/*
 * Fits the converter into the program frame by supplying its texts, command line, setup and run.
 * load_setup fills setup_, which run_program passes on by reference, so the setup must be loaded
 * first and the object must outlive the run. A setup failure comes back as a message with an exit
 * code, and an empty optional means the start may go on.
 */
#include "ilcv_program.h"

#include <algorithm>

#include "converter.h"

namespace dbk {
namespace {

// The blank behind \xFE ends the escape: without it the C of "Convert" would be read as another
// hex digit.
constexpr ProgramTexts ilcv_texts{
    "\r\nILCV v1.0 \xFE Convert Zovo Vadoz's interrupt list\r\n"
    "           to Norton Guide source format\r\n",
    "Usage: ILCV [/?]",
    "\r\n"
    "  /?  This text. More in ILCV.DOC.\r\n"
    "  Setup file ilcv.ini must be in\r\n"
    "  current directory.\r\n"
    "\r\n"};

constexpr StartupStop cannot_open_setup{"Cannot open setup file ilcv.ini", exit_setup_failure};
constexpr StartupStop setup_in_error{"Error in .ini file.", exit_setup_failure};

}  // namespace

const ProgramTexts& IlcvProgram::texts() const { return ilcv_texts; }

// Only the help switch: an empty command line runs, anything but "/?" is
// refused.
Status IlcvProgram::parse_command_line(RunContext& run, CommandTail& tail) {
  const CommandTail::Item item = tail.next_item();
  if (item.kind == CommandTail::ItemKind::end) return Status::ok;
  if (item.kind != CommandTail::ItemKind::option || item.letter != '?') return Status::failed;
  run.help_requested = true;
  return Status::ok;
}

std::optional<StartupStop> IlcvProgram::load_setup(RunContext& run) {
  std::optional<Handle> handle = run.platform.open_read("ilcv.ini");
  if (!handle) return cannot_open_setup;
  std::vector<Byte> text(setup_text_capacity);
  // What lies beyond setup_text_capacity is not read. The handle is closed before the result is
  // checked, so a failed read leaves no file open.
  std::optional<std::size_t> got = run.platform.read_file(*handle, text);
  run.platform.close_file(*handle);
  if (!got) return cannot_open_setup;
  text.resize(std::min(*got, text.size()));
  // The DOS end-of-file mark behind a setup file that was read whole.
  if (text.size() < setup_text_capacity && !text.empty() && text.back() == 0x1A) text.pop_back();
  if (failed(parse_setup(text, setup_))) return setup_in_error;
  prepare_setup(setup_);
  return std::nullopt;
}

Status IlcvProgram::run_program(RunContext& run) { return run_conversion(run, setup_); }

}  // namespace dbk
