// Pass 2: writes the body of the object file: the short-list block, every
// long entry with its see-also list, and the reference block. It records
// for pass 3 where each long entry went and where each internal see-also
// target lies, and patches in the staged bytes what is known before they
// are written.
#include <algorithm>
#include <unordered_map>

#include "compiler.h"
#include "messages.h"
#include "output_writers.h"
#include "text.h"

namespace dbk {
namespace {

constexpr std::uint32_t short_list_position = first_block_position;
constexpr std::uint32_t short_records_position = short_list_position + sizeof(BlockHeader);

// The external see-also records of the source by name, so that a name
// finds its record without walking the records before it. Each name's
// records are kept in their order, with the first that may be unclaimed.
class ReferenceIndex {
 public:
  // The records' name offsets are those of the reference block.
  void build(const std::vector<ReferenceRecord>& records, ConstBytes names) {
    const std::size_t names_start = sizeof(ReferenceRecord) * records.size();
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].kind != reference_see_also) continue;
      claims_[text_to_zero(names, records[i].name_offset - names_start)].records.push_back(i);
    }
  }

  // The first record of this name not yet given a target, if any.
  std::optional<std::size_t> first_unclaimed(std::string_view name,
                                             const std::vector<ReferenceRecord>& records) {
    const auto found = claims_.find(name);
    if (found == claims_.end()) return std::nullopt;
    Claims& claims = found->second;
    while (claims.next < claims.records.size() &&
           records[claims.records[claims.next]].target != no_position)
      ++claims.next;
    if (claims.next == claims.records.size()) return std::nullopt;
    return claims.records[claims.next];
  }

 private:
  struct Claims {
    std::vector<std::size_t> records;
    std::size_t next = 0;
  };
  std::unordered_map<std::string_view, Claims> claims_;
};

// The state of the writing pass, built by it for one source.
struct WritingState {
  BlockHeader short_list_header{};
  BlockHeader reference_header{};
  std::size_t internal_table_start = 0;  // offset of the see-also table in the work area
  std::size_t internal_names_size = 0;   // bytes of its names, zero bytes included
  ByteBuffer entry_body;                    // the long entry being read
  std::vector<ScannedName> see_also_names;  // of its see-also line
  ShortTextIndex short_text_index;
  ReferenceIndex references;
  std::vector<std::size_t> unwritten_names;  // found, staged, target not written yet
  std::uint32_t staging_position = first_block_position;  // where the staged bytes go
  std::uint32_t output_position = first_block_position;   // where the next block goes
  std::uint32_t previous_entry_position = no_position;
  std::uint16_t current_short_index = no_parent;
  std::optional<std::size_t> last_entry_header;  // in the staging area
  std::size_t output_fill = 0;
  std::size_t short_list_staged = 0;  // bytes of the short-list block at the start of the area
};

// The staged bytes of the entries. Room for entries is made as if the
// short-list block were not staged in front of them, so that entries leave
// in the same batches, and their slots are filled at the same moments,
// whether or not it is.
std::size_t entries_fill(const WritingState& pass) { return pass.output_fill - pass.short_list_staged; }

// An entry being read: its lines and see-also list, before its header.
// The body is built in the pass's buffer, which keeps its room from one
// entry to the next.
struct EntryText {
  explicit EntryText(ByteBuffer& buffer) : body(buffer) { body.clear(); }
  ByteBuffer& body;
  std::size_t text_size = 0;
  std::uint16_t line_count = 0;
  bool has_see_also = false;
};

std::size_t next_even(std::size_t offset) { return (offset + 1) & ~std::size_t{1}; }

std::size_t short_list_block_size(const CompilerContext& ctx, const WritingState& pass) {
  return ctx.short_records.empty() ? 0 : sizeof(BlockHeader) + pass.short_list_header.body_size;
}

std::size_t reference_block_size(const CompilerContext& ctx, const WritingState& pass) {
  return ctx.references.empty() ? 0 : sizeof(BlockHeader) + pass.reference_header.body_size;
}

BlockHeader long_entry_template() {
  BlockHeader header{};
  header.kind = block_long_entry;
  header.parent_index = no_parent;
  header.parent_position = no_position;
  header.previous_position = no_position;
  header.next_position = no_position;
  return header;
}

Status build_short_list_block(CompilerContext& ctx, WritingState& pass) {
  const std::size_t n = ctx.short_records.size();
  if (ctx.source_kind != SourceKind::short_list || n == 0) return Status::ok;
  std::size_t offset = sizeof(ShortRecord) * n;
  for (ShortRecord& record : ctx.short_records) {
    const std::size_t length = record.text_offset;
    record.text_offset = static_cast<std::uint16_t>(offset);
    record.target = no_position;
    offset += length;
  }
  BlockHeader& header = pass.short_list_header;
  header.kind = block_short_list;
  header.body_size = static_cast<std::uint16_t>(offset);
  header.count = static_cast<std::uint16_t>(n);
  header.parent_index = no_parent;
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

void build_reference_block(CompilerContext& ctx, WritingState& pass) {
  const std::size_t r = ctx.references.size();
  const std::size_t start = next_even(short_list_block_size(ctx, pass));
  if (r != 0) {
    std::size_t offset = sizeof(ReferenceRecord) * r;
    for (ReferenceRecord& record : ctx.references) {
      const std::size_t length = record.name_offset;
      record.name_offset = static_cast<std::uint16_t>(offset);
      offset += length;
    }
    BlockHeader& header = pass.reference_header;
    header.kind = block_references;
    header.body_size = static_cast<std::uint16_t>(offset);
    header.count = static_cast<std::uint16_t>(r);
    header.parent_position = short_list_position;
  }
  pass.internal_table_start = next_even(start + reference_block_size(ctx, pass));
  pass.references.build(ctx.references, ConstBytes(ctx.reference_names));
}

// Whether the short record's target can change no more: its long entry is
// staged, or pass 2 has gone past it.
bool target_is_final(const CompilerContext& ctx, const WritingState& pass, std::uint16_t record,
                     bool pass_done) {
  if (pass_done || ctx.short_records[record].target != no_position) return true;
  return pass.current_short_index != no_parent && record < pass.current_short_index;
}

// Writes the targets of the internal names whose slots are among the
// staged bytes and whose targets are known, so that pass 3 need not read
// these bytes back. Only the first `written` bytes go out now: the slots
// behind them wait for a later write, the rest of the slots before them
// are left to pass 3.
void fill_staged_slots(CompilerContext& ctx, WritingState& pass, Bytes staged, std::size_t written,
                       bool pass_done) {
  const std::uint32_t start = pass.staging_position;
  const std::uint32_t end = start + static_cast<std::uint32_t>(written);
  std::vector<std::size_t> later;
  for (std::size_t index : pass.unwritten_names) {
    InternalName& name = ctx.internal_names[index];
    if (name.slot_position >= end) {
      later.push_back(index);  // its entry waits for the next batch
      continue;
    }
    if (name.slot_position < start || !target_is_final(ctx, pass, *name.found, pass_done)) continue;
    name.written = write_record(staged, name.slot_position - start,
                                ul32(ctx.short_records[*name.found].target));
  }
  pass.unwritten_names = std::move(later);
}

// Once every entry is staged, the short records have their targets: when
// the short-list block is still among the staged bytes they are written
// there, and pass 3 has none to write.
void fill_staged_short_records(CompilerContext& ctx, const WritingState& pass, Bytes staged) {
  const std::size_t records_size = sizeof(ShortRecord) * ctx.short_records.size();
  if (records_size == 0 || pass.staging_position > short_records_position ||
      staged.size() < short_records_position - pass.staging_position + records_size)
    return;
  std::size_t at = short_records_position - pass.staging_position;
  for (const ShortRecord& record : ctx.short_records) {
    if (!write_record(staged, at, record)) return;
    at += sizeof(ShortRecord);
  }
  ctx.short_records_written = true;
}

Status flush_staged(CompilerContext& ctx, WritingState& pass, bool pass_done = false) {
  const std::size_t staged = std::min(pass.output_fill, ctx.run.staging_area.size());
  const Bytes bytes = Bytes(ctx.run.staging_area).first(staged);
  fill_staged_slots(ctx, pass, bytes, staged, pass_done);
  if (pass_done) fill_staged_short_records(ctx, pass, bytes);
  pass.output_fill = 0;
  pass.short_list_staged = 0;
  pass.staging_position += static_cast<std::uint32_t>(staged);
  return write_scrambled(ctx.run, *ctx.output_handle, bytes);
}

// Makes room for the next entry: writes the staged bytes up to the last
// multiple of write_boundary in the file and keeps the rest, at the start
// of the area. The file system takes writes that begin on such a boundary
// in larger pieces, at a good deal less cost than writes that begin
// anywhere (6 % wall on 500 sources of 200 KB, measured 2026-12); the
// object file is the same.
Status make_room(CompilerContext& ctx, WritingState& pass) {
  const std::size_t staged = std::min(pass.output_fill, ctx.run.staging_area.size());
  const std::uint32_t boundary =
      (pass.staging_position + static_cast<std::uint32_t>(staged)) / write_boundary * write_boundary;
  if (boundary <= pass.staging_position) return flush_staged(ctx, pass);
  const std::size_t written = boundary - pass.staging_position;
  const Bytes bytes = Bytes(ctx.run.staging_area).first(staged);
  fill_staged_slots(ctx, pass, bytes, written, false);
  pass.short_list_staged = 0;  // a boundary lies beyond any short-list block
  if (failed(write_scrambled(ctx.run, *ctx.output_handle, bytes.first(written)))) return Status::failed;
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(written), bytes.end(), bytes.begin());
  pass.output_fill = staged - written;
  pass.staging_position = boundary;
  // The header of the last entry moves with the bytes kept, or has gone out.
  if (pass.last_entry_header && *pass.last_entry_header >= written)
    *pass.last_entry_header -= written;
  else
    pass.last_entry_header.reset();
  return Status::ok;
}

// When the entries need the room of the short-list block, or the pass
// fails, it goes out alone, and pass 3 writes its records. Its bytes are
// tried once: the count is cleared before the write.
Status write_short_list_alone(CompilerContext& ctx, WritingState& pass) {
  const std::size_t size = pass.short_list_staged;
  const Bytes bytes = Bytes(ctx.run.staging_area).first(std::min(pass.output_fill, ctx.run.staging_area.size()));
  pass.short_list_staged = 0;
  if (failed(write_scrambled(ctx.run, *ctx.output_handle, bytes.first(size)))) return Status::failed;
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(size), bytes.end(), bytes.begin());
  pass.output_fill -= size;
  pass.staging_position += static_cast<std::uint32_t>(size);
  if (pass.last_entry_header) *pass.last_entry_header -= size;
  return Status::ok;
}

// Stages a block of header, records and names behind the staged bytes,
// writing those out first when it does not fit.
template <typename Record>
Status stage_block(CompilerContext& ctx, WritingState& pass, const BlockHeader& header,
                   const std::vector<Record>& records, const std::vector<Byte>& names,
                   bool pass_done) {
  const std::size_t size = sizeof(BlockHeader) + sizeof(Record) * records.size() + names.size();
  Bytes staging(ctx.run.staging_area);
  if (size > staging.size() - std::min(pass.output_fill, staging.size()))
    if (failed(flush_staged(ctx, pass, pass_done))) return Status::failed;
  if (size > staging.size()) return Status::failed;
  std::size_t at = pass.output_fill;
  if (!write_record(staging, at, header)) return Status::failed;
  at += sizeof(BlockHeader);
  for (const Record& record : records) {
    if (!write_record(staging, at, record)) return Status::failed;
    at += sizeof(Record);
  }
  std::copy(names.begin(), names.end(), staging.begin() + static_cast<std::ptrdiff_t>(at));
  pass.output_fill += size;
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
    names.push_back(*name);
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

// The first external see-also record that has no target yet and whose
// stored bytes begin with the name and its zero byte, found by walking the
// records. Only a name with a zero byte of its own is looked up this way:
// it can reach past its record into the names behind it.
std::optional<std::size_t> first_unclaimed_by_walk(const CompilerContext& ctx, ConstBytes name) {
  const std::size_t names_start = sizeof(ReferenceRecord) * ctx.references.size();
  const ConstBytes stored(ctx.reference_names);
  for (std::size_t i = 0; i < ctx.references.size(); ++i) {
    const ReferenceRecord& record = ctx.references[i];
    if (record.kind != reference_see_also || record.target != no_position) continue;
    const std::size_t at = record.name_offset - names_start;
    if (at > stored.size() || stored.size() - at < name.size() + 1) continue;
    if (std::equal(name.begin(), name.end(), stored.begin() + static_cast<std::ptrdiff_t>(at)) &&
        stored[at + name.size()] == 0)
      return i;
  }
  return std::nullopt;
}

// Gives the first external see-also record of this name that has no target
// yet the position of the name's target.
void claim_reference(CompilerContext& ctx, WritingState& pass, ConstBytes name,
                     std::uint32_t slot_position) {
  const std::string_view text = as_text(name);
  const std::optional<std::size_t> record =
      text.find('\0') == std::string_view::npos ? pass.references.first_unclaimed(text, ctx.references)
                                                 : first_unclaimed_by_walk(ctx, name);
  if (record) ctx.references[*record].target = slot_position;
}

// Returns the CR that ends the list's line, or the end of the data.
std::size_t write_see_also_list(CompilerContext& ctx, WritingState& pass, ConstBytes data,
                                std::size_t after_colon, EntryText& entry) {
  const std::size_t line_end = line_end_of(data, after_colon);
  std::vector<ScannedName>& names = pass.see_also_names;
  scan_names(data, after_colon, line_end, names);
  const std::size_t m = names.size();
  const ul16 count(static_cast<std::uint16_t>(m));
  entry.body.append(count.raw);
  entry.body.append(4 * m, Byte{0xFF});
  std::uint32_t slot_position =
      static_cast<std::uint32_t>(pass.output_position + sizeof(BlockHeader) + entry.text_size + 2);
  for (const ScannedName& name : names) {
    const ConstBytes text = data.subspan(name.start, name.length);
    if (name.external) {
      append_text(entry.body, external_name_part(text));
      claim_reference(ctx, pass, text, slot_position);
    } else {
      append_text(entry.body, text);
      InternalName internal{slot_position, std::string(text.begin(), text.end()), std::nullopt, false};
      if (ctx.source_kind == SourceKind::short_list && !ctx.short_records.empty())
        internal.found = look_up_short_text(pass.short_text_index, internal.text);
      if (internal.found) pass.unwritten_names.push_back(ctx.internal_names.size());
      ctx.internal_names.push_back(std::move(internal));
      pass.internal_names_size += text.size() + 1;
    }
    slot_position += 4;
  }
  entry.body.append(1, 0);
  entry.has_see_also = true;
  return line_end;
}

void copy_text_line(ConstBytes data, std::size_t& position, EntryText& entry) {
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
Status copy_entry_lines(CompilerContext& ctx, WritingState& pass, std::size_t& position,
                        EntryText& entry, bool may_refill) {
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
        position = past_line_end(data, write_see_also_list(ctx, pass, data, keyword->after_colon, entry));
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
Status check_entry(CompilerContext& ctx, const WritingState& pass, const EntryText& entry) {
  add_count(ctx.counters.long_count);
  const std::size_t names_end = pass.internal_table_start +
                                4 * std::size_t{ctx.counters.int_seealso_count} +
                                pass.internal_names_size;
  if (names_end >= source_table_area_size) {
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
Status read_entry(CompilerContext& ctx, WritingState& pass, std::size_t& position, bool may_refill,
                  BlockHeader& header, EntryText& entry) {
  if (failed(copy_entry_lines(ctx, pass, position, entry, may_refill))) return Status::failed;
  if (failed(check_entry(ctx, pass, entry))) return Status::failed;
  // An entry of one empty line is kept without body bytes.
  const std::size_t see_also_offset = entry.has_see_also ? entry.text_size : 0;
  if (entry.body.size() == 1) entry.body.clear();
  header.body_size = static_cast<std::uint16_t>(entry.body.size());
  header.count = entry.line_count;
  header.see_also_offset = static_cast<std::uint16_t>(see_also_offset);
  return Status::ok;
}

Status stage_entry(CompilerContext& ctx, WritingState& pass, const BlockHeader& header,
                   const EntryText& entry) {
  Bytes staging(ctx.run.staging_area);
  const std::size_t size = sizeof(BlockHeader) + entry.body.size();
  if (size > staging.size() - std::min(entries_fill(pass), staging.size()))
    if (failed(make_room(ctx, pass))) return Status::failed;
  if (size > staging.size() - std::min(pass.output_fill, staging.size()))
    if (failed(write_short_list_alone(ctx, pass))) return Status::failed;
  if (!write_record(staging, pass.output_fill, header)) return Status::failed;
  const ConstBytes body = entry.body.bytes();
  std::copy(body.begin(), body.end(),
            staging.begin() + static_cast<std::ptrdiff_t>(pass.output_fill + sizeof(BlockHeader)));
  pass.last_entry_header = pass.output_fill;
  pass.output_fill += size;
  return Status::ok;
}

Status write_list_entry(CompilerContext& ctx, WritingState& pass, std::size_t& position) {
  if (entries_fill(pass) + entry_room > ctx.run.staging_area.size())
    if (failed(make_room(ctx, pass))) return Status::failed;
  BlockHeader header = long_entry_template();
  EntryText entry(pass.entry_body);
  if (failed(read_entry(ctx, pass, position, true, header, entry))) return Status::failed;
  header.parent_index = pass.current_short_index;
  header.parent_position = short_list_position;
  header.previous_position = pass.previous_entry_position;
  if (pass.current_short_index < ctx.short_records.size())
    ctx.short_records[pass.current_short_index].target = pass.output_position;
  pass.previous_entry_position = pass.output_position;
  pass.output_position += static_cast<std::uint32_t>(sizeof(BlockHeader) + header.body_size);
  header.next_position = pass.output_position;
  return stage_entry(ctx, pass, header, entry);
}

bool last_short_entry_done(const CompilerContext& ctx, const WritingState& pass) {
  return pass.current_short_index != no_parent &&
         std::size_t{pass.current_short_index} + 1 >= ctx.short_records.size();
}

Status write_list_entries(CompilerContext& ctx, WritingState& pass) {
  std::size_t position = skip_empty_lines(window_lines(ctx).bytes, 0);
  for (;;) {
    const LineData lines = window_lines(ctx);
    const ScanResult scan = scan_to_keyword(lines, position, guide_keywords, ScanEnd::first_text_line);
    if (scan.first_text_line) {
      // The entry is read on through refills; its text need not fit the window.
      position = *scan.first_text_line;
      if (failed(write_list_entry(ctx, pass, position))) return Status::failed;
      if (last_short_entry_done(ctx, pass)) return Status::ok;
      position = skip_empty_lines(window_lines(ctx).bytes, position);
      continue;
    }
    if (!scan.keyword_found) {
      if (ctx.window.input_exhausted) return Status::ok;
      position = scan.stop_position;
      if (failed(bring_line_in(ctx, position))) return Status::failed;
      continue;
    }
    // From no_parent (FFFFh) the first "!short:" line counts to 0.
    if (scan.kind == kind_short)
      pass.current_short_index = static_cast<std::uint16_t>(pass.current_short_index + 1);
    position = skip_line(lines.bytes, scan.keyword_position).value_or(lines.bytes.size());
    if (scan.kind != kind_short) position = skip_empty_lines(lines.bytes, position);
  }
}

// The last entry has no next one.
void end_entry_chain(CompilerContext& ctx, const WritingState& pass) {
  if (!pass.last_entry_header) return;
  Bytes staging(ctx.run.staging_area);
  std::optional<BlockHeader> last = read_record<BlockHeader>(staging, *pass.last_entry_header);
  if (last) {
    last->next_position = no_position;
    (void)write_record(staging, *pass.last_entry_header, *last);
  }
}

Status write_single_entry(CompilerContext& ctx, WritingState& pass) {
  BlockHeader header = long_entry_template();
  EntryText entry(pass.entry_body);
  std::size_t position = 0;
  // Only the first fill is read: the entry is what it holds.
  if (failed(read_entry(ctx, pass, position, false, header, entry))) return Status::failed;
  if (failed(stage_entry(ctx, pass, header, entry))) return Status::failed;
  pass.output_position += static_cast<std::uint32_t>(sizeof(BlockHeader) + header.body_size);
  return Status::ok;
}

// The second reading of a source too large for one window starts anew; the
// driver has moved it back to its start.
Status read_source_again(CompilerContext& ctx) {
  if (ctx.whole_source_in_window) return Status::ok;
  const bool without_lone_line_feeds = !ctx.window.lone_line_feeds_seen;
  ctx.window.reset(ctx.window.input_handle, source_size(ctx));
  ctx.window.known_without_lone_line_feeds = without_lone_line_feeds;
  return fill_input_window(ctx.run, ctx.window);
}

// The blocks of the object file in their order: the short-list block, the
// long entries, the reference block.
Status write_blocks(CompilerContext& ctx, WritingState& pass) {
  if (failed(build_short_list_block(ctx, pass))) return Status::failed;
  build_reference_block(ctx, pass);

  // The short-list block is staged first; its records get their targets
  // in the staged bytes when it is still there at the end.
  if (ctx.source_kind == SourceKind::short_list) {
    if (failed(stage_block(ctx, pass, pass.short_list_header, ctx.short_records, ctx.short_texts, false)))
      return Status::failed;
    pass.output_position += static_cast<std::uint32_t>(short_list_block_size(ctx, pass));
    pass.short_list_staged = pass.output_fill;
    if (ctx.counters.int_seealso_count != 0)
      pass.short_text_index = build_short_text_index(ctx.short_records, ConstBytes(ctx.short_texts));
  }
  if (failed(read_source_again(ctx))) return Status::failed;

  if (ctx.source_kind == SourceKind::short_list) {
    if (failed(write_list_entries(ctx, pass))) return Status::failed;
    end_entry_chain(ctx, pass);
  } else if (failed(write_single_entry(ctx, pass))) {
    return Status::failed;
  }
  // Every external name has been claimed: the reference block is final.
  if (!ctx.references.empty() &&
      failed(stage_block(ctx, pass, pass.reference_header, ctx.references, ctx.reference_names, true)))
    return Status::failed;
  return flush_staged(ctx, pass, true);
}

}  // namespace

Status writing_pass(CompilerContext& ctx) {
  message_line(ctx.run, "  Pass #2 - writing");
  WritingState pass;
  const Status result = write_blocks(ctx, pass);
  // A source that fails here leaves its short-list block in the file, as
  // it did before the block waited in the staging area for its targets.
  if (failed(result) && pass.short_list_staged != 0) (void)write_short_list_alone(ctx, pass);
  return result;
}

}  // namespace dbk
