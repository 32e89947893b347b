// Pass 3: cross-referencing. Writes into the finished database what only the
// whole database determines: the menus' item positions, the targets of file
// references and those of external see-also names, which are looked up in
// the short texts of the object file they name. Then the 'N' marks the
// database complete.
#include <algorithm>

#include "linker.h"
#include "short_text.h"
#include "messages.h"
#include "object_records.h"
#include "output_writers.h"
#include "text.h"

namespace dbk {
namespace {

constexpr std::size_t block_header_size = sizeof(BlockHeader);
// A finished record, resolved or reported, has bit 15 set in its kind.
constexpr std::uint16_t finished_mark = 0x8000;
// search_text is the 1,024-byte line buffer; a name part is shorter than 80.
constexpr std::size_t search_text_size = 1024;
constexpr std::size_t name_part_limit = 80;

constexpr std::string_view invalid_format = "Warning: invalid format for !seealso: ";
constexpr std::string_view file_not_found = "Warning: cannot find file for !seealso: ";
constexpr std::string_view name_not_found = "Warning: cannot find !seealso: ";

// The copy of a linked file's reference block in the reference area.
struct ReferenceCopy {
  Bytes block;
  Bytes body;
  std::size_t count = 0;

  ReferenceRecord record(std::size_t k) const {
    return *read_record<ReferenceRecord>(body, k * sizeof(ReferenceRecord));
  }
  void store(std::size_t k, const ReferenceRecord& value) const {
    (void)write_record(body, k * sizeof(ReferenceRecord), value);
  }
  // Pass 2 made sure the name lies inside the body, zero included.
  std::string_view text(const ReferenceRecord& value) const {
    const std::size_t start = std::min<std::size_t>(value.name_offset, body.size());
    const auto zero = std::find(body.begin() + static_cast<std::ptrdiff_t>(start), body.end(), Byte{0});
    return {reinterpret_cast<const char*>(body.data()) + start,
            static_cast<std::size_t>(zero - body.begin()) - start};
  }
};

// Copies with at least one record; pass 2 checked that they fit.
std::optional<ReferenceCopy> copy_of(LinkerContext& ctx, const FileRecord& record) {
  if (record.block_copy == no_offset) return std::nullopt;
  Bytes area(ctx.run.staging_area);
  const std::optional<BlockHeader> header = read_record<BlockHeader>(area, record.block_copy);
  if (!header || header->count == 0) return std::nullopt;
  ReferenceCopy copy;
  copy.block = area.subspan(record.block_copy, block_header_size + header->body_size);
  copy.body = copy.block.subspan(block_header_size);
  copy.count = std::min<std::size_t>(header->count, copy.body.size() / sizeof(ReferenceRecord));
  return copy;
}

bool is_open_see_also(const ReferenceRecord& record) { return record.kind == reference_see_also; }

void mark_finished(const ReferenceCopy& copy, std::size_t k, ReferenceRecord& record) {
  record.kind = static_cast<std::uint16_t>(record.kind | finished_mark);
  copy.store(k, record);
}

Status patch_position(LinkerContext& ctx, std::uint32_t position, std::uint32_t value) {
  if (position == no_position) return Status::ok;
  if (failed(seek_output(ctx.run, *ctx.output_handle, position, ctx.run.total_errors)))
    return Status::failed;
  ul32 bytes(value);
  return write_scrambled(ctx.run, *ctx.output_handle, bytes.raw);
}

Status read_back(LinkerContext& ctx, Bytes place) {
  const std::optional<std::size_t> got = ctx.run.platform.read_file(*ctx.output_handle, place);
  if (!got || *got != place.size()) {
    message_line(ctx.run, "Error on input.");
    return Status::failed;
  }
  scramble(place);
  return Status::ok;
}

Status patch_file_references(LinkerContext& ctx) {
  if (ctx.reference_block_count == 0) return Status::ok;
  const ConstBytes area(ctx.run.staging_area);
  for (std::size_t r = 0; r < ctx.file_table_end; ++r) {
    const FileRecord& record = ctx.file_table[r];
    if (record.referring_record == no_offset) continue;
    const ReferenceRecord reference = *read_record<ReferenceRecord>(area, record.referring_record);
    if (failed(patch_position(ctx, reference.target, record.data_position))) return Status::failed;
  }
  return Status::ok;
}

std::string lowercased(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = to_lower(c);
  return lower;
}

struct ParsedName {
  std::optional<std::uint32_t> data_position;
  std::string_view warning;
  std::string search_text;  // the name part, lowercased
};

ParsedName invalid(std::string_view warning) { return {std::nullopt, warning, {}}; }

// An external see-also text is file name, colon, name part; a colon as the
// second character belongs to a drive letter.
ParsedName parse_external_name(const LinkerContext& ctx, std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == 1) colon = text.find(':', 2);
  if (colon == std::string_view::npos || colon == 0) return invalid(invalid_format);
  if (colon >= search_text_size) return invalid(invalid_format);
  const std::string file_part = lowercased(text.substr(0, colon));

  std::optional<std::size_t> file;
  for (std::size_t i = 0; i < ctx.linked_count && i < ctx.object_name_list.size() && !file; ++i)
    if (same_object_name(ctx.object_name_list[i], file_part)) file = i;
  if (!file) return invalid(file_not_found);

  std::string_view name_part = text.substr(colon + 1);
  if (!name_part.empty() && (name_part[0] == '"' || name_part[0] == '\'')) {
    const std::size_t close = name_part.find(name_part[0], 1);
    if (close == std::string_view::npos) return invalid(invalid_format);
    name_part = name_part.substr(1, close - 1);
  }
  if (name_part.empty() || name_part.size() >= name_part_limit) return invalid(invalid_format);
  return {ctx.file_table[*file].data_position, {}, lowercased(name_part)};
}

void report_reference_warning(LinkerContext& ctx, std::string_view warning, std::string_view text) {
  add_count(ctx.run.total_warnings);
  write_message(ctx.run, warning);
  write_message(ctx.run, text);
  new_line(ctx.run);
}

// Records whose file is found point into it through `parent`; the others
// are reported here, before any name is looked up.
void locate_seealso_files(LinkerContext& ctx) {
  if (ctx.external_seealso_count == 0 || ctx.reference_block_count == 0) return;
  for (std::size_t r = 0; r < ctx.file_table_end; ++r) {
    const std::optional<ReferenceCopy> copy = copy_of(ctx, ctx.file_table[r]);
    if (!copy) continue;
    for (std::size_t k = 0; k < copy->count; ++k) {
      ReferenceRecord record = copy->record(k);
      if (!is_open_see_also(record)) continue;
      const std::string_view text = copy->text(record);
      const ParsedName parsed = parse_external_name(ctx, text);
      if (!parsed.data_position) {
        mark_finished(*copy, k, record);
        report_reference_warning(ctx, parsed.warning, text);
        continue;
      }
      record.parent = *parsed.data_position;
      copy->store(k, record);
    }
  }
}

// The short entries of a target file's short-list block, sorted by their
// texts as the lookup compares them.
struct ItemIndex {
  ConstBytes body;
  std::vector<ShortRecord> records;

  std::string_view text(const ShortRecord& record) const {
    const std::size_t start = std::min<std::size_t>(record.text_offset, body.size());
    const auto zero = std::find(body.begin() + static_cast<std::ptrdiff_t>(start), body.end(), Byte{0});
    return {reinterpret_cast<const char*>(body.data()) + start,
            static_cast<std::size_t>(zero - body.begin()) - start};
  }
};

ItemIndex build_item_index(Bytes body, std::size_t count) {
  ItemIndex index{body, {}};
  count = std::min(count, body.size() / sizeof(ShortRecord));
  for (std::size_t k = 0; k < count; ++k) {
    ShortRecord record = *read_record<ShortRecord>(body, k * sizeof(ShortRecord));
    record.text_offset = static_cast<std::uint16_t>(
        normalise_external_match_text(body, std::min<std::size_t>(record.text_offset, body.size())));
    index.records.push_back(record);
  }
  // Stable, like an insertion sort: equal texts keep their order.
  std::stable_sort(index.records.begin(), index.records.end(),
                   [&index](const ShortRecord& a, const ShortRecord& b) {
                     return index.text(a) < index.text(b);
                   });
  return index;
}

// The first search_length bytes of the text against the name part; the
// text's zero byte differs from any character of the name.
int compare_prefix(std::string_view text, std::string_view search) {
  for (std::size_t i = 0; i < search.size(); ++i) {
    const Byte a = i < text.size() ? static_cast<Byte>(text[i]) : Byte{0};
    const Byte b = static_cast<Byte>(search[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

// Bisection over the sorted entries; where several texts begin with the
// name part, the first one this order of probing meets is taken.
std::optional<std::uint32_t> find_item(const ItemIndex& index, std::string_view search) {
  if (index.records.empty()) return std::nullopt;
  std::size_t low = 0;
  std::size_t high = index.records.size() - 1;
  std::size_t middle = high / 2;
  for (;;) {
    const int order = compare_prefix(index.text(index.records[middle]), search);
    if (order == 0) return index.records[middle].target;
    if (order > 0) {
      if (middle == 0) return std::nullopt;
      high = middle - 1;
    } else {
      low = middle + 1;
    }
    if (low > high) return std::nullopt;
    middle = (low + high) / 2;
  }
}

// What a see-also name into the target file resolves to, if anything.
std::optional<std::uint32_t> resolve_name(const BlockHeader& first, const ItemIndex& index,
                                          std::uint32_t target_position, std::string_view search) {
  if (first.kind == block_long_entry) return target_position;
  if (first.kind != block_short_list) return std::nullopt;
  const std::optional<std::uint32_t> found = find_item(index, search);
  if (!found || *found == no_position) return std::nullopt;
  return found;
}

Status resolve_record(LinkerContext& ctx, const ReferenceCopy& copy, std::size_t k,
                      const BlockHeader& first, const ItemIndex& index, std::uint32_t target_position) {
  ReferenceRecord record = copy.record(k);
  const std::string_view text = copy.text(record);
  const ParsedName parsed = parse_external_name(ctx, text);
  const std::optional<std::uint32_t> value =
      resolve_name(first, index, target_position, parsed.search_text);
  if (!value)
    report_reference_warning(ctx, name_not_found, text);
  else if (failed(patch_position(ctx, record.target, *value)))
    return Status::failed;
  mark_finished(copy, k, record);
  return Status::ok;
}

// The target file's first block is read back once; every open record that
// points into that file, from this one on, is settled with it.
Status resolve_target_entries(LinkerContext& ctx, std::uint32_t target_position, std::size_t from_file,
                              std::size_t from_record) {
  Bytes window(ctx.run.window_area);
  if (failed(seek_output(ctx.run, *ctx.output_handle, target_position, ctx.run.total_errors)))
    return Status::failed;
  if (failed(read_back(ctx, window.first(block_header_size)))) return Status::failed;
  const BlockHeader first = *read_record<BlockHeader>(window, 0);
  ItemIndex index;
  if (first.kind == block_short_list && first.count != 0) {
    const std::size_t body_size = std::min<std::size_t>(first.body_size, window.size() - block_header_size);
    const Bytes body = window.subspan(block_header_size, body_size);
    if (failed(read_back(ctx, body))) return Status::failed;
    index = build_item_index(body, first.count);
  }
  for (std::size_t r = from_file; r < ctx.file_table_end; ++r) {
    const std::optional<ReferenceCopy> copy = copy_of(ctx, ctx.file_table[r]);
    if (!copy) continue;
    for (std::size_t k = r == from_file ? from_record : 0; k < copy->count; ++k) {
      const ReferenceRecord record = copy->record(k);
      if (!is_open_see_also(record) || record.parent != target_position) continue;
      if (failed(resolve_record(ctx, *copy, k, first, index, target_position))) return Status::failed;
    }
  }
  return Status::ok;
}

Status resolve_seealso_names(LinkerContext& ctx) {
  if (ctx.external_seealso_count == 0 || ctx.reference_block_count == 0) return Status::ok;
  for (std::size_t r = 0; r < ctx.file_table_end; ++r) {
    const std::optional<ReferenceCopy> copy = copy_of(ctx, ctx.file_table[r]);
    if (!copy) continue;
    for (std::size_t k = 0; k < copy->count; ++k) {
      const ReferenceRecord record = copy->record(k);
      if (!is_open_see_also(record)) continue;
      if (failed(resolve_target_entries(ctx, record.parent, r, k))) return Status::failed;
    }
  }
  return Status::ok;
}

}  // namespace

Status cross_reference(LinkerContext& ctx) {
  message_line(ctx.run, "  Pass #3 - cross-referencing");
  // The menus again, now with the positions of their items.
  if (failed(seek_output(ctx.run, *ctx.output_handle, database_header_size, ctx.run.total_errors)))
    return Status::failed;
  if (!write_menus(ctx)) return Status::failed;
  if (failed(patch_file_references(ctx))) return Status::failed;
  locate_seealso_files(ctx);
  if (failed(resolve_seealso_names(ctx))) return Status::failed;
  if (failed(finalise_database(ctx))) return Status::failed;
  new_line(ctx.run);
  return Status::ok;
}

}  // namespace dbk
