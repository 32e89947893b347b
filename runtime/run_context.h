// The state that the frame keeps for one run of a program, passed first to
// every routine as `run` instead of globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "platform.h"

namespace dbk {

// The two work areas have the size that the program gives the frame
// (Program::work_area_size).
struct RunContext {
  RunContext(Platform& system, std::size_t work_area_size)
      : platform(system), window_area(work_area_size), staging_area(work_area_size) {}

  Platform& platform;
  std::vector<Byte> window_area;   // the input window; its size is fixed at start
  std::vector<Byte> staging_area;  // where output is prepared
  std::uint16_t total_errors = 0;
  std::uint16_t total_warnings = 0;
  bool help_requested = false;
  std::string error_file_name;
  // Names from the command line: the linker's lowercased, the compiler's
  // as written, since a source that is there exactly so is that file alone.
  std::vector<std::string> argument_area;
  Handle error_handle = stdout_handle;
};

}  // namespace dbk
