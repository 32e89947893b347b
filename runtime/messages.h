// How the tools talk to the user: standard output, echoed to the error file
// when one is open, and number templates filled in place.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run_context.h"

namespace dbk {

inline constexpr std::string_view crlf = "\r\n";

void write_console(RunContext& ctx, std::string_view text);
void new_line_console(RunContext& ctx);
void write_message(RunContext& ctx, std::string_view text);
void new_line(RunContext& ctx);
void message_line(RunContext& ctx, std::string_view text);
// Writes out what the messages above have gathered. A program calls it at
// the end of each unit of its work (a source, a pass); the frame calls it
// before the run ends.
void flush_console(RunContext& ctx);

enum class NumberSize { byte, word, dword };

// Writes the value right-aligned into the field, blanks in front. A field
// narrower than the size class asks for is left alone.
void format_number(std::uint32_t value, NumberSize size, std::span<char> field);

// A message with "_____" fields. The fields are found once; every fill
// rewrites all positions of its field, so the text shows the last numbers.
class MessageTemplate {
 public:
  explicit MessageTemplate(std::string_view text);
  void fill(std::size_t field, std::uint16_t value);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::size_t> fields_;
};

}  // namespace dbk
