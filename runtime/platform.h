// The operating system as the tools see it: files, directory search,
// console and the break signal. Abstract so that tests can replace it with
// an in-memory fake that fails chosen calls.
#pragma once

#include <array>
#include <atomic>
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
  // Search state: every match, and the one find_next hands out next. An
  // index rather than erasing from the front, so that a pattern matching
  // tens of thousands of files costs the same per file as a few.
  std::vector<Match> matches;
  std::size_t next_match = 0;

  void start_search() {
    matches.clear();
    next_match = 0;
  }
  // Takes the next match into file_name and file_size; false when none is left.
  bool take_next_match() {
    if (next_match >= matches.size()) return false;
    file_name = matches[next_match].name;
    file_size = matches[next_match].size;
    ++next_match;
    return true;
  }
};

// Console output on its way out, gathered so that a flush is one write per
// handle: one stream for standard output, one for the error file. The space
// is fixed and each fill is an atomic count stored after its bytes, so that
// the break handler may write out what is here without allocating.
class ConsoleGather {
 public:
  static constexpr std::size_t capacity = 32768;

  struct Stream {
    std::array<Byte, capacity> bytes{};
    std::atomic<std::size_t> fill = 0;
    std::atomic<Handle> handle = -1;
  };
  static_assert(std::atomic<std::size_t>::is_always_lock_free);
  static_assert(std::atomic<Handle>::is_always_lock_free);

  // When off, every message is written as it comes (the test platform's default).
  bool enabled = true;

  // Adds the bytes behind those gathered for the handle; false when they do
  // not fit (flush, then try again), or when the error stream holds bytes
  // for another handle.
  bool append(Handle handle, ConstBytes bytes);
  bool holds(Handle handle) const;
  Stream& console() { return streams_[0]; }
  Stream& error_file() { return streams_[1]; }
  const Stream& console() const { return streams_[0]; }
  const Stream& error_file() const { return streams_[1]; }

 private:
  std::array<Stream, 2> streams_;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- ilcv: which file a name stands for (its inputs among its outputs) ---
  // What the name opens, found as open_read finds it, by device and inode,
  // so that two names of one file are told from two files; nothing when no
  // file is there. The default knows none.
  struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
  };
  virtual std::optional<FileIdentity> file_identity(const std::string&) { return std::nullopt; }

  // Creates (or empties) a file, open for reading and writing.
  virtual std::optional<Handle> create_file(const std::string& name) = 0;
  virtual std::optional<Handle> open_read(const std::string& name) = 0;
  // Writes out console output gathered for the handle before closing it.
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

  // Console output waiting to be written; flush_gathered writes each
  // stream in one write and empties it. The break handler writes what is
  // here before its own message.
  ConsoleGather& console_gather() { return console_gather_; }
  virtual void flush_gathered();

 protected:
  ConsoleGather console_gather_;
};

Platform& posix_platform();

// Pattern matching of directory search: '*' and '?' match case-blind.
bool wildcard_match(std::string_view pattern, std::string_view name);
// Case-blind comparison that orders directory matches.
bool name_less_caseblind(std::string_view left, std::string_view right);
bool equal_caseblind(std::string_view left, std::string_view right);

}  // namespace dbk
