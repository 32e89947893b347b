// The compiler dbkc: its settings, the state of the source in hand, and the
// passes that turn one guide source into one object file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame.h"
#include "guide_lines.h"
#include "input_window.h"
#include "object_records.h"
#include "platform.h"
#include "run_context.h"
#include "status.h"

namespace dbk {

// The input window and the staging area, each, that the frame makes for
// the compiler.
constexpr std::size_t compiler_work_area_size = 63488;
constexpr std::uint16_t default_warn_limit = 17000;
// Long entries are staged in batches; the area is written out before an
// entry when less than this is left.
constexpr std::size_t entry_room = 19000;
// Staged output is written up to a multiple of this in the file, with the
// rest kept staged; what is kept leaves room for an entry. Writes that begin
// on such a boundary gave 6 % wall on 500 sources of 200 KB (measured
// 2026-12).
constexpr std::uint32_t write_boundary = 32768;
static_assert(compiler_work_area_size - (write_boundary - 1) >= entry_room);

// What the command line asked for; fixed before the first source.
struct CompilerSettings {
  bool output_beside_source = true;
  std::uint16_t warn_limit = default_warn_limit;
  bool show_statistics = true;
};

enum class SourceKind : std::uint8_t { short_list = 0, single_entry = 1, none = 0xFF };

// An internal see-also name staged in pass 2. It is looked up when it is
// staged; its target is written while its entry is still in the staging
// area when that target is known by then, otherwise in pass 3.
struct InternalName {
  std::uint32_t slot_position = 0;     // its target's position in the object file
  std::string text;                    // letters of the source, without quotes
  std::optional<std::uint16_t> found;  // the short record it leads to
  bool written = false;                // its target is in the staged bytes
};

// The short texts normalised for matching (leading blanks, space runs and
// attribute codes passed over, runs as two spaces, letters in lower case),
// in sorted order with the record of each.
// The views point into the buffer's heap storage, which a move keeps where
// it is (a moved string might carry short text inline); copies would not.
struct ShortTextIndex {
  ShortTextIndex() = default;
  ShortTextIndex(ShortTextIndex&&) = default;
  ShortTextIndex& operator=(ShortTextIndex&&) = default;
  ShortTextIndex(const ShortTextIndex&) = delete;
  ShortTextIndex& operator=(const ShortTextIndex&) = delete;

  std::vector<char> buffer;                    // every normalised text, one behind the other
  std::vector<std::string_view> sorted_texts;  // views into the buffer
  std::vector<std::uint16_t> sorted_records;
};

// The counters of one source; they reach the run totals at its end.
struct SourceCounters {
  std::uint16_t source_errors = 0;
  std::uint16_t source_warnings = 0;
  std::uint16_t short_count = 0;
  std::uint16_t long_count = 0;
  std::uint16_t file_ref_count = 0;
  std::uint16_t ext_seealso_count = 0;
  std::uint16_t int_seealso_count = 0;
  std::uint16_t line_number = 1;
};

// The compiler's context: the run, the settings, and the state of the one
// source in hand. One is built for each source and dropped at its end, so
// nothing of one source can reach the next. Pass 2 keeps its staging in
// state of its own.
struct CompilerContext {
  CompilerContext(RunContext& run_context, const CompilerSettings& compiler_settings,
                  std::string path, std::size_t name_start)
      : run(run_context), settings(compiler_settings), source_path(std::move(path)),
        name_part(name_start) {}

  RunContext& run;
  const CompilerSettings& settings;

  // The source and its object file.
  std::string source_path;
  std::size_t name_part = 0;  // where the file name begins in the path
  std::string object_name;
  InputWindow window;
  // The open source as it was when pass 1 began to read it.
  std::optional<Platform::FileStamp> source_stamp;
  std::optional<Handle> output_handle;
  SourceCounters counters;

  // Found by pass 1.
  SourceKind source_kind = SourceKind::none;
  bool whole_source_in_window = false;
  std::vector<ShortRecord> short_records;  // pass 1: text_offset holds the text's length
  std::vector<Byte> short_texts;
  std::vector<ReferenceRecord> references;  // pass 1: name_offset holds the name's length
  std::vector<Byte> reference_names;

  // Left by pass 2 for pass 3: the short records' targets are set in
  // short_records, and the internal names in order of their slots.
  std::vector<InternalName> internal_names;
  bool short_records_written = false;  // with their targets, in the staged bytes
};

// The size of the source when it was opened: it spares the input window
// the calls that would find the source's end.
inline std::optional<std::uint64_t> source_size(const CompilerContext& ctx) {
  if (!ctx.source_stamp) return std::nullopt;
  return ctx.source_stamp->size;
}

// The valid bytes of the input window, as the line routines see them.
inline LineData window_lines(const CompilerContext& ctx) {
  const std::size_t end = std::min(ctx.window.window_end, ctx.run.window_area.size());
  return {ConstBytes(ctx.run.window_area).first(end), ctx.window.last_line_end,
          ctx.window.input_exhausted};
}
// Refills the window, carrying the last `tail` bytes to its start.
Status refill_window(CompilerContext& ctx, std::size_t tail);

// Writes the message, then " (line _____)." with the current line number.
void message_at_line(CompilerContext& ctx, std::string_view text);
void count_error(CompilerContext& ctx);
// Counts one error for a failed read or write and passes the result on.
Status count_file_failure(CompilerContext& ctx, Status result);
void count_warning(CompilerContext& ctx);

Status reading_pass(CompilerContext& ctx);
Status create_object_file(CompilerContext& ctx);
Status writing_pass(CompilerContext& ctx);
Status xref_pass(CompilerContext& ctx);

// The records are those of the short-list block, their offsets counted
// from the start of the records.
ShortTextIndex build_short_text_index(const std::vector<ShortRecord>& records, ConstBytes texts);
// The first record, in sorted order, whose normalised text begins with the
// name lowered.
std::optional<std::uint16_t> look_up_short_text(const ShortTextIndex& index, std::string_view name);
Status finalise_object_file(CompilerContext& ctx);
// Seeks the object file and writes one double word there, scrambled.
Status write_dword_at(CompilerContext& ctx, std::uint32_t position, std::uint32_t value);

// The compiler's share of the frame.
class CompilerProgram : public Program {
 public:
  const ProgramTexts& texts() const override;
  std::size_t work_area_size() const override { return compiler_work_area_size; }
  bool takes_file_names() const override { return true; }
  Status parse_command_line(RunContext& run, CommandTail& tail) override;
  std::vector<std::string> files_of_run(RunContext& run) override;
  Status run_program(RunContext& run) override;

 private:
  CompilerSettings settings_;
};

}  // namespace dbk
