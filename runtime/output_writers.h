// Writers of output files: scrambled for object files and databases, plain
// and staged for the converter.
#pragma once

#include <cstdint>

#include "run_context.h"
#include "scramble.h"
#include "status.h"

namespace dbk {

// Scrambles the bytes in place and writes them; a failed or short write is
// "Error on output: disk full?".
Status write_scrambled(RunContext& run, Handle output_handle, Bytes bytes);

// Moves the output; a failure is "Error: Seek failed." and counts one error
// in `error_counter`.
Status seek_output(RunContext& run, Handle output_handle, std::uint32_t offset,
                   std::uint16_t& error_counter);

// The converter's writer: the bytes as they are.
Status write_plain(RunContext& run, Handle output_handle, ConstBytes bytes);

// The converter's staging area: text is gathered and written in large blocks.
struct StagedOutput {
  Handle output_handle = -1;
  std::size_t output_fill = 0;
};

Status flush_output(RunContext& run, StagedOutput& output);
// Adds bytes behind the staged ones, flushing first when they would not fit.
Status stage_bytes(RunContext& run, StagedOutput& output, ConstBytes bytes);

}  // namespace dbk
