// Pass 2: writes the body of the object file: the short-list block, every
// long entry with its see-also list, and the reference block. It records
// for pass 3 where each long entry went and where each internal see-also
// target lies.
#include <algorithm>

#include "compiler.h"
#include "messages.h"
#include "output_writers.h"
#include "text.h"

namespace dbk {
namespace {

constexpr std::uint32_t short_list_position = first_block_position;

// An entry being read: its lines and see-also list, before its header.
// The body is built in the context's buffer, which keeps its room from one
// entry to the next.
struct EntryText {
  explicit EntryText(ByteBuffer& buffer) : body(buffer) { body.clear(); }
  ByteBuffer& body;
  std::size_t text_size = 0;
  std::uint16_t line_count = 0;
  bool has_see_also = false;
};

std::size_t next_even(std::size_t offset) { return (offset + 1) & ~std::size_t{1}; }

std::size_t short_list_block_size(const CompilerContext& ctx) {
  return ctx.short_records.empty() ? 0 : sizeof(BlockHeader) + ctx.short_list_header.body_size;
}

std::size_t reference_block_size(const CompilerContext& ctx) {
  return ctx.references.empty() ? 0 : sizeof(BlockHeader) + ctx.reference_header.body_size;
}

BlockHeader long_entry_template() {
  BlockHeader header{};
  header.kind = block_long_entry;
  header.parent_index = no_short_index;
  header.parent_position = no_position;
  header.previous_position = no_position;
  header.next_position = no_position;
  return header;
}




Status build_short_list_block(CompilerContext& ctx) {
  const std::size_t n = ctx.short_records.size();
  if (ctx.source_kind != SourceKind::short_list || n == 0) return Status::ok;
  std::size_t offset = sizeof(ShortRecord) * n;
  for (ShortRecord& record : ctx.short_records) {
    const std::size_t length = record.text_offset;
    record.text_offset = static_cast<std::uint16_t>(offset);
    record.target = no_position;
    offset += length;
  }
  BlockHeader& header = ctx.short_list_header;
  header = BlockHeader{};
  header.kind = block_short_list;
  header.body_size = static_cast<std::uint16_t>(offset);
  header.count = static_cast<std::uint16_t>(n);
  header.parent_index = no_short_index;
  header.parent_position = no_position;

  const std::size_t size = sizeof(BlockHeader) + offset;
  if (size > max_block_size) {
    message_line(ctx.run, "Error: The list of short entries is too long");
    count_error(ctx);
    return Status::failed;
  }
  if (size > ctx.settings.warn_limit) {
    message_line(ctx.run, "Warning: The list exceeds limit.");
    count_warning(ctx);
  }
  return Status::ok;
}

void build_reference_block(CompilerContext& ctx) {
  const std::size_t r = ctx.references.size();
  const std::size_t start = next_even(short_list_block_size(ctx));
  ctx.reference_header = BlockHeader{};
  if (r != 0) {
    std::size_t offset = sizeof(ReferenceRecord) * r;
    for (ReferenceRecord& record : ctx.references) {
      const std::size_t length = record.name_offset;
      record.name_offset = static_cast<std::uint16_t>(offset);
      offset += length;
    }
    BlockHeader& header = ctx.reference_header;
    header.kind = block_references;
    header.body_size = static_cast<std::uint16_t>(offset);
    header.count = static_cast<std::uint16_t>(r);
    header.parent_position = short_list_position;
  }
  ctx.internal_table_start = next_even(start + reference_block_size(ctx));
}

// Copies header, records and names to the start of the staging area, since
// the writer scrambles what it writes, and writes them.
template <typename Record>
Status write_block(CompilerContext& ctx, const BlockHeader& header,
                   const std::vector<Record>& records, const std::vector<Byte>& names) {
  Bytes staging(ctx.run.staging_area);
  std::size_t at = 0;
  if (!write_record(staging, at, header)) return Status::failed;
  at += sizeof(BlockHeader);
  for (const Record& record : records) {
    if (!write_record(staging, at, record)) return Status::failed;
    at += sizeof(Record);
  }
  if (names.size() > staging.size() - at) return Status::failed;
  std::copy(names.begin(), names.end(), staging.begin() + static_cast<std::ptrdiff_t>(at));
  at += names.size();
  return write_scrambled(ctx.run, *ctx.output_handle, staging.first(at));
}

// Whether the short record's target can change no more: its long entry is
// staged, or pass 2 has gone past it.
bool target_is_final(const CompilerContext& ctx, std::uint16_t record, bool pass_done) {
  if (pass_done || ctx.short_records[record].target != no_position) return true;
  return ctx.current_short_index != no_short_index && record < ctx.current_short_index;
}

// Writes the targets of the internal names whose slots are among the
// staged bytes and whose targets are known, so that pass 3 need not read
// these bytes back. Only the first `written` bytes go out now: the slots
// behind them wait for a later write, the rest of the slots before them
// are left to pass 3.
void fill_staged_slots(CompilerContext& ctx, Bytes staged, std::size_t written, bool pass_done) {
  const std::uint32_t start = ctx.staging_position;
  const std::uint32_t end = start + static_cast<std::uint32_t>(written);
  std::vector<std::size_t> later;
  for (std::size_t index : ctx.unwritten_names) {
    InternalName& name = ctx.internal_names[index];
    if (name.slot_position >= end) {
      later.push_back(index);  // its entry waits for the next batch
      continue;
    }
    if (name.slot_position < start || !target_is_final(ctx, *name.found, pass_done)) continue;
    name.written = write_record(staged, name.slot_position - start,
                                ul32(ctx.short_records[*name.found].target));
  }
  ctx.unwritten_names = std::move(later);
}

Status flush_staged(CompilerContext& ctx, bool pass_done = false) {
  const std::size_t staged = std::min(ctx.output_fill, ctx.run.staging_area.size());
  const Bytes bytes = Bytes(ctx.run.staging_area).first(staged);
  fill_staged_slots(ctx, bytes, staged, pass_done);
  ctx.output_fill = 0;
  ctx.staging_position += static_cast<std::uint32_t>(staged);
  return write_scrambled(ctx.run, *ctx.output_handle, bytes);
}

// Makes room for the next entry: writes the staged bytes up to the last
// multiple of write_boundary in the file and keeps the rest, at the start
// of the area. The file system takes writes that begin on such a boundary
// in larger pieces, at a good deal less cost than writes that begin
// anywhere; the object file is the same.
Status make_room(CompilerContext& ctx) {
  const std::size_t staged = std::min(ctx.output_fill, ctx.run.staging_area.size());
  const std::uint32_t boundary =
      (ctx.staging_position + static_cast<std::uint32_t>(staged)) / write_boundary * write_boundary;
  if (boundary <= ctx.staging_position) return flush_staged(ctx);
  const std::size_t written = boundary - ctx.staging_position;
  const Bytes bytes = Bytes(ctx.run.staging_area).first(staged);
  fill_staged_slots(ctx, bytes, written, false);
  if (failed(write_scrambled(ctx.run, *ctx.output_handle, bytes.first(written)))) return Status::failed;
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(written), bytes.end(), bytes.begin());
  ctx.output_fill = staged - written;
  ctx.staging_position = boundary;
  // The header of the last entry moves with the bytes kept, or has gone out.
  if (ctx.last_entry_header && *ctx.last_entry_header >= written)
    *ctx.last_entry_header -= written;
  else
    ctx.last_entry_header.reset();
  return Status::ok;
}

// The names from `position` to the line end, read as pass 1 did.
void scan_names(ConstBytes data, std::size_t position, std::size_t line_end,
                std::vector<ScannedName>& names) {
  names.clear();
  position = skip_line_blanks(data, position, line_end);
  while (position < line_end) {
    const std::optional<ScannedName> name = scan_name(data, position, line_end);
    if (!name) break;
    // Field by field: the name was just stored that way, and reading it
    // back in wider pieces would wait for the stores to drain.
    names.push_back(ScannedName{name->start, name->length, name->external, name->end});
    position = skip_line_blanks(data, next_blank(data, name->end, line_end), line_end);
  }
}

void append_text(ByteBuffer& body, ConstBytes text) {
  body.append(text);
  body.append(1, 0);
}

// The name part of an external name: behind the first colon from its sixth
// character on, without quotes.
ConstBytes external_name_part(ConstBytes name) {
  std::size_t colon = 5;
  while (colon < name.size() && name[colon] != ':') ++colon;
  ConstBytes part = colon < name.size() ? name.subspan(colon + 1) : ConstBytes{};
  if (!part.empty() && (part.front() == '"' || part.front() == '\'')) {
    part = part.size() >= 2 ? part.subspan(1, part.size() - 2) : ConstBytes{};
  }
  return part;
}

// Gives the first external see-also record of this name that has no target
// yet the position of the name's target.
void claim_reference(CompilerContext& ctx, ConstBytes name, std::uint32_t slot_position) {
  const std::size_t names_start = sizeof(ReferenceRecord) * ctx.references.size();
  for (ReferenceRecord& record : ctx.references) {
    if (record.kind != reference_see_also || record.target != no_position) continue;
    const std::size_t at = record.name_offset - names_start;
    const ConstBytes stored(ctx.reference_names);
    if (at > stored.size() || stored.size() - at < name.size() + 1) continue;
    if (std::equal(name.begin(), name.end(), stored.begin() + static_cast<std::ptrdiff_t>(at)) &&
        stored[at + name.size()] == 0) {
      record.target = slot_position;
      return;
    }
  }
}

// Returns the CR that ends the list's line, or the end of the data.
std::size_t write_see_also_list(CompilerContext& ctx, ConstBytes data, std::size_t after_colon,
                                EntryText& entry) {
  const std::size_t line_end = line_end_of(data, after_colon);
  std::vector<ScannedName>& names = ctx.see_also_names;
  scan_names(data, after_colon, line_end, names);
  const std::size_t m = names.size();
  const ul16 count(static_cast<std::uint16_t>(m));
  entry.body.append(count.raw);
  entry.body.append(4 * m, Byte{0xFF});
  std::uint32_t slot_position =
      static_cast<std::uint32_t>(ctx.output_position + sizeof(BlockHeader) + entry.text_size + 2);
  for (const ScannedName& name : names) {
    const ConstBytes text = data.subspan(name.start, name.length);
    if (name.external) {
      append_text(entry.body, external_name_part(text));
      claim_reference(ctx, text, slot_position);
    } else {
      append_text(entry.body, text);
      InternalName internal{slot_position, std::string(text.begin(), text.end()), std::nullopt, false};
      if (ctx.source_kind == SourceKind::short_list && !ctx.short_records.empty())
        internal.found = look_up_short_text(ctx.short_text_index, internal.text);
      if (internal.found) ctx.unwritten_names.push_back(ctx.internal_names.size());
      ctx.internal_names.push_back(std::move(internal));
      ctx.internal_names_size += text.size() + 1;
    }
    slot_position += 4;
  }
  entry.body.append(1, 0);
  entry.has_see_also = true;
  return line_end;
}

void copy_text_line(ConstBytes data, std::size_t& position,
                    EntryText& entry) {
  const CopiedLine copied = encode_text_line(data, position, entry.body);
  entry.text_size += copied.length + 1;
  ++entry.line_count;
  position = copied.next_position;
}

// Brings the line at `position` whole into the window. Only a line longer
// than the window cannot come; pass 1 has refused such sources already.
Status bring_line_in(CompilerContext& ctx, std::size_t& position) {
  const std::size_t end = ctx.window.window_end;
  if (position == 0 && end >= ctx.run.window_area.size()) {
    message_line(ctx.run, "Error: Line too long");
    count_error(ctx);
    return Status::failed;
  }
  const std::size_t carry = end - std::min(position, end);
  if (failed(refill_window(ctx, carry))) return Status::failed;
  position = 0;
  // A CR that ended the last window leaves its LF at the start of this one.
  if (carry == 0 && ctx.window.window_end > 0 && ctx.run.window_area[0] == line_feed) position = 1;
  return Status::ok;
}

// Stages an entry's lines and see-also list, reading on through refills
// when `may_refill`; the position ends behind what the entry used.
Status copy_entry_lines(CompilerContext& ctx, std::size_t& position, EntryText& entry,
                        bool may_refill) {
  const auto current_lines = [&] {
    LineData lines = window_lines(ctx);
    if (!may_refill) lines.input_exhausted = true;
    return lines;
  };
  // The window changes only when a line is brought in.
  LineData lines = current_lines();
  for (;;) {
    if (!line_is_complete(lines, position)) {
      if (failed(bring_line_in(ctx, position))) return Status::failed;
      lines = current_lines();
      continue;
    }
    const ConstBytes data = lines.bytes;
    if (position >= data.size()) return Status::ok;
    if (std::optional<KeywordMatch> keyword = match_keyword(data, position, guide_keywords)) {
      if (keyword->kind == kind_see_also && keyword->after_colon < data.size()) {
        position = past_line_end(data, write_see_also_list(ctx, data, keyword->after_colon, entry));
      }
      return Status::ok;
    }
    if (data[position] == '\'' && position + 1 < data.size()) {
      if (data[position + 1] != '\'') {
        position = skip_line(data, position).value_or(data.size());
        continue;
      }
      ++position;  // "''" keeps one of its quotes
    }
    copy_text_line(data, position, entry);
    // The plain text lines that follow are stored in one run.
    const EncodedLines run = encode_text_lines(lines, position, entry.body, entry.text_size, max_block_size);
    entry.text_size += run.stored;
    entry.line_count = static_cast<std::uint16_t>(entry.line_count + run.line_count);
    position = run.next_position;
    if (entry.text_size > max_block_size) return Status::ok;
  }
}

// The tests made when an entry has ended.
Status check_entry(CompilerContext& ctx, const EntryText& entry) {
  add_count(ctx.counters.long_count);
  const std::size_t names_end = ctx.internal_table_start +
                                4 * std::size_t{ctx.counters.int_seealso_count} +
                                ctx.internal_names_size;
  if (names_end >= compiler_work_area_size) {
    message_line(ctx.run, "Error: Too many !seealso references.");
    count_error(ctx);
    return Status::failed;
  }
  const std::size_t size = sizeof(BlockHeader) + entry.body.size();
  if (size > max_block_size) {
    message_line(ctx.run, "Error: There is an entry longer than the 17,000 bytes limit.");
    count_error(ctx);
    return Status::failed;
  }
  if (size > ctx.settings.warn_limit) {
    message_line(ctx.run, "Warning: There is an entry longer than the specified limit.");
    count_warning(ctx);
  }
  return Status::ok;
}

// Reads one long entry into `header` and `entry`, tested.
Status read_entry(CompilerContext& ctx, std::size_t& position, bool may_refill,
                  BlockHeader& header, EntryText& entry) {
  if (failed(copy_entry_lines(ctx, position, entry, may_refill))) return Status::failed;
  if (failed(check_entry(ctx, entry))) return Status::failed;
  // An entry of one empty line is kept without body bytes.
  const std::size_t see_also_offset = entry.has_see_also ? entry.text_size : 0;
  if (entry.body.size() == 1) entry.body.clear();
  header.body_size = static_cast<std::uint16_t>(entry.body.size());
  header.count = entry.line_count;
  header.see_also_offset = static_cast<std::uint16_t>(see_also_offset);
  return Status::ok;
}

Status stage_entry(CompilerContext& ctx, const BlockHeader& header, const EntryText& entry) {
  Bytes staging(ctx.run.staging_area);
  const std::size_t size = sizeof(BlockHeader) + entry.body.size();
  if (size > staging.size() - std::min(ctx.output_fill, staging.size()))
    if (failed(make_room(ctx))) return Status::failed;
  if (!write_record(staging, ctx.output_fill, header)) return Status::failed;
  const ConstBytes body = entry.body.bytes();
  std::copy(body.begin(), body.end(),
            staging.begin() + static_cast<std::ptrdiff_t>(ctx.output_fill + sizeof(BlockHeader)));
  ctx.last_entry_header = ctx.output_fill;
  ctx.output_fill += size;
  return Status::ok;
}

Status write_list_entry(CompilerContext& ctx, std::size_t& position) {
  if (ctx.output_fill + entry_room > ctx.run.staging_area.size())
    if (failed(make_room(ctx))) return Status::failed;
  BlockHeader header = long_entry_template();
  EntryText entry(ctx.entry_body);
  if (failed(read_entry(ctx, position, true, header, entry))) return Status::failed;
  header.parent_index = ctx.current_short_index;
  header.parent_position = short_list_position;
  header.previous_position = ctx.previous_entry_position;
  if (ctx.current_short_index < ctx.short_records.size())
    ctx.short_records[ctx.current_short_index].target = ctx.output_position;
  ctx.previous_entry_position = ctx.output_position;
  ctx.output_position += static_cast<std::uint32_t>(sizeof(BlockHeader) + header.body_size);
  header.next_position = ctx.output_position;
  return stage_entry(ctx, header, entry);
}

bool last_short_entry_done(const CompilerContext& ctx) {
  return ctx.current_short_index != no_short_index &&
         std::size_t{ctx.current_short_index} + 1 >= ctx.short_records.size();
}

Status write_list_entries(CompilerContext& ctx) {
  std::size_t position = skip_empty_lines(window_lines(ctx).bytes, 0);
  ctx.current_short_index = no_short_index;
  for (;;) {
    const LineData lines = window_lines(ctx);
    const ScanResult scan = scan_to_keyword(lines, position, guide_keywords, ScanEnd::first_text_line);
    if (scan.first_text_line) {
      // The entry is read on through refills; its text need not fit the window.
      position = *scan.first_text_line;
      if (failed(write_list_entry(ctx, position))) return Status::failed;
      if (last_short_entry_done(ctx)) return Status::ok;
      position = skip_empty_lines(window_lines(ctx).bytes, position);
      continue;
    }
    if (!scan.keyword_found) {
      if (ctx.window.input_exhausted) return Status::ok;
      position = scan.stop_position;
      if (failed(bring_line_in(ctx, position))) return Status::failed;
      continue;
    }
    // From none (FFFFh) the first "!short:" line counts to 0.
    if (scan.kind == kind_short)
      ctx.current_short_index = static_cast<std::uint16_t>(ctx.current_short_index + 1);
    position = skip_line(lines.bytes, scan.keyword_position).value_or(lines.bytes.size());
    if (scan.kind != kind_short) position = skip_empty_lines(lines.bytes, position);
  }
}

Status finish_list_entries(CompilerContext& ctx) {
  if (ctx.last_entry_header) {
    Bytes staging(ctx.run.staging_area);
    std::optional<BlockHeader> last = read_record<BlockHeader>(staging, *ctx.last_entry_header);
    if (last) {
      last->next_position = no_position;
      (void)write_record(staging, *ctx.last_entry_header, *last);
    }
  }
  return flush_staged(ctx, true);
}

Status write_single_entry(CompilerContext& ctx) {
  BlockHeader header = long_entry_template();
  EntryText entry(ctx.entry_body);
  std::size_t position = 0;
  // Only the first fill is read: the entry is what it holds.
  if (failed(read_entry(ctx, position, false, header, entry))) return Status::failed;
  ctx.output_fill = 0;
  ctx.staging_position = ctx.output_position;
  if (failed(stage_entry(ctx, header, entry))) return Status::failed;
  ctx.last_entry_header.reset();
  ctx.output_position += static_cast<std::uint32_t>(sizeof(BlockHeader) + header.body_size);
  return flush_staged(ctx);
}

void reset_pass_state(CompilerContext& ctx) {
  ctx.window.input_exhausted = ctx.whole_source_in_window;
  ctx.window.window_tail = 0;
  ctx.counters.long_count = 0;
  ctx.output_fill = 0;
  ctx.previous_entry_position = no_position;
  ctx.current_short_index = no_short_index;
  ctx.last_entry_header.reset();
  ctx.internal_names.clear();
  ctx.internal_names_size = 0;
  ctx.unwritten_names.clear();
  ctx.short_text_index = ShortTextIndex{};
}

}  // namespace

Status writing_pass(CompilerContext& ctx) {
  message_line(ctx.run, "  Pass #2 - writing");
  reset_pass_state(ctx);
  if (failed(build_short_list_block(ctx))) return Status::failed;
  build_reference_block(ctx);

  if (ctx.source_kind == SourceKind::short_list) {
    if (failed(write_block(ctx, ctx.short_list_header, ctx.short_records, ctx.short_texts)))
      return Status::failed;
    ctx.output_position += static_cast<std::uint32_t>(short_list_block_size(ctx));
    if (ctx.counters.int_seealso_count != 0) build_short_text_index(ctx, ctx.short_text_index);
  }
  ctx.staging_position = ctx.output_position;
  if (!ctx.whole_source_in_window) {
    // The driver has moved the source back to its start.
    const bool without_lone_line_feeds = !ctx.window.lone_line_feeds_seen;
    ctx.window.reset(ctx.window.input_handle, ctx.window.file_size);
    ctx.window.known_without_lone_line_feeds = without_lone_line_feeds;
    if (failed(fill_input_window(ctx.run, ctx.window))) return Status::failed;
  }

  if (ctx.source_kind == SourceKind::short_list) {
    if (failed(write_list_entries(ctx)) || failed(finish_list_entries(ctx))) return Status::failed;
  } else if (failed(write_single_entry(ctx))) {
    return Status::failed;
  }

  if (ctx.references.empty()) return Status::ok;
  return write_block(ctx, ctx.reference_header, ctx.references, ctx.reference_names);
}

}  // namespace dbk
