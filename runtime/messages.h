// How the tools talk to the user: standard output, echoed to the error file
// when one is open, gathered and written out in few writes, and number
// templates filled in place.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run_context.h"

namespace dbk {

inline constexpr std::string_view crlf = "\r\n";

void write_console(RunContext& run, std::string_view text);
void new_line_console(RunContext& run);
void write_message(RunContext& run, std::string_view text);
void new_line(RunContext& run);
void message_line(RunContext& run, std::string_view text);
// The messages above are gathered; this writes them out, one write for
// standard output and one for the error file. A program calls it at the
// end of each unit of its work (a source, a pass); the frame calls it
// before the run ends, and a full gathering space is written out early.
void flush_console(RunContext& run);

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
