// Pass 3: writes the short records with the positions of their long
// entries (unless pass 2 could while they were staged), resolves the
// see-also names that point inside the source that pass 2 could not, and
// marks the object file complete.
#include <algorithm>

#include "compiler.h"
#include "messages.h"
#include "output_writers.h"
#include "text.h"

namespace dbk {
namespace {

constexpr std::uint32_t short_records_position = first_block_position + sizeof(BlockHeader);

Status rewrite_short_records(CompilerContext& ctx) {
  if (failed(seek_output(ctx.run, *ctx.output_handle, short_records_position,
                         ctx.counters.source_errors)))
    return Status::failed;
  Bytes staging(ctx.run.staging_area);
  std::size_t at = 0;
  for (const ShortRecord& record : ctx.short_records) {
    if (!write_record(staging, at, record)) return Status::failed;
    at += sizeof(ShortRecord);
  }
  return write_scrambled(ctx.run, *ctx.output_handle, staging.first(at));
}

// A target found for an internal name, to be written into its slot.
struct SlotPatch {
  std::uint32_t position;
  std::uint32_t value;
};

// Slots that lie close together are written through one read and one
// write of the bytes that hold them, not with a seek and a write each;
// a few, or far apart, go one by one.
constexpr std::size_t fewest_grouped = 3;
constexpr std::uint32_t widest_gap = 4096;

bool joins_group(const std::vector<SlotPatch>& group, std::uint32_t position, std::size_t room) {
  if (group.empty()) return true;
  const std::uint32_t last = group.back().position;
  return position >= last + sizeof(ul32) && position - last <= widest_gap &&
         position - group.front().position + sizeof(ul32) <= room;
}

// Reads the bytes of the group back, sets its slots and writes them again.
Status write_group(CompilerContext& ctx, const std::vector<SlotPatch>& group) {
  const std::uint32_t start = group.front().position;
  const std::size_t length = group.back().position - start + sizeof(ul32);
  if (length > ctx.run.staging_area.size()) return Status::failed;
  const Bytes place = Bytes(ctx.run.staging_area).first(length);
  const Handle output = *ctx.output_handle;
  if (failed(seek_output(ctx.run, output, start, ctx.counters.source_errors))) return Status::failed;
  const std::optional<std::size_t> got = ctx.run.platform.read_file(output, place);
  if (!got || *got != place.size()) {
    message_line(ctx.run, "Error on input.");
    return Status::failed;
  }
  scramble(place);  // back to plain values
  for (const SlotPatch& patch : group)
    if (!write_record(place, patch.position - start, ul32(patch.value))) return Status::failed;
  if (failed(seek_output(ctx.run, output, start, ctx.counters.source_errors))) return Status::failed;
  return write_scrambled(ctx.run, output, place);
}

Status write_patches(CompilerContext& ctx, std::vector<SlotPatch>& group) {
  Status result = Status::ok;
  if (group.size() >= fewest_grouped) {
    result = write_group(ctx, group);
  } else {
    for (const SlotPatch& patch : group) {
      result = write_dword_at(ctx, patch.position, patch.value);
      if (failed(result)) break;
    }
  }
  group.clear();
  return result;
}

// Pass 2 has written the targets it could while their entries were
// staged; the others are written here, and every name not found is told.
Status resolve_internal_see_also(CompilerContext& ctx) {
  if (ctx.internal_names.empty() || ctx.short_records.empty()) return Status::ok;
  std::vector<SlotPatch> group;
  for (const InternalName& name : ctx.internal_names) {
    if (name.written) continue;
    if (name.found) {
      if (!joins_group(group, name.slot_position, ctx.run.staging_area.size()) &&
          failed(write_patches(ctx, group)))
        return Status::failed;
      group.push_back({name.slot_position, ctx.short_records[*name.found].target});
    } else {
      // What was found before is written before the warning, as it is met.
      if (failed(write_patches(ctx, group))) return Status::failed;
      write_message(ctx.run, "Warning: cannot find !seealso: ");
      message_line(ctx.run, name.text);
      count_warning(ctx);
    }
  }
  return write_patches(ctx, group);
}

}  // namespace

Status xref_pass(CompilerContext& ctx) {
  message_line(ctx.run, "  Pass #3 - xref'ing");
  if (ctx.source_kind == SourceKind::short_list) {
    if (!ctx.short_records_written && failed(rewrite_short_records(ctx))) return Status::failed;
    if (failed(resolve_internal_see_also(ctx))) return Status::failed;
  }
  return finalise_object_file(ctx);
}

}  // namespace dbk
