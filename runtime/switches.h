// The command-line loop that the compiler and the linker share: names, /?,
// /E and each program's own switch letters, read from the tail in order.
#pragma once

#include <functional>

#include "command_tail.h"
#include "run_context.h"
#include "status.h"

namespace dbk {

// What a program does with the items of its command line.
struct SwitchHandlers {
  // A name: the handler reads it from the tail.
  std::function<Status(CommandTail& tail)> name;
  // A switch other than ? and E, its letter lowered; what the switch takes
  // behind its letter the handler reads from the tail.
  std::function<Status(Byte letter, CommandTail& tail)> letter;
};

// /Efile: the error file's name, the rest of the argument behind blanks, or
// the next argument. A second /E is passed over, so that what follows its
// letter is read as the next item; so is "--", which ends the switches.
void parse_error_file(RunContext& run, CommandTail& tail);

// Reads the items up to the end of the tail, or up to /?, which asks for
// help. The first item that a handler refuses (or an unknown switch, when
// the letter handler refuses it) ends the reading with failed.
Status read_switches(RunContext& run, CommandTail& tail, const SwitchHandlers& handlers);

}  // namespace dbk
