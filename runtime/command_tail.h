// The command line as the programs scan it. Each argument is read by the
// DOS rules of a command tail ('/' and '-' begin a switch, several switches
// may follow one another, a switch may be followed by its value), but no
// item runs past the end of its argument: a name is the rest of its
// argument, blanks included. Between arguments the scan moves on as over a
// blank, so that a switch's value may be the next argument. "--" ends the
// switches and "--help" reads as "/?". A '/' inside a name belongs to the
// name, since it separates directories here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "text.h"

namespace dbk {

class CommandTail {
 public:
  explicit CommandTail(std::span<const std::string> arguments);

  enum class ItemKind { end, option, name };
  struct Item {
    ItemKind kind = ItemKind::end;
    Byte letter = 0;  // the switch letter as written (callers lowercase it)
  };

  // Skips blanks and the "--" marker; an option's switch character and
  // letter are consumed, a name's first character is not.
  Item next_item();

  // Skips blanks and ends of arguments; true when the command line ends there.
  bool skip_blanks();
  bool at_end() const { return peek() == carriage_return; }
  // The byte at the cursor; at the end of an argument a blank when another
  // follows, CR at the end of the last.
  Byte peek() const;
  Byte take();
  // The rest of the current argument, lowercased: a name.
  std::string read_name();
  // The rest of the current argument as written: a name that exists
  // exactly so names that file alone, whatever stands beside it in
  // another case.
  std::string read_name_as_written();
  // True when "--" (as a whole item) stands at the cursor: /E leaves it to
  // end the switches instead of taking it as its name.
  bool at_switch_end_marker() const { return marker_here("--"); }

  // The arguments whose first character began a '/' switch: the frame tells
  // the user when one of them names an existing file.
  const std::vector<std::string>& slash_switch_arguments() const { return slash_switches_; }

 private:
  bool marker_here(std::string_view marker) const;
  bool at_argument_end() const;
  std::string_view rest_of_argument() const;

  std::vector<std::string> arguments_;
  std::size_t argument_ = 0;  // the argument the cursor is in
  std::size_t offset_ = 0;    // the cursor within it
  bool switches_ended_ = false;
  std::vector<std::string> slash_switches_;
};

}  // namespace dbk
