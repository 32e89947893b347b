// Pass 2: building the database. Behind the header and the menus come the
// short-list blocks and long entries of every object file, the menu items'
// files first and then those that file references name, each with its
// positions relocated into the database. Reference blocks are kept in the
// reference area for pass 3 and never written.
#include <algorithm>

#include "input_window.h"
#include "linker.h"
#include "messages.h"
#include "object_records.h"
#include "output_writers.h"
#include "text.h"

namespace dbk {
namespace {

constexpr std::uint32_t largest_database = 0xFFFFFFFEu;

// Object file positions count from the start of the object file, whose
// first block is at 6; in the database that block lands at the base.
std::uint32_t relocate_position(std::uint32_t value, std::uint32_t relocation) {
  return value == no_position ? value : value + relocation;
}

// A block of the object file in hand, by its position in the object file.
struct BlockStart {
  std::uint32_t position = 0;
  std::uint16_t kind = 0;
  std::uint16_t count = 0;                // short records of a short-list block
  std::uint32_t see_also_targets = 0;     // first see-also target of a long entry
  std::uint16_t see_also_count = 0;
};

// The blocks of one object file as they are met, and the positions inside
// them that must land on a block of a given kind. Positions may point
// forward, so they are checked once the whole file has been read, before
// pass 3 writes through any of them.
struct ObjectLayout {
  std::vector<BlockStart> blocks;
  struct Expected {
    std::uint32_t position;
    std::uint16_t kind;
    std::uint16_t short_index;  // a short entry the block must hold, or no_parent
  };
  std::vector<Expected> expected;

  void expect(std::uint32_t position, std::uint16_t kind, std::uint16_t short_index = no_parent) {
    if (position != no_position) expected.push_back({position, kind, short_index});
  }
  // The block that begins at or last before `position`.
  const BlockStart* block_containing(std::uint32_t position) const {
    auto behind = std::upper_bound(blocks.begin(), blocks.end(), position,
                                   [](std::uint32_t p, const BlockStart& b) { return p < b.position; });
    return behind == blocks.begin() ? nullptr : &*(behind - 1);
  }
  const BlockStart* block_at(std::uint32_t position, std::uint16_t kind) const {
    const BlockStart* block = block_containing(position);
    return block && block->position == position && block->kind == kind ? block : nullptr;
  }
  bool expectations_hold() const {
    return std::all_of(expected.begin(), expected.end(), [this](const Expected& e) {
      const BlockStart* block = block_at(e.position, e.kind);
      return block && (e.short_index == no_parent || e.short_index < block->count);
    });
  }
};

// Pass 2's working state: the database written so far and what is known
// about the object file in hand.
struct BuildState {
  InputWindow window{WindowMode::unscrambled};
  // The searches that found the menu items' files, kept for their links.
  std::vector<std::optional<FindRecord>> menu_files;
  FindRecord find_record;
  std::uint32_t output_position = 0;
  std::size_t reference_area_end = 0;

  std::size_t current_file_record = 0;
  bool menu_mode = true;
  std::uint16_t current_menu = 0;
  std::uint16_t current_item = 0;
  std::uint32_t reference_parent_position = no_position;
  std::uint16_t reference_parent_index = no_parent;
  std::uint32_t relocation = 0;
  std::uint32_t object_bytes = 0;
  ObjectLayout layout;
};

Status bad_structure(LinkerContext& ctx) {
  message_line(ctx.run, "Error: Bad .ngo structure.");
  return Status::failed;
}

Status too_many_references(LinkerContext& ctx) {
  message_line(ctx.run, "Error: There are too many references to other files.");
  return Status::failed;
}

// A zero-terminated name that lies wholly inside the body.
std::optional<std::string_view> name_at(ConstBytes body, std::size_t offset) {
  const std::string_view name = text_to_zero(body, offset);
  if (offset + name.size() >= body.size()) return std::nullopt;
  return name;
}

bool has_wildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// Every menu item's file must be there before the database is made. The
// search that finds a file is kept for its link, so that each name is
// looked up once; a name the search does not find may still name something
// (a directory, say), which its link then reports.
Status check_menu_files(LinkerContext& ctx, BuildState& state) {
  bool missing = false;
  state.menu_files.assign(ctx.object_name_list.size(), std::nullopt);
  for (std::size_t i = 0; i < ctx.object_name_list.size(); ++i) {
    const std::string& name = ctx.object_name_list[i];
    // A pattern would find other names than the one to be tested.
    FindRecord found;
    if (!has_wildcard(name) && succeeded(ctx.run.platform.find_first(name, found))) {
      state.menu_files[i] = std::move(found);
      continue;
    }
    if (ctx.run.platform.get_attributes(name)) continue;
    if (!missing) message_line(ctx.run, "File not found: ");
    missing = true;
    message_line(ctx.run, name);
  }
  return missing ? Status::failed : Status::ok;
}

Status check_object_header(LinkerContext& ctx, Handle input) {
  std::array<Byte, sizeof(ObjectHeader)> bytes{};
  const std::optional<std::size_t> got = ctx.run.platform.read_file(input, bytes);
  if (!got || *got > bytes.size()) {
    message_line(ctx.run, "Error on input.");
    return Status::failed;
  }
  scramble(bytes);
  const std::optional<ObjectHeader> header = read_record<ObjectHeader>(bytes, 0);
  const ObjectHeader complete = make_object_header(true);
  if (*got < bytes.size() || std::memcmp(&*header, &complete, sizeof complete) != 0) {
    message_line(ctx.run, "Error: This is not a Norton Guides object file.");
    return Status::failed;
  }
  return Status::ok;
}

Status relocate_short_list(LinkerContext& ctx, BuildState& state, Bytes block, std::uint32_t position) {
  BlockHeader header = *read_record<BlockHeader>(block, 0);
  const Bytes body = block.subspan(block_header_size);
  const std::size_t count = header.count;
  if (count * sizeof(ShortRecord) > body.size()) return bad_structure(ctx);
  for (std::size_t k = 0; k < count; ++k) {
    ShortRecord record = *read_record<ShortRecord>(body, k * sizeof(ShortRecord));
    if (!name_at(body, record.text_offset)) return bad_structure(ctx);
    state.layout.expect(record.target, block_long_entry);
    record.target = relocate_position(record.target, state.relocation);
    (void)write_record(body, k * sizeof(ShortRecord), record);
  }
  if (!state.menu_mode) header.parent_index = state.reference_parent_index;
  header.parent_position = state.reference_parent_position;
  header.menu_index = state.current_menu;
  header.item_index = state.current_item;
  (void)write_record(block, 0, header);
  state.layout.blocks.push_back({position, block_short_list, header.count, 0, 0});
  return Status::ok;
}

Status relocate_long_entry(LinkerContext& ctx, BuildState& state, Bytes block, std::uint32_t position) {
  BlockHeader header = *read_record<BlockHeader>(block, 0);
  const Bytes body = block.subspan(block_header_size);
  std::uint16_t see_also_count = 0;
  const std::size_t list = header.see_also_offset;
  if (list != 0) {
    if (list + sizeof(ul16) > body.size()) return bad_structure(ctx);
    see_also_count = load_u16(body, list);
    const std::size_t targets = list + sizeof(ul16);
    if (targets + sizeof(ul32) * see_also_count > body.size()) return bad_structure(ctx);
    for (std::size_t k = 0; k < see_also_count; ++k) {
      const std::size_t at = targets + sizeof(ul32) * k;
      const std::uint32_t target = load_u32(body, at);
      state.layout.expect(target, block_long_entry);
      (void)write_record(body, at, ul32(relocate_position(target, state.relocation)));
    }
  }
  // The owning short entry must be one of the parent's.
  state.layout.expect(header.parent_position, block_short_list, header.parent_index);
  state.layout.expect(header.previous_position, block_long_entry);
  state.layout.expect(header.next_position, block_long_entry);
  header.parent_position = relocate_position(header.parent_position, state.relocation);
  header.previous_position = relocate_position(header.previous_position, state.relocation);
  header.next_position = relocate_position(header.next_position, state.relocation);
  header.menu_index = state.current_menu;
  header.item_index = state.current_item;
  (void)write_record(block, 0, header);
  const std::uint32_t targets_position =
      position + static_cast<std::uint32_t>(block_header_size + list + sizeof(ul16));
  state.layout.blocks.push_back({position, block_long_entry, 0, targets_position, see_also_count});
  return Status::ok;
}

// A file reference patches the target of the short record that it belongs to.
bool file_reference_sound(const ObjectLayout& layout, const ReferenceRecord& record) {
  const BlockStart* parent = layout.block_at(record.parent, block_short_list);
  if (!parent || record.short_index >= parent->count) return false;
  const std::uint32_t target = parent->position + static_cast<std::uint32_t>(
      block_header_size + sizeof(ShortRecord) * record.short_index + sizeof(ul16));
  return record.target == target;
}

// An external see-also name patches one target of a see-also list, if any.
bool see_also_reference_sound(const ObjectLayout& layout, const ReferenceRecord& record) {
  if (record.target == no_position) return true;
  const BlockStart* entry = layout.block_containing(record.target);
  if (!entry || entry->kind != block_long_entry || record.target < entry->see_also_targets)
    return false;
  const std::uint32_t offset = record.target - entry->see_also_targets;
  return offset % sizeof(ul32) == 0 && offset / sizeof(ul32) < entry->see_also_count;
}

// The object file named by a file reference is linked behind the others.
// A name that is already the file in hand or one above it would be linked
// again and again: that, like full tables, ends the link.
Status append_file_reference(LinkerContext& ctx, const BuildState& state, std::string_view name,
                             std::size_t copy, std::size_t record) {
  const std::string lower = lowered(name);
  const std::string key = comparable_object_name(lower);
  for (std::size_t r = state.current_file_record; r != no_offset; r = ctx.file_table[r].referring_file)
    if (comparable_object_name(ctx.object_name_list[r]) == key) return too_many_references(ctx);
  if (ctx.file_table_end >= ctx.file_table.size()) return too_many_references(ctx);
  if (!ctx.object_name_list.append(lower)) return too_many_references(ctx);
  FileRecord& named = ctx.file_table[ctx.file_table_end++];
  named.referring_block = static_cast<std::uint16_t>(copy);
  named.referring_record = static_cast<std::uint16_t>(record);
  named.referring_file = static_cast<std::uint16_t>(state.current_file_record);
  return Status::ok;
}

Status take_reference_record(LinkerContext& ctx, BuildState& state, Bytes body, std::size_t k,
                             std::size_t copy) {
  const std::size_t at = k * sizeof(ReferenceRecord);
  ReferenceRecord record = *read_record<ReferenceRecord>(body, at);
  if (record.kind != reference_file && record.kind != reference_see_also) return Status::ok;
  const std::optional<std::string_view> name = name_at(body, record.name_offset);
  if (!name) return bad_structure(ctx);
  if (record.kind == reference_see_also) {
    if (!see_also_reference_sound(state.layout, record)) return bad_structure(ctx);
    record.target = relocate_position(record.target, state.relocation);
    add_count(ctx.external_seealso_count);
  } else {
    if (!file_reference_sound(state.layout, record)) return bad_structure(ctx);
    record.target = relocate_position(record.target, state.relocation);
    record.parent = relocate_position(record.parent, state.relocation);
    const std::size_t record_offset = copy + block_header_size + at;
    if (failed(append_file_reference(ctx, state, *name, copy, record_offset))) return Status::failed;
    add_count(ctx.external_file_count);
  }
  (void)write_record(body, at, record);
  return Status::ok;
}

// The reference block is copied whole into the reference area; the copy
// carries the menu and item indices on to the files it names.
Status take_reference_block(LinkerContext& ctx, BuildState& state, ConstBytes block) {
  Bytes area(ctx.run.staging_area);
  if (state.reference_area_end + block.size() > area.size()) return too_many_references(ctx);
  const std::size_t copy = state.reference_area_end;
  Bytes copied = area.subspan(copy, block.size());
  std::copy(block.begin(), block.end(), copied.begin());
  ctx.file_table[state.current_file_record].block_copy = static_cast<std::uint16_t>(copy);
  state.reference_area_end += block.size();
  add_count(ctx.reference_block_count);

  BlockHeader header = *read_record<BlockHeader>(copied, 0);
  const std::size_t count = header.count;
  if (count == 0) return Status::ok;
  const Bytes body = copied.subspan(block_header_size);
  if (count * sizeof(ReferenceRecord) > body.size()) return bad_structure(ctx);
  header.menu_index = state.current_menu;
  header.item_index = state.current_item;
  (void)write_record(copied, 0, header);
  for (std::size_t k = 0; k < count; ++k)
    if (failed(take_reference_record(ctx, state, body, k, copy))) return Status::failed;
  return Status::ok;
}

enum class BlockOutcome { failed, entry, references };

BlockOutcome take_block(LinkerContext& ctx, BuildState& state, Bytes block) {
  const std::uint32_t position = first_block_position + state.object_bytes;
  Status status = Status::failed;
  switch (read_record<BlockHeader>(block, 0)->kind) {
    case block_short_list:
      status = relocate_short_list(ctx, state, block, position);
      break;
    case block_long_entry:
      status = relocate_long_entry(ctx, state, block, position);
      break;
    case block_references:
      // The reference block ends the object file; anything behind it is
      // not a block of it.
      return succeeded(take_reference_block(ctx, state, block)) ? BlockOutcome::references
                                                                : BlockOutcome::failed;
    default:
      (void)bad_structure(ctx);
  }
  return succeeded(status) ? BlockOutcome::entry : BlockOutcome::failed;
}

// Goes through the object file window by window; a block that crosses the
// window's end is carried whole to the next fill. Bytes at the end that do
// not form a whole block are a file cut short: its structure is bad.
Status copy_blocks(LinkerContext& ctx, BuildState& state) {
  Bytes area(ctx.run.window_area);
  for (;;) {
    const std::size_t end = state.window.window_end;
    std::size_t at = 0;
    bool finished = false;
    while (!finished) {
      const std::optional<BlockHeader> header = read_record<BlockHeader>(area.first(end), at);
      if (!header) break;
      const std::size_t length = block_header_size + header->body_size;
      if (length > area.size()) return bad_structure(ctx);
      if (length > end - at) break;
      if (state.output_position + std::uint64_t{state.object_bytes} + length > largest_database) {
        message_line(ctx.run, "Error on output: disk full?");
        return Status::failed;
      }
      const BlockOutcome outcome = take_block(ctx, state, area.subspan(at, length));
      if (outcome == BlockOutcome::failed) return Status::failed;
      finished = outcome == BlockOutcome::references;
      if (finished) break;
      state.object_bytes += static_cast<std::uint32_t>(length);
      at += length;
    }
    if (failed(write_scrambled(ctx.run, *ctx.output_handle, area.first(at)))) return Status::failed;
    if (finished) return Status::ok;
    if (state.window.input_exhausted) return at == end ? Status::ok : bad_structure(ctx);
    if (at == 0) return bad_structure(ctx);
    state.window.window_tail = end - at;
    if (failed(fill_input_window(ctx.run, state.window))) return Status::failed;
  }
}

void advance_menu_item(LinkerContext& ctx, BuildState& state) {
  if (++state.current_item < menu_item_count(ctx.menus, state.current_menu)) return;
  ++state.current_menu;
  state.current_item = 0;
}

Status link_open_file(LinkerContext& ctx, BuildState& state, Handle input) {
  if (failed(check_object_header(ctx, input))) return Status::failed;
  state.window.reset(input);
  if (failed(fill_input_window(ctx.run, state.window))) return Status::failed;
  if (state.menu_mode)
    set_menu_item_position(ctx.menus, state.current_menu, state.current_item, state.output_position);
  ctx.file_table[state.current_file_record].data_position = state.output_position;
  state.relocation = state.output_position - first_block_position;
  state.object_bytes = 0;
  state.layout = {};

  if (failed(copy_blocks(ctx, state))) return Status::failed;
  // Every position must lead to a block of this file; an object file
  // without an entry record has nothing for its menu item or reference.
  if (state.layout.blocks.empty() || !state.layout.expectations_hold()) return bad_structure(ctx);

  if (state.menu_mode) advance_menu_item(ctx, state);
  state.output_position += state.object_bytes;
  return Status::ok;
}

// A menu item's file found by the check is not looked for again.
bool find_object_file(LinkerContext& ctx, BuildState& state, const std::string& name) {
  const std::size_t r = state.current_file_record;
  if (r < state.menu_files.size() && state.menu_files[r]) {
    state.find_record = *state.menu_files[r];
    return true;
  }
  return succeeded(ctx.run.platform.find_first(name, state.find_record));
}

Status link_object_file(LinkerContext& ctx, BuildState& state) {
  RunContext& run = ctx.run;
  const std::string& name = ctx.object_name_list[state.current_file_record];
  std::optional<Handle> input;
  if (find_object_file(ctx, state, name)) input = run.platform.open_read(name);
  if (!input) {
    // A file that is there but cannot be opened (no right to read it, no
    // descriptor left) is not a missing one.
    write_message(run, run.platform.regular_file_exists(name) ? "Error on input." : "File not found: ");
    message_line(run, name);
    return Status::failed;
  }
  message_line(run, "     " + name);
  const Status result = link_open_file(ctx, state, *input);
  run.platform.close_file(*input);
  return result;
}

// An object file named by a file reference hangs below the referring short
// entry and belongs to the menu item of the referring file.
void take_referring_file(LinkerContext& ctx, BuildState& state) {
  const FileRecord& record = ctx.file_table[state.current_file_record];
  const ConstBytes area(ctx.run.staging_area);
  const BlockHeader copy = *read_record<BlockHeader>(area, record.referring_block);
  const ReferenceRecord reference = *read_record<ReferenceRecord>(area, record.referring_record);
  state.menu_mode = false;
  state.current_menu = copy.menu_index;
  state.current_item = copy.item_index;
  state.reference_parent_position = reference.parent;
  state.reference_parent_index = reference.short_index;
}

}  // namespace

Status build_database(LinkerContext& ctx) {
  message_line(ctx.run, "  Pass #2 - building " + ctx.database_name);
  BuildState state;
  // A missing menu object file leaves no database behind.
  if (failed(check_menu_files(ctx, state))) return Status::failed;
  if (failed(create_database(ctx))) return Status::failed;
  state.output_position = database_header_size;
  const std::optional<std::size_t> menu_bytes = write_menus(ctx);
  if (!menu_bytes) return Status::failed;
  state.output_position += static_cast<std::uint32_t>(*menu_bytes);

  ctx.file_table_end = ctx.object_name_list.size();
  const std::size_t menu_name_end = ctx.object_name_list.size();
  // File references append to the list while it is walked, so files named
  // by references are linked in the order the references are met.
  for (std::size_t i = 0; i < ctx.object_name_list.size(); ++i) {
    state.current_file_record = i;
    if (i >= menu_name_end) take_referring_file(ctx, state);
    if (failed(link_object_file(ctx, state))) return Status::failed;
    add_count(ctx.linked_count);
  }
  return Status::ok;
}

}  // namespace dbk
