// The compiler's view of the input window and of its pass-1 messages.
#include <algorithm>

#include "compiler.h"
#include "messages.h"

namespace dbk {

Status refill_window(CompilerContext& ctx, std::size_t tail) {
  ctx.window.window_tail = tail;
  return count_file_failure(ctx, fill_input_window(ctx.run, ctx.window));
}

// A source that could not be read or written has no complete object file;
// counting it keeps the exit code from telling success.
Status count_file_failure(CompilerContext& ctx, Status result) {
  if (failed(result)) count_error(ctx);
  return result;
}

void message_at_line(CompilerContext& ctx, std::string_view text) {
  MessageTemplate line(" (line _____).");
  line.fill(0, ctx.counters.line_number);
  write_message(ctx.run, text);
  message_line(ctx.run, line.text());
}

void count_error(CompilerContext& ctx) { add_count(ctx.counters.source_errors); }
void count_warning(CompilerContext& ctx) { add_count(ctx.counters.source_warnings); }

}  // namespace dbk
