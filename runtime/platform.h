// The operating system as the tools see it: files, directory search,
// console and the break signal. Abstract so that tests can replace it with
// an in-memory fake that fails chosen calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "status.h"

namespace dbk {

using Handle = int;
constexpr Handle stdout_handle = 1;

// What a directory search finds. The matches of one pattern are collected
// by find_first and handed out one by one by find_next.
struct FindRecord {
  std::uint32_t file_size = 0;
  std::string file_name;  // the name as it stands in the directory

  struct Match {
    std::string name;
    std::uint32_t size = 0;
  };
  std::vector<Match> pending;  // search state: matches not yet handed out
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Creates (or empties) a file, open for reading and writing.
  virtual std::optional<Handle> create_file(const std::string& name) = 0;
  virtual std::optional<Handle> open_read(const std::string& name) = 0;
  virtual void close_file(Handle handle) = 0;
  // Number of bytes read, 0 at the end of the file.
  virtual std::optional<std::size_t> read_file(Handle handle, Bytes place) = 0;
  // Number of bytes written; fewer than asked when the disk is full.
  virtual std::optional<std::size_t> write_file(Handle handle, ConstBytes place) = 0;
  virtual std::optional<std::uint32_t> seek_start(Handle handle, std::uint32_t offset) = 0;
  virtual std::optional<std::uint32_t> tell(Handle handle) = 0;
  // Attributes of an existing file (0 for an ordinary one); nothing when absent.
  virtual std::optional<std::uint8_t> get_attributes(const std::string& name) = 0;
  // Ordinary files matching the pattern, in a reproducible order.
  virtual Status find_first(const std::string& pattern, FindRecord& record) = 0;
  virtual Status find_next(FindRecord& record) = 0;

  // Ctrl-C: write "* Break pressed *" to standard output and to the error
  // file, then end with exit code 6. The error handle may change later.
  virtual void install_break_handler() = 0;
  virtual void set_break_echo(Handle error_handle) = 0;

  // True when standard output is a terminal that shows UTF-8.
  virtual bool console_is_utf8_terminal() = 0;
};

Platform& posix_platform();

// Pattern matching of directory search: '*' and '?' match case-blind.
bool wildcard_match(std::string_view pattern, std::string_view name);
// Case-blind comparison that orders directory matches.
bool name_less_caseblind(std::string_view left, std::string_view right);
bool equal_caseblind(std::string_view left, std::string_view right);

}  // namespace dbk
