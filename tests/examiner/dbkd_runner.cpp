/*
 * Runs the real tools in a test's directory and gives access to the bytes they produce. Sources go
 * through one dbkc run and then dbkl, and come back as the database's bytes; dbkd is started
 * through a shell so that its two output streams can be told apart. StoredFile lets a test edit
 * such bytes by value, undoing the scrambling on reading and redoing it on writing.
 */
#include "dbkd_runner.h"

#include <sstream>

namespace dbk::testing {

namespace {

// Within single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

DbkdRun run_dbkd(const TempDir& dir, const std::vector<std::string>& arguments) {
  // exec puts dbkd in the shell's place, so the exit code is dbkd's own.
  std::string command = "exec " + shell_quoted(tool_path("dbkd"));
  for (const std::string& argument : arguments) command += " " + shell_quoted(argument);
  // Standard error goes to a file in the test's directory, overwritten by each run and read back
  // below.
  command += " 2>dbkd.err";
  const RunResult result = run_tool("/bin/sh", {"-c", command}, dir.path());
  return {result.exit_code, result.output, dir.read("dbkd.err")};
}

std::string build_database(const TempDir& dir, const std::vector<NamedText>& sources,
                           const std::string& link_file) {
  std::vector<std::string> names;
  for (const auto& [name, text] : sources) {
    dir.write(name, text);
    names.push_back(name);
  }
  // A warning (exit code 2) still leaves a complete object file.
  const RunResult compiled = run_tool(tool_path("dbkc"), names, dir.path());
  if (compiled.exit_code != 0 && compiled.exit_code != 2) return {};
  dir.write("fixture.lnk", link_file);
  const RunResult linked = run_tool(tool_path("dbkl"), {"fixture.lnk"}, dir.path());
  if (linked.exit_code != 0 && linked.exit_code != 2) return {};
  return dir.read("fixture.ng");
}

std::string build_small_database(const TempDir& dir) {
  const std::string bytes = build_database(dir,
                                           {{"a.txt",
                                             "!short: One\r\nText of one\r\nSecond line\r\n!seealso: Two One\r\n"
                                             "!short: Two\r\nText of two\r\n"}},
                                           "!name: Small\r\n!menu: Menu\r\n  First  a.ngo\r\n");
  dir.write("small.ng", bytes);
  return bytes;
}

// XOR with the same value undoes itself, so set_byte uses it too: a stored 0x1B reads as 0x01.
// at() throws for a position past the end.
std::uint8_t StoredFile::byte(std::size_t at) const {
  const auto value = static_cast<std::uint8_t>(bytes_.at(at));
  return at >= from_ ? static_cast<std::uint8_t>(value ^ 0x1A) : value;
}
// The low byte comes first, and each byte is unscrambled by its own position: 436 is 0x01B4, read
// from B4 01.
std::uint16_t StoredFile::word(std::size_t at) const {
  return static_cast<std::uint16_t>(byte(at) | (byte(at + 1) << 8));
}
std::uint32_t StoredFile::dword(std::size_t at) const { return word(at) | (std::uint32_t{word(at + 2)} << 16); }

void StoredFile::set_byte(std::size_t at, std::uint8_t value) {
  bytes_.at(at) = static_cast<char>(at >= from_ ? value ^ 0x1A : value);
}
void StoredFile::set_word(std::size_t at, std::uint16_t value) {
  set_byte(at, static_cast<std::uint8_t>(value & 0xFF));
  set_byte(at + 1, static_cast<std::uint8_t>(value >> 8));
}
void StoredFile::set_dword(std::size_t at, std::uint32_t value) {
  set_word(at, static_cast<std::uint16_t>(value & 0xFFFF));
  set_word(at + 2, static_cast<std::uint16_t>(value >> 16));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the line break, and a final one adds no empty line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace dbk::testing
