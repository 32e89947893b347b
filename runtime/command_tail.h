// The command tail as the programs scan it: the arguments joined by single
// blanks and ended by CR. '/' and '-' begin a switch; "--" ends the switches
// and "--help" reads as "/?". A '/' inside a name belongs to the name, since
// it separates directories here.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "bytes.h"

namespace dbk {

std::string make_command_tail(std::span<const std::string> arguments);

class CommandTail {
 public:
  explicit CommandTail(std::string text);

  enum class ItemKind { end, option, name };
  struct Item {
    ItemKind kind = ItemKind::end;
    Byte letter = 0;  // the switch letter as written (callers lowercase it)
  };

  // Skips blanks and the "--" marker; an option's switch character and
  // letter are consumed, a name's first character is not.
  Item next_item();

  // Skips blanks; true when the tail ends there.
  bool skip_blanks();
  bool at_end() const { return peek() == '\r'; }
  Byte peek() const;
  Byte take();
  // Copies a name up to the next blank or the end, lowercased.
  std::string read_name();

 private:
  bool marker_here(std::string_view marker) const;

  std::string text_;
  std::size_t cursor_ = 0;
  bool switches_ended_ = false;
};

}  // namespace dbk
