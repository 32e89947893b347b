#include "command_tail.h"

#include "text.h"

namespace dbk {

std::string make_command_tail(std::span<const std::string> arguments) {
  std::string tail;
  for (const std::string& argument : arguments) {
    if (!tail.empty()) tail += ' ';
    tail += argument;
  }
  tail += '\r';
  return tail;
}

CommandTail::CommandTail(std::string text) : text_(std::move(text)) {
  if (text_.empty() || text_.back() != '\r') text_ += '\r';
}

Byte CommandTail::peek() const {
  return cursor_ < text_.size() ? static_cast<Byte>(text_[cursor_]) : carriage_return;
}

Byte CommandTail::take() {
  const Byte c = peek();
  if (c != carriage_return) ++cursor_;
  return c;
}

bool CommandTail::skip_blanks() {
  while (is_blank(peek()) == CharClass::blank) ++cursor_;
  return at_end();
}

bool CommandTail::marker_here(std::string_view marker) const {
  if (text_.compare(cursor_, marker.size(), marker) != 0) return false;
  const std::size_t after = cursor_ + marker.size();
  return after >= text_.size() || is_blank(static_cast<Byte>(text_[after])) != CharClass::other;
}

CommandTail::Item CommandTail::next_item() {
  for (;;) {
    if (skip_blanks()) return {ItemKind::end, 0};
    if (switches_ended_) return {ItemKind::name, 0};
    if (marker_here("--")) {
      cursor_ += 2;
      switches_ended_ = true;
      continue;
    }
    if (marker_here("--help")) {
      cursor_ += 6;
      return {ItemKind::option, '?'};
    }
    const Byte c = peek();
    if (c != '/' && c != '-') return {ItemKind::name, 0};
    ++cursor_;
    return {ItemKind::option, take()};
  }
}

std::string CommandTail::read_name() {
  std::string name;
  while (is_blank(peek()) == CharClass::other) name += static_cast<char>(to_lower(take()));
  return name;
}

}  // namespace dbk
