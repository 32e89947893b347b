// Arbitrary bytes as a database or an object file through dbkd's reader
// and every subcommand's formatting, in memory; check takes a text without
// zero bytes for a guide source or a link file. The first byte chooses the
// settings (--raw, --json, --strict); the rest is the file as it is. A
// database is decompiled into memory too: every name it writes must be a
// plain file name, written once, whatever the database holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "examiner.h"
#include "view_model.h"
#include "../examiner/export_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  dbk::ExaminerSettings settings;
  settings.raw = (data[0] & 1) != 0;
  settings.json = (data[0] & 2) != 0;
  settings.strict = (data[0] & 4) != 0;
  const dbk::ConstBytes file(data + 1, size - 1);
  const dbk::Examination examination = dbk::examine("fuzz.ng", file);
  dbk::ExaminerOutput output;
  (void)dbk::run_info(examination, settings, output);
  (void)dbk::run_dump(examination, settings, output);
  (void)dbk::run_check(examination, settings, output);
  (void)dbk::run_decompile(examination, settings, output);
  std::set<std::string> written;
  const dbk::SourceWriter writer = [&](const std::string& name, const std::string&) {
    const bool plain = !name.empty() && name.find('/') == std::string::npos && name[0] != '.' &&
                       name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_.") == std::string::npos;
    if (!plain || !written.insert(name).second) std::abort();
    return true;
  };
  (void)dbk::run_decompile_database(examination, settings, writer, output);
  // The reader's screens driven by keys taken from the input's own bytes.
  dbk::drive_view(file, file);
  dbk::fuzz_exports(examination);
  return 0;
}
