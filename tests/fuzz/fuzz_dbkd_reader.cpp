// Arbitrary bytes as a database or an object file through dbkd's reader
// and every subcommand's formatting, in memory; check takes a text without
// zero bytes for a guide source or a link file. The first byte chooses the
// settings (--raw, --json, --strict); the rest is the file as it is.
#include <cstddef>
#include <cstdint>

#include "inspector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  dbk::InspectorSettings settings;
  settings.raw = (data[0] & 1) != 0;
  settings.json = (data[0] & 2) != 0;
  settings.strict = (data[0] & 4) != 0;
  const dbk::ConstBytes file(data + 1, size - 1);
  const dbk::Inspection inspection = dbk::inspect("fuzz.ng", file);
  dbk::InspectorOutput output;
  (void)dbk::run_info(inspection, settings, output);
  (void)dbk::run_dump(inspection, settings, output);
  (void)dbk::run_check(inspection, settings, output);
  (void)dbk::run_decompile(inspection, settings, output);
  return 0;
}
