// Arbitrary bytes as a database or an object file through dbkd's reader
// and every subcommand's formatting, in memory; check takes a text without
// zero bytes for a guide source or a link file. The first byte chooses the
// settings (--raw, --json, --strict); the rest is the file as it is. A
// database is decompiled into memory too: every name it writes must be a
// plain file name, written once, whatever the database holds.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "examiner.h"
#include "view_model.h"
#include "../examiner/export_fuzz.h"

namespace {

// One run of the viewer without a terminal: the bytes as a database, each
// of the last 64 key bytes as a key, the screen rendered at several sizes
// on the way.
void drive_view(dbk::ConstBytes file, dbk::ConstBytes keys) {
  using dbk::ViewKey;
  using dbk::ViewKeyKind;
  std::vector<dbk::ShelfGuide> guides;
  guides.push_back({"fuzz.ng", std::make_shared<dbk::MemoryBytes>(file)});
  dbk::ViewModel model(std::move(guides), false);
  constexpr std::array<std::pair<std::size_t, std::size_t>, 4> sizes{{{25, 80}, {43, 132}, {3, 10}, {1, 1}}};
  (void)model.render(25, 80);
  // The last keys alone, so that a large input costs no more than a small.
  constexpr std::size_t max_keys = 64;
  keys = keys.last(std::min(keys.size(), max_keys));
  for (std::size_t k = 0; k < keys.size() && !model.finished(); ++k) {
    const dbk::Byte byte = keys[k];
    // Most of the byte values pick a key; the rest are typed characters.
    // Quitting would end the run early, so it types a character instead.
    // A click lands on a cell the byte picks, on the screen of 25 rows.
    const auto kind = static_cast<ViewKeyKind>(byte % 32);
    const ViewKey key = kind < ViewKeyKind::character && kind != ViewKeyKind::quit
                            ? ViewKey{kind, byte, byte % 25u, (byte * 7u) % 80u}
                            : ViewKey{ViewKeyKind::character, static_cast<char32_t>(U'a' + byte % 26)};
    model.handle(key);
    const auto& [rows, columns] = sizes[k % sizes.size()];
    (void)model.render(rows, columns);
  }
}

}  // namespace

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
  drive_view(file, file);
  dbk::fuzz_exports(examination);
  return 0;
}
