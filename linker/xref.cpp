// Pass 3: cross-referencing. Writes into the finished database what only the
// whole database determines: the menus' item positions, the targets of file
// references and those of external see-also names, which are looked up in
// the short texts of the object file they name. Then the 'N' marks the
// database complete.
#include <algorithm>
#include <unordered_map>

#include "linker.h"
#include "messages.h"
#include "object_records.h"
#include "output_writers.h"
#include "patch_list.h"
#include "short_text.h"
#include "text.h"

namespace dbk {
namespace {

// search_text is the 1,024-byte line buffer; a name part is shorter than 80.
constexpr std::size_t search_text_size = 1024;
constexpr std::size_t name_part_limit = 80;

constexpr std::string_view invalid_format = "Warning: invalid format for !seealso: ";
constexpr std::string_view file_not_found = "Warning: cannot find file for !seealso: ";
constexpr std::string_view name_not_found = "Warning: cannot find !seealso: ";

// The copy of a linked file's reference block in the reference area.
struct ReferenceCopy {
  ConstBytes body;
  std::size_t count = 0;

  ReferenceRecord record(std::size_t k) const {
    return *read_record<ReferenceRecord>(body, k * sizeof(ReferenceRecord));
  }
  // Pass 2 made sure the name lies inside the body, zero included.
  std::string_view text(const ReferenceRecord& value) const { return text_to_zero(body, value.name_offset); }
};

// Copies with at least one record; pass 2 checked that they fit.
std::optional<ReferenceCopy> copy_of(const LinkerContext& ctx, const FileRecord& record) {
  if (record.block_copy == no_offset) return std::nullopt;
  const ConstBytes area(ctx.run.staging_area);
  const std::optional<BlockHeader> header = read_record<BlockHeader>(area, record.block_copy);
  if (!header || header->count == 0) return std::nullopt;
  ReferenceCopy copy;
  copy.body = area.subspan(record.block_copy + block_header_size, header->body_size);
  copy.count = std::min<std::size_t>(header->count, copy.body.size() / sizeof(ReferenceRecord));
  return copy;
}

Status patch_file_references(LinkerContext& ctx) {
  if (ctx.reference_block_count == 0) return Status::ok;
  const ConstBytes area(ctx.run.staging_area);
  PatchList patches;
  for (std::size_t r = 0; r < ctx.file_table_end; ++r) {
    const FileRecord& record = ctx.file_table[r];
    if (record.referring_record == no_offset) continue;
    const ReferenceRecord reference = *read_record<ReferenceRecord>(area, record.referring_record);
    patches.add(reference.target, record.data_position);
  }
  return patches.write(ctx);
}

// The linked files by their names, each name for the first file of it.
std::unordered_map<std::string, std::size_t> index_linked_names(const LinkerContext& ctx) {
  std::unordered_map<std::string, std::size_t> files;
  for (std::size_t i = 0; i < ctx.linked_count && i < ctx.object_name_list.size(); ++i)
    files.try_emplace(comparable_object_name(ctx.object_name_list[i]), i);
  return files;
}

// An external see-also name whose file is linked, still to be looked up.
struct OpenName {
  std::uint32_t file_position = 0;  // of the file it names
  std::uint32_t target = 0;         // the double word that its entry's position goes to
  std::string_view text;            // the whole name, for a warning
  std::string search_text;          // the name part, lowercased
};

struct ParsedName {
  std::optional<std::uint32_t> data_position;
  std::string_view warning;
  std::string search_text;  // the name part, lowercased
};

ParsedName invalid(std::string_view warning) { return {std::nullopt, warning, {}}; }

// An external see-also text is file name, colon, name part; a colon as the
// second character belongs to a drive letter.
ParsedName parse_external_name(const LinkerContext& ctx,
                               const std::unordered_map<std::string, std::size_t>& linked_names,
                               std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == 1) colon = text.find(':', 2);
  if (colon == std::string_view::npos || colon == 0) return invalid(invalid_format);
  if (colon >= search_text_size) return invalid(invalid_format);
  const auto file = linked_names.find(comparable_object_name(text.substr(0, colon)));
  if (file == linked_names.end()) return invalid(file_not_found);

  std::string_view name_part = text.substr(colon + 1);
  if (!name_part.empty() && (name_part[0] == '"' || name_part[0] == '\'')) {
    const std::size_t close = name_part.find(name_part[0], 1);
    if (close == std::string_view::npos) return invalid(invalid_format);
    name_part = name_part.substr(1, close - 1);
  }
  if (name_part.empty() || name_part.size() >= name_part_limit) return invalid(invalid_format);
  return {ctx.file_table[file->second].data_position, {}, lowered(name_part)};
}

void report_reference_warning(LinkerContext& ctx, std::string_view warning, std::string_view text) {
  add_count(ctx.run.total_warnings);
  std::string line(warning);
  line += text;
  message_line(ctx.run, line);
}

// The open names in the order met; those whose file is not found, or whose
// form is wrong, are reported here, before any name is looked up.
std::vector<OpenName> locate_seealso_files(LinkerContext& ctx) {
  std::vector<OpenName> names;
  if (ctx.external_seealso_count == 0 || ctx.reference_block_count == 0) return names;
  const std::unordered_map<std::string, std::size_t> linked_names = index_linked_names(ctx);
  for (std::size_t r = 0; r < ctx.file_table_end; ++r) {
    const std::optional<ReferenceCopy> copy = copy_of(ctx, ctx.file_table[r]);
    if (!copy) continue;
    for (std::size_t k = 0; k < copy->count; ++k) {
      const ReferenceRecord record = copy->record(k);
      if (record.kind != reference_see_also) continue;
      const std::string_view text = copy->text(record);
      ParsedName parsed = parse_external_name(ctx, linked_names, text);
      if (!parsed.data_position)
        report_reference_warning(ctx, parsed.warning, text);
      else
        names.push_back({*parsed.data_position, record.target, text, std::move(parsed.search_text)});
    }
  }
  return names;
}

// The names into each file, the files in the order first named.
std::vector<std::vector<const OpenName*>> group_by_file(const std::vector<OpenName>& names) {
  std::vector<std::vector<const OpenName*>> groups;
  std::unordered_map<std::uint32_t, std::size_t> group_of;
  for (const OpenName& name : names) {
    const auto [place, fresh] = group_of.try_emplace(name.file_position, groups.size());
    if (fresh) groups.emplace_back();
    groups[place->second].push_back(&name);
  }
  return groups;
}

// The short entries of a target file's short-list block, sorted by their
// texts as the lookup compares them.
struct ItemIndex {
  struct Item {
    std::string_view text;
    std::uint32_t target = no_position;
  };
  std::vector<Item> items;
};

// Texts are normalised in place, one record after the other, before any
// is compared; a normalisation never moves a text's zero byte.
ItemIndex build_item_index(Bytes body, std::size_t count) {
  ItemIndex index;
  count = std::min(count, body.size() / sizeof(ShortRecord));
  index.items.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const ShortRecord record = *read_record<ShortRecord>(body, k * sizeof(ShortRecord));
    const std::size_t start =
        normalise_external_match_text(body, std::min<std::size_t>(record.text_offset, body.size()));
    index.items.push_back({text_to_zero(body, start), record.target});
  }
  // Stable, like an insertion sort: equal texts keep their order.
  std::stable_sort(index.items.begin(), index.items.end(),
                   [](const ItemIndex::Item& a, const ItemIndex::Item& b) { return a.text < b.text; });
  return index;
}

std::optional<std::uint32_t> find_item(const ItemIndex& index, std::string_view search) {
  const std::optional<std::size_t> found = find_external_match(
      index.items.size(), [&](std::size_t i) { return index.items[i].text; }, search);
  if (!found) return std::nullopt;
  return index.items[*found].target;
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

// The target file's first block is read back and indexed once; every name
// into that file is settled with it.
Status resolve_names_into(LinkerContext& ctx, std::uint32_t target_position,
                          const std::vector<const OpenName*>& names, PatchList& patches) {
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
  for (const OpenName* name : names) {
    const std::optional<std::uint32_t> value = resolve_name(first, index, target_position, name->search_text);
    if (value)
      patches.add(name->target, *value);
    else
      report_reference_warning(ctx, name_not_found, name->text);
  }
  return Status::ok;
}

// The read-backs need the window, so the targets are written once every
// name is settled; none of them lies in a block that is read back.
Status resolve_seealso_names(LinkerContext& ctx, const std::vector<OpenName>& names) {
  PatchList patches;
  for (const std::vector<const OpenName*>& group : group_by_file(names))
    if (failed(resolve_names_into(ctx, group.front()->file_position, group, patches))) return Status::failed;
  return patches.write(ctx);
}

}  // namespace

Status cross_reference(LinkerContext& ctx) {
  message_line(ctx.run, "  Pass #3 - cross-referencing");
  // The menus again, now with the positions of their items.
  if (failed(seek_output(ctx.run, *ctx.output_handle, database_header_size, ctx.run.total_errors)))
    return Status::failed;
  if (!write_menus(ctx)) return Status::failed;
  // Before any read-back: a file reference's target may be a short entry's
  // that a see-also name is looked up in.
  if (failed(patch_file_references(ctx))) return Status::failed;
  const std::vector<OpenName> names = locate_seealso_files(ctx);
  if (failed(resolve_seealso_names(ctx, names))) return Status::failed;
  if (failed(finalise_database(ctx))) return Status::failed;
  new_line(ctx.run);
  return Status::ok;
}

}  // namespace dbk
