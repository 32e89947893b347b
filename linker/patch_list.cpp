// Writing gathered patches: sorted by position, those that touch written
// as one piece, those near each other read back and written whole.
#include "patch_list.h"

#include <algorithm>

#include "messages.h"
#include "output_writers.h"

namespace dbk {
namespace {

// Patches this close together are written with one read-back and one
// write; reading a few kilobytes more costs less than the calls it saves.
constexpr std::uint64_t patch_gap_limit = 4096;

}  // namespace

// Patches that touch or overlap form a run, written with one seek and one
// write. Runs close to each other form a piece; a piece of three runs or
// more is read back and written whole, four calls however many runs.
Status PatchList::write(LinkerContext& ctx) {
  std::stable_sort(patches_.begin(), patches_.end(),
                   [](const Patch& a, const Patch& b) { return a.position < b.position; });
  const std::span<const Patch> patches(patches_);
  const std::size_t room = ctx.run.window_area.size();
  std::vector<std::size_t> run_starts;
  for (std::size_t first = 0; first < patches.size();) {
    const std::uint32_t start = patches[first].position;
    std::uint64_t end = patches[first].end();
    run_starts.assign(1, first);
    std::size_t next = first + 1;
    for (; next < patches.size(); ++next) {
      const Patch& patch = patches[next];
      if (patch.position > end + patch_gap_limit || patch.end() - start > room) break;
      if (patch.position > end) run_starts.push_back(next);
      end = std::max(end, patch.end());
    }
    run_starts.push_back(next);
    const std::size_t runs = run_starts.size() - 1;
    if (runs >= 3) {
      if (failed(write_piece(ctx, patches.subspan(first, next - first), true))) return Status::failed;
    } else {
      for (std::size_t r = 0; r < runs; ++r) {
        const std::span<const Patch> run = patches.subspan(run_starts[r], run_starts[r + 1] - run_starts[r]);
        if (failed(write_piece(ctx, run, false))) return Status::failed;
      }
    }
    first = next;
  }
  patches_.clear();
  return Status::ok;
}

// Without gaps every byte of the piece is patched; with them, the bytes
// between the patches are read back first so that they are written as
// they were.
Status PatchList::write_piece(LinkerContext& ctx, std::span<const Patch> piece, bool with_gaps) {
  const std::uint32_t start = piece.front().position;
  std::uint64_t end = start;
  for (const Patch& patch : piece) end = std::max(end, patch.end());
  const Bytes bytes = Bytes(ctx.run.window_area).first(static_cast<std::size_t>(end - start));
  if (with_gaps) {
    if (failed(seek_output(ctx.run, *ctx.output_handle, start, ctx.run.total_errors))) return Status::failed;
    if (failed(read_back(ctx, bytes))) return Status::failed;
  }
  // In the order they were asked for, so that the last one of a place stands.
  std::vector<Patch> in_order(piece.begin(), piece.end());
  std::sort(in_order.begin(), in_order.end(),
            [](const Patch& a, const Patch& b) { return a.order < b.order; });
  for (const Patch& patch : in_order) (void)write_record(bytes, patch.position - start, ul32(patch.value));
  if (failed(seek_output(ctx.run, *ctx.output_handle, start, ctx.run.total_errors))) return Status::failed;
  return write_scrambled(ctx.run, *ctx.output_handle, bytes);
}

}  // namespace dbk
