#include "command_tail.h"

namespace dbk {

CommandTail::CommandTail(std::span<const std::string> arguments)
    : arguments_(arguments.begin(), arguments.end()) {}

bool CommandTail::at_argument_end() const {
  return argument_ >= arguments_.size() || offset_ >= arguments_[argument_].size();
}

// The offset never passes the argument's size, since it grows only over bytes known to be there;
// substr() therefore cannot throw.
std::string_view CommandTail::rest_of_argument() const {
  if (argument_ >= arguments_.size()) return {};
  return std::string_view(arguments_[argument_]).substr(offset_);
}

Byte CommandTail::peek() const {
  if (argument_ >= arguments_.size()) return carriage_return;
  if (offset_ < arguments_[argument_].size()) return static_cast<Byte>(arguments_[argument_][offset_]);
  return argument_ + 1 < arguments_.size() ? Byte{' '} : carriage_return;
}

// At the end of an argument the blank that stands for the boundary is
// taken and the cursor moves to the start of the next argument.
Byte CommandTail::take() {
  const Byte c = peek();
  // CR is not consumed, so further calls return it again and the indexing below stays in range.
  if (c == carriage_return) return c;
  if (offset_ < arguments_[argument_].size()) {
    ++offset_;
  } else {
    ++argument_;
    offset_ = 0;
  }
  return c;
}

bool CommandTail::skip_blanks() {
  while (is_blank(peek()) == CharClass::blank) (void)take();
  return at_end();
}

bool CommandTail::marker_here(std::string_view marker) const {
  const std::string_view rest = rest_of_argument();
  if (!rest.starts_with(marker)) return false;
  return rest.size() == marker.size() || is_blank(static_cast<Byte>(rest[marker.size()])) != CharClass::other;
}

CommandTail::Item CommandTail::next_item() {
  for (;;) {
    if (skip_blanks()) return {ItemKind::end, 0};
    if (switches_ended_) return {ItemKind::name, 0};
    if (marker_here("--")) {
      offset_ += 2;
      switches_ended_ = true;
      continue;
    }
    if (marker_here("--help")) {
      offset_ += 6;
      return {ItemKind::option, '?'};
    }
    const Byte c = peek();
    if (c != '/' && c != '-') return {ItemKind::name, 0};
    // Tested before take() moves the offset: "/a/b" is recorded once, whole.
    if (c == '/' && offset_ == 0) slash_switches_.push_back(arguments_[argument_]);
    (void)take();
    // A lone "/" yields a blank as its letter when another argument follows, otherwise CR.
    return {ItemKind::option, take()};
  }
}

std::string CommandTail::read_name() { return lowered(read_name_as_written()); }

std::string CommandTail::read_name_as_written() {
  std::string name;
  while (!at_argument_end()) name += static_cast<char>(take());
  return name;
}

}  // namespace dbk
