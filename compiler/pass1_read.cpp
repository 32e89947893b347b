// Pass 1: reads a guide source once, decides its kind, checks the order of
// its keyword lines and collects the short texts and the references that
// passes 2 and 3 need. A source with errors here gets no object file.
#include <algorithm>

#include "compiler.h"
#include "messages.h"
#include "text.h"

namespace dbk {
namespace {

constexpr std::string_view unexpected_keyword = "Error: Unexpected keyword";
constexpr std::string_view bad_format = "Error: Bad !seealso or !file format";
constexpr std::string_view too_many_references =
    "Error: There are too many references to other files.";
constexpr std::string_view short_list_too_long = "Error: The list of short entries is too long";
constexpr std::string_view line_too_long = "Error: Line too long";

// The state of the reading pass, built by it for one source.
struct ReadingState {
  std::uint8_t previous_kind = kind_none;  // of the keyword line before
  ByteBuffer short_line;                   // a short text being encoded
  std::string line_buffer;                 // a short text with its tabs expanded
};

void add_line_ends(CompilerContext& ctx, std::size_t line_ends) {
  add_count(ctx.counters.line_number, line_ends);
}

// The six pairs (previous, current) that may not follow one another.
bool check_keyword_order(std::uint8_t previous, std::uint8_t current) {
  struct Pair {
    std::uint8_t previous, current;
  };
  constexpr Pair refused[] = {
      {kind_short, kind_see_also}, {kind_text, kind_file},     {kind_file, kind_see_also},
      {kind_file, kind_file},      {kind_see_also, kind_see_also}, {kind_see_also, kind_file},
  };
  return std::any_of(std::begin(refused), std::end(refused), [&](const Pair& pair) {
    return pair.previous == previous && pair.current == current;
  });
}

bool reference_room_left(const CompilerContext& ctx, std::size_t name_length) {
  return ctx.references.size() < max_references &&
         ctx.reference_names.size() + name_length + 1 < reference_name_area_size;
}

void append_reference(CompilerContext& ctx, ReferenceRecord record, ConstBytes name) {
  record.name_offset = static_cast<std::uint16_t>(name.size() + 1);
  ctx.references.push_back(record);
  ctx.reference_names.insert(ctx.reference_names.end(), name.begin(), name.end());
  ctx.reference_names.push_back(0);
}

// `line_end` is set to the CR that ends the line, or the end of the data.
Status store_short_entry(CompilerContext& ctx, ReadingState& pass, ConstBytes data, std::size_t after_colon,
                         std::size_t& line_end) {
  if (ctx.short_records.size() >= max_short_entries) return Status::failed;
  pass.short_line.clear();
  const CopiedLine line = encode_text_line(data, after_colon, pass.short_line);
  line_end = line.line_end;
  // The room is measured on the text with its tabs expanded. A byte gives
  // eight at most, so only a text near the limit is expanded to know.
  std::size_t expanded = 8 * (line.line_end - std::min(after_colon, line.line_end));
  if (ctx.short_texts.size() + expanded + 1 >= short_text_area_size)
    expanded = copy_line_expand_tabs(data, after_colon, pass.line_buffer).length;
  if (ctx.short_texts.size() + expanded + 1 >= short_text_area_size) return Status::failed;
  const ConstBytes stored = pass.short_line.bytes();
  ctx.short_texts.insert(ctx.short_texts.end(), stored.begin(), stored.end());
  const std::size_t length = line.length;
  ctx.short_records.push_back({static_cast<std::uint16_t>(length + 1), no_position});
  add_count(ctx.counters.short_count);
  return Status::ok;
}

Status record_file_reference(CompilerContext& ctx, ConstBytes data, std::size_t after_colon,
                             std::size_t line_end) {
  const std::size_t start = skip_line_blanks(data, after_colon, line_end);
  const std::size_t end = next_blank(data, start, line_end);
  if (start == end) {
    message_at_line(ctx, bad_format);
    count_error(ctx);
    return Status::ok;
  }
  if (!reference_room_left(ctx, end - start)) {
    message_at_line(ctx, too_many_references);
    count_error(ctx);
    return Status::failed;
  }
  const std::string name = lowered(as_text(data.subspan(start, end - start)));
  const std::uint16_t index = ctx.short_records.empty()
                                  ? 0
                                  : static_cast<std::uint16_t>(ctx.short_records.size() - 1);
  ReferenceRecord record{};
  record.kind = reference_file;
  record.target = static_cast<std::uint32_t>(first_block_position + sizeof(BlockHeader) +
                                             sizeof(ShortRecord) * index + 2);
  record.parent = first_block_position;
  record.short_index = index;
  append_reference(ctx, record, as_bytes(name));
  add_count(ctx.counters.file_ref_count);
  return Status::ok;
}

Status record_see_also_names(CompilerContext& ctx, ConstBytes data, std::size_t after_colon,
                             std::size_t line_end) {
  if (after_colon >= line_end) {
    message_at_line(ctx, bad_format);
    count_error(ctx);
    return Status::ok;
  }
  std::size_t position = skip_line_blanks(data, after_colon, line_end);
  while (position < line_end) {
    const std::optional<ScannedName> name = scan_name(data, position, line_end);
    if (!name) {
      message_at_line(ctx, bad_format);
      count_error(ctx);
      return Status::ok;
    }
    if (!name->external) {
      add_count(ctx.counters.int_seealso_count);
    } else {
      if (!reference_room_left(ctx, name->length)) {
        message_at_line(ctx, too_many_references);
        count_error(ctx);
        return Status::failed;
      }
      ReferenceRecord record{};
      record.kind = reference_see_also;
      record.target = no_position;
      record.parent = no_position;
      record.short_index = 0;
      append_reference(ctx, record, data.subspan(name->start, name->length));
      add_count(ctx.counters.ext_seealso_count);
    }
    position = skip_line_blanks(data, next_blank(data, name->end, line_end), line_end);
  }
  return Status::ok;
}

// A line that fills the whole window cannot be carried to a refill.
bool window_cannot_hold_line(const CompilerContext& ctx, const ScanResult& scan) {
  return !ctx.window.input_exhausted && scan.stop_position == 0;
}

Status report_line_too_long(CompilerContext& ctx) {
  message_at_line(ctx, line_too_long);
  count_error(ctx);
  return Status::failed;
}

// Sets `line_end` to the CR of the keyword line, or the end of the data.
Status handle_keyword(CompilerContext& ctx, ReadingState& pass, ConstBytes data, const ScanResult& scan,
                      std::size_t& line_end) {
  const std::uint8_t previous = scan.first_text_line ? kind_text : pass.previous_kind;
  pass.previous_kind = scan.kind;
  if (check_keyword_order(previous, scan.kind)) {
    line_end = line_end_of(data, scan.after_colon);
    message_at_line(ctx, unexpected_keyword);
    count_error(ctx);
    return Status::ok;
  }
  // A short text is stored in a walk that finds its CR; the other lines
  // look for it first.
  if (scan.kind != kind_short) line_end = line_end_of(data, scan.after_colon);
  switch (scan.kind) {
    case kind_short:
      if (failed(store_short_entry(ctx, pass, data, scan.after_colon, line_end))) {
        message_at_line(ctx, short_list_too_long);
        count_error(ctx);
        return Status::failed;
      }
      return Status::ok;
    case kind_see_also:
      return record_see_also_names(ctx, data, scan.after_colon, line_end);
    default:
      return record_file_reference(ctx, data, scan.after_colon, line_end);
  }
}

Status collect_short_list(CompilerContext& ctx, ReadingState& pass) {
  std::size_t position = 0;
  for (;;) {
    const LineData lines = window_lines(ctx);
    const ScanResult scan = scan_to_keyword(lines, position, guide_keywords);
    add_line_ends(ctx, scan.line_ends_passed);
    std::size_t carry = scan.bytes_left;
    if (scan.keyword_found) {
      std::size_t cr = lines.bytes.size();
      if (failed(handle_keyword(ctx, pass, lines.bytes, scan, cr))) return Status::failed;
      // The rest of the keyword line is passed over.
      position = lines.bytes.size();
      if (cr < lines.bytes.size()) {
        add_line_ends(ctx, 1);
        position = past_line_end(lines.bytes, cr);
      }
      if (position < lines.bytes.size()) continue;
      carry = 0;
    } else if (window_cannot_hold_line(ctx, scan)) {
      return report_line_too_long(ctx);
    }
    if (ctx.window.input_exhausted) return Status::ok;
    pass.previous_kind = kind_none;
    if (failed(refill_window(ctx, carry))) return Status::failed;
    position = 0;
  }
}

Status check_single_entry(CompilerContext& ctx) {
  const LineData lines = window_lines(ctx);
  const ScanResult scan = scan_to_keyword(lines, 0, guide_keywords);
  add_line_ends(ctx, scan.line_ends_passed);
  if (!scan.keyword_found) return Status::ok;
  return record_see_also_names(ctx, lines.bytes, scan.after_colon,
                               line_end_of(lines.bytes, scan.after_colon));
}

// The kind follows from the first keyword line of the first fill.
std::optional<SourceKind> decide_source_kind(CompilerContext& ctx) {
  const ScanResult scan = scan_to_keyword(window_lines(ctx), 0, guide_keywords);
  if (!scan.keyword_found) {
    if (scan.first_text_line) return SourceKind::single_entry;
    if (window_cannot_hold_line(ctx, scan)) (void)report_line_too_long(ctx);
    return std::nullopt;
  }
  if (scan.kind == kind_short) return SourceKind::short_list;
  if (scan.kind == kind_see_also && scan.first_text_line) return SourceKind::single_entry;
  add_line_ends(ctx, scan.line_ends_passed);
  message_at_line(ctx, unexpected_keyword);
  count_error(ctx);
  return std::nullopt;
}

}  // namespace

Status reading_pass(CompilerContext& ctx) {
  write_message(ctx.run, "  Compiling ");
  message_line(ctx.run, std::string_view(ctx.source_path).substr(ctx.name_part));
  message_line(ctx.run, "  Pass #1 - reading");

  if (failed(count_file_failure(ctx, fill_input_window(ctx.run, ctx.window)))) return Status::failed;
  if (ctx.window.window_end == 0) return Status::failed;
  ctx.whole_source_in_window = ctx.window.input_exhausted;

  const std::optional<SourceKind> kind = decide_source_kind(ctx);
  if (!kind) return Status::failed;
  ctx.source_kind = *kind;
  ReadingState pass;
  if (ctx.source_kind == SourceKind::short_list) return collect_short_list(ctx, pass);
  return check_single_entry(ctx);
}

}  // namespace dbk
