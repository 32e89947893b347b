// Helpers of the dbkd tests: fixtures built by the real dbkc and dbkl from
// small guide sources, byte edits of a built file that know the scrambling,
// and runs of the real dbkd with its standard output, standard error and
// exit code.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tool_runner.h"

namespace dbk::testing {

struct DbkdRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs dbkd in the directory with the arguments.
DbkdRun run_dbkd(const TempDir& dir, const std::vector<std::string>& arguments);

using NamedText = std::pair<std::string, std::string>;

// Writes the sources and the link file, compiles every source with dbkc
// and links with dbkl; the database's bytes, empty when a tool failed.
std::string build_database(const TempDir& dir, const std::vector<NamedText>& sources,
                           const std::string& link_file);

// The small database most tests start from, built in `dir` as small.ng
// (from a.txt and small.lnk): one menu of one item, a short list of two
// short entries, two long entries, the first with two see-also names.
//   @378 menu, @436 short list, @484 long entry "One" (see-also list at 534:
//   targets at 536 and 540), @553 long entry "Two", 591 bytes in all.
std::string build_small_database(const TempDir& dir);

// Bytes of a database (scrambled from 378 on) or of an object file (all
// scrambled), read and written as their values.
class StoredFile {
 public:
  StoredFile(std::string bytes, std::size_t scrambled_from) : bytes_(std::move(bytes)), from_(scrambled_from) {}
  static StoredFile database(std::string bytes) { return {std::move(bytes), 378}; }
  static StoredFile object(std::string bytes) { return {std::move(bytes), 0}; }

  std::uint8_t byte(std::size_t at) const;
  std::uint16_t word(std::size_t at) const;
  std::uint32_t dword(std::size_t at) const;
  void set_byte(std::size_t at, std::uint8_t value);
  void set_word(std::size_t at, std::uint16_t value);
  void set_dword(std::size_t at, std::uint32_t value);
  void cut(std::size_t size) { bytes_.resize(size); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::size_t from_;
};

// The lines of a text.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace dbk::testing
