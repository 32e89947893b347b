// The database file's frame: its header written incomplete under a
// temporary name, the menu records, reading back what was written, and the
// completion mark, with which the file takes its name. A database that
// fails is removed; one from before stays as it was.
#include <algorithm>

#include "linker.h"
#include "messages.h"
#include "output_writers.h"

namespace dbk {

Status create_database(LinkerContext& ctx) {
  RunContext& run = ctx.run;
  ctx.output_handle = run.platform.create_output(ctx.database_name);
  if (!ctx.output_handle) {
    message_line(run, "Couldn't open .NG file.");
    return Status::failed;
  }
  DatabaseHeader copy = ctx.header_area;
  copy.signature[0] = database_incomplete_marker;
  (void)write_record(Bytes(run.window_area), 0, copy);
  const ConstBytes header = ConstBytes(run.window_area).first(database_header_size);
  const std::optional<std::size_t> written = run.platform.write_file(*ctx.output_handle, header);
  if (!written || *written < header.size()) {
    run.platform.close_file(*ctx.output_handle);
    ctx.output_handle.reset();
    message_line(run, "Error on output: disk full?");
    return Status::failed;
  }
  return Status::ok;
}

// The copy in the window is scrambled by the write; the menu area keeps its
// plain values for the item positions still to come and for pass 3.
std::optional<std::size_t> write_menus(LinkerContext& ctx) {
  const ConstBytes records = menu_records(ctx.menus, ctx.header_area.menu_count);
  Bytes copy = Bytes(ctx.run.window_area).first(records.size());
  std::copy(records.begin(), records.end(), copy.begin());
  if (failed(write_scrambled(ctx.run, *ctx.output_handle, copy))) return std::nullopt;
  return records.size();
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

Status finalise_database(LinkerContext& ctx) {
  RunContext& run = ctx.run;
  if (failed(seek_output(run, *ctx.output_handle, 0, run.total_errors))) return Status::failed;
  const Byte mark[1] = {database_complete_marker};
  const std::optional<std::size_t> written = run.platform.write_file(*ctx.output_handle, mark);
  if (!written || *written != 1) return Status::failed;
  if (failed(run.platform.commit_output(*ctx.output_handle))) {
    message_line(run, "Couldn't open .NG file.");
    return Status::failed;
  }
  return Status::ok;
}

}  // namespace dbk
