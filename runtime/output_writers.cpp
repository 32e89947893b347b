/*
 * Sends output bytes to the platform, with both the scrambled and the staged path ending in
 * write_plain, which reports failures. Staged bytes lie in the run's one staging area while their
 * count lies in StagedOutput, so two outputs must not hold staged bytes at once. The last bytes
 * stay staged until flush_output is called, which must happen before the file is closed.
 */
#include "output_writers.h"

#include <algorithm>

#include "messages.h"

namespace dbk {

Status write_plain(RunContext& run, Handle output_handle, ConstBytes bytes) {
  if (bytes.empty()) return Status::ok;
  std::optional<std::size_t> written = run.platform.write_file(output_handle, bytes);
  if (!written || *written < bytes.size()) {
    message_line(run, "Error on output: disk full?");
    return Status::failed;
  }
  return Status::ok;
}

Status write_scrambled(RunContext& run, Handle output_handle, Bytes bytes) {
  if (bytes.empty()) return Status::ok;
  // The caller's buffer stays scrambled afterwards, even when the write fails.
  scramble(bytes);
  return write_plain(run, output_handle, bytes);
}

Status seek_output(RunContext& run, Handle output_handle, std::uint32_t offset,
                   std::uint16_t& error_counter) {
  if (!run.platform.seek_start(output_handle, offset)) {
    message_line(run, "Error: Seek failed.");
    add_count(error_counter);
    return Status::failed;
  }
  return Status::ok;
}

Status flush_output(RunContext& run, StagedOutput& output) {
  const std::size_t staged = std::min(output.output_fill, run.staging_area.size());
  // Cleared before the write, so a failed flush drops the staged bytes and a later one does not
  // repeat them.
  output.output_fill = 0;
  if (staged == 0) return Status::ok;
  return write_plain(run, output.output_handle, ConstBytes(run.staging_area).first(staged));
}

Status stage_bytes(RunContext& run, StagedOutput& output, ConstBytes bytes) {
  Bytes area(run.staging_area);
  while (!bytes.empty()) {
    // With an area of 100, a piece of 250 goes in as 100, 100 and 50, and the last 50 stay staged.
    if (output.output_fill + bytes.size() > area.size()) {
      if (failed(flush_output(run, output))) return Status::failed;
    }
    // A piece larger than the whole area goes through in area-sized parts.
    const std::size_t part = std::min(bytes.size(), area.size() - output.output_fill);
    std::copy_n(bytes.begin(), part, area.begin() + static_cast<std::ptrdiff_t>(output.output_fill));
    output.output_fill += part;
    bytes = bytes.subspan(part);
  }
  return Status::ok;
}

}  // namespace dbk
