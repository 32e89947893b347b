// The life of an object file: created under a temporary name with its
// incomplete marker, written by passes 2 and 3, marked complete and given
// its name only when pass 3 has succeeded. Closed before that, it is
// removed, and an object file from before stays as it was.
#include "compiler.h"
#include "messages.h"
#include "output_writers.h"

namespace dbk {
namespace {

// write_scrambled scrambles in place, so a record is copied to the staging
// area and written from there.
template <typename Record>
Status write_record_scrambled(CompilerContext& ctx, const Record& record) {
  Bytes staging(ctx.run.staging_area);
  if (!write_record(staging, 0, record)) return Status::failed;
  return write_scrambled(ctx.run, *ctx.output_handle, staging.first(sizeof(Record)));
}

}  // namespace

Status create_object_file(CompilerContext& ctx) {
  std::optional<Handle> handle = ctx.run.platform.create_output(ctx.object_name);
  if (!handle) {
    message_line(ctx.run, "Couldn't open .NGO file.");
    return Status::failed;
  }
  ctx.output_handle = *handle;
  if (failed(write_record_scrambled(ctx, make_object_header(false)))) {
    ctx.run.platform.close_file(*handle);
    ctx.output_handle.reset();
    return Status::failed;
  }
  return Status::ok;
}

Status write_dword_at(CompilerContext& ctx, std::uint32_t position, std::uint32_t value) {
  if (failed(seek_output(ctx.run, *ctx.output_handle, position, ctx.counters.source_errors)))
    return Status::failed;
  return write_record_scrambled(ctx, ul32(value));
}

Status finalise_object_file(CompilerContext& ctx) {
  if (failed(seek_output(ctx.run, *ctx.output_handle, object_marker_offset,
                         ctx.counters.source_errors)))
    return Status::failed;
  const Byte marker = object_complete_marker;
  if (failed(write_record_scrambled(ctx, marker))) return Status::failed;
  if (failed(ctx.run.platform.commit_output(*ctx.output_handle))) {
    message_line(ctx.run, "Couldn't open .NGO file.");
    return Status::failed;
  }
  return Status::ok;
}

}  // namespace dbk
