// The command-line loop shared by the compiler and the linker.
#include "switches.h"

#include "text.h"

namespace dbk {

void parse_error_file(RunContext& run, CommandTail& tail) {
  if (!run.error_file_name.empty()) return;
  if (tail.skip_blanks()) return;
  // "--" ends the switches; a name behind it is a source, not the error file.
  if (tail.at_switch_end_marker()) return;
  run.error_file_name = tail.read_name();
}

Status read_switches(RunContext& run, CommandTail& tail, const SwitchHandlers& handlers) {
  for (;;) {
    const CommandTail::Item item = tail.next_item();
    if (item.kind == CommandTail::ItemKind::end) return Status::ok;
    if (item.kind == CommandTail::ItemKind::name) {
      if (failed(handlers.name(tail))) return Status::failed;
      continue;
    }
    const Byte letter = to_lower(item.letter);
    if (letter == '?') {
      run.help_requested = true;
      return Status::ok;
    }
    if (letter == 'e') {
      parse_error_file(run, tail);
      continue;
    }
    if (failed(handlers.letter(letter, tail))) return Status::failed;
  }
}

}  // namespace dbk
