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

// What a name stands for on disk: an existing file by device and inode, or,
// for a file not there yet, the directory it would be made in by device and
// inode together with its name there, lowered. Two names stand for the same
// file when their identities are equal.
struct NameIdentity {
  enum class Kind { absent, regular, other };  // other: a directory, a device, a FIFO
  Kind kind = Kind::absent;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string absent_name;  // for an absent file, its name in the directory, lowered
  std::uint64_t size = 0;   // of a regular file

  bool same_file(const NameIdentity& other) const {
    return (kind == Kind::absent) == (other.kind == Kind::absent) && device == other.device &&
           inode == other.inode && absent_name == other.absent_name;
  }
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Creates (or empties) a file in place, open for reading and writing:
  // the error file, a log that is never replaced as a whole.
  virtual std::optional<Handle> create_file(const std::string& name) = 0;

  // An output file (object, database, guide source, link file) is open
  // for reading and writing and takes the real name only through
  // commit_output, once it is complete: made without a name where the name
  // is new, under a temporary name beside it where a file stands. A file
  // that already stands in another case lends its name. A link at the name
  // is replaced in its own folder, never followed; where anything else
  // than an ordinary file or a link stands (a folder, a FIFO, a device),
  // nothing is made. Until the commit the name holds what it held before.
  virtual std::optional<Handle> create_output(const std::string& name) = 0;
  // Gives the complete output its real name; the handle stays open until
  // close_file, every byte written already. A second commit changes nothing.
  virtual Status commit_output(Handle handle) = 0;
  // Removes every output not committed, as a failed run ends: the frame's
  // way out when memory runs out. The signal handlers do the same.
  virtual void discard_outputs() = 0;

  // With standard input, output or error closed, the first files opened
  // would take their handles and console text would land in them: each
  // closed one is opened on the null device. Called before any file opens.
  virtual void open_standard_streams() = 0;
  virtual std::optional<Handle> open_read(const std::string& name) = 0;
  // Writes out console output gathered for the handle before closing it.
  // An output not committed is removed: a failed file never takes the name.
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

  // Ctrl-C: remove the outputs not committed, write "* Break pressed *" to
  // standard output and to the error file, then end with exit code 6. The
  // error handle may change later. SIGTERM and SIGHUP remove the outputs
  // too and end the process by the signal; SIGPIPE is ignored, so that a
  // closed pipe on standard output only loses console text. Installed
  // before the first file is opened.
  virtual void install_break_handler() = 0;
  virtual void set_break_echo(Handle error_handle) = 0;

  // True when standard output is a terminal that shows UTF-8.
  virtual bool console_is_utf8_terminal() = 0;

  // Console output waiting to be written; flush_gathered writes each
  // stream in one write and empties it. The break handler writes what is
  // here before its own message.
  ConsoleGather& console_gather() { return console_gather_; }
  virtual void flush_gathered();

  // --- Which file a name stands for (the error file's checks) ---
  // What a name is found to be by the case-blind look-up that creating a
  // file under it would use; nothing when neither the file nor the
  // directory it would be made in is there.
  virtual std::optional<NameIdentity> identify_name(const std::string& name) = 0;

  // What reading needs beyond open_read, which, like open_listed, opens
  // ordinary files only and never waits on a FIFO.

  // Size and time of last change of an open file: a file read twice must
  // be the same file both times. Asked before the file is read, it is what
  // the open found.
  struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
  };
  virtual std::optional<FileStamp> file_stamp(Handle handle) = 0;
  // Opens, for reading, the file that a directory search listed: `name`
  // byte for byte as it stands in the directory, which is looked up as
  // find_first looks up the directory part of its pattern. Nothing for a
  // file that is not an ordinary one.
  virtual std::optional<Handle> open_listed(const std::string& directory, const std::string& name) = 0;
  // Whether an ordinary file of the name is there, found as open_read finds
  // it, whether or not it can be opened: tells "cannot be opened" from
  // "not found".
  virtual bool regular_file_exists(const std::string& name) = 0;

 protected:
  ConsoleGather console_gather_;
};

Platform& posix_platform();

// Pattern matching of directory search: '*' and '?' match case-blind.
bool wildcard_match(std::string_view pattern, std::string_view name);
// Case-blind comparison that orders directory matches.
bool name_less_caseblind(std::string_view left, std::string_view right);
bool equal_caseblind(std::string_view left, std::string_view right);

// --- dbkd's files ---
// dbkd reads and writes through these plain calls rather than through
// Platform, whose calls carry the older programs' case-blind DOS names.

// A file opened for reading, with its size.
struct ReadFile {
  Handle handle = -1;
  std::uint64_t size = 0;
};
// An ordinary file alone: a folder is "is a directory", anything else
// that is not an ordinary file "not a regular file" (a pipe or a device
// could give bytes without end); nothing, with the reason, so.
std::optional<ReadFile> open_file_to_read(const std::string& path, std::string& reason);
// Up to out.size() bytes from `offset`; fewer at the end of the file or
// when a read fails.
std::size_t read_file_at(Handle handle, std::uint64_t offset, Bytes out);
void close_read_file(Handle handle);

// Whether something stands at the path, a link followed.
bool path_exists(const std::string& path);
// Whether the path names a folder.
bool is_folder(const std::string& path);
// Whether a folder holds anything; true when it cannot be read.
bool folder_holds_anything(const std::string& path);
// Makes the folder and those above it that are missing; false, with the
// system's reason, when one cannot be made.
bool create_folders(const std::string& path, std::string& reason);
// What a folder holds, in byte order of the names: its ordinary files (a
// link counts as what it leads to) and its folders. A link to a folder is
// left out, so that a search through subfolders cannot run in a circle.
// Nothing when the folder cannot be read.
struct FolderEntry {
  std::string name;
  bool folder = false;
};
std::optional<std::vector<FolderEntry>> folder_entries(const std::string& folder);

// Whether the handle is a terminal (dbkd view draws on one alone).
bool handle_is_terminal(Handle handle);

// Its outputs: standard output, the exports and decompile -o.

// With standard input, output or error closed, a file opened later would
// take its handle and standard output would land in it: each closed one
// is held by the null device opened for reading alone, so that a write to
// it fails as one to a closed handle does. Called before any file opens.
void hold_closed_standard_handles();

// Writes every byte; false, with the system's reason, when a write fails.
bool write_whole(Handle handle, std::string_view bytes, std::string& reason);
// Closes a file written; false, with the reason, when the close tells of
// a write that failed.
bool close_written(Handle handle, std::string& reason);

// What stands at a path, a link at its end not followed.
struct PathEntry {
  enum class Kind : std::uint8_t { absent, folder, link_to_folder, other };
  Kind kind = Kind::absent;
  bool empty = false;        // a folder (or one a link leads to) that holds nothing
  bool mount_point = false;  // a folder on another file system than the one it stands in
};
// Nothing, with the reason, when the path cannot be looked at.
std::optional<PathEntry> look_at_path(const std::string& path, std::string& reason);

// An output being made under a staging name beside its real name NAME,
// ".NAME-N.part" with the first N free: a file open for writing, or a
// folder whose files are made in it. The process holds a lock on it while
// it is made, so that a later run tells a staging left by a run killed
// outright (no lock) from one in use. On SIGINT, SIGTERM and SIGHUP every
// staging is removed and the process then ends by the signal.
struct Staging {
  Handle handle = -1;  // the file, or the folder, open
  std::string path;    // the staging name, in the real name's folder
  bool is_folder = false;
};

// Makes the staging of `name` in `folder` ("" the working folder). First
// every staging of that name that an earlier run left there goes, and
// only that: an entry ".NAME-N.part" of the same kind (not a link), owned
// by this user and locked by no process.
std::optional<Staging> begin_staging(const std::string& folder, const std::string& name, bool as_folder,
                                     std::string& reason);
// The staging takes the real name `path`: a file replaces what stands
// there (a link is replaced, not followed), a folder takes a name that is
// free. The staging is done with, whether or not it succeeded.
bool commit_staging(Staging& staging, const std::string& path, std::string& reason);
// A staging folder and the folder at `path` change places in one step;
// the staging name then holds the old folder, which discard_staging
// removes. `unsupported` where the two cannot change places (a file
// system without the call, a mount point).
enum class Exchange : std::uint8_t { done, unsupported, failed };
Exchange exchange_staging(Staging& staging, const std::string& path, std::string& reason);
// Removes the staging (a folder with everything in it).
void discard_staging(Staging& staging);

// A new file made in a staging folder, open for writing; `name` may lead
// through folders made in it by make_folder_in_staging.
std::optional<Handle> create_in_staging(const Staging& staging, const std::string& name, std::string& reason);
// A folder made in a staging folder (one that is there already will do).
bool make_folder_in_staging(const Staging& staging, const std::string& name, std::string& reason);
// A folder made at `path` in a folder that stays (one there already
// will do); false where something else stands there, a link to a folder
// too, since it would lead the files out of it.
bool make_plain_folder(const std::string& path, std::string& reason);
// A file without a name in `folder`, open for writing: until it is named,
// a failure, a signal, even a kill leaves nothing. Nothing where the file
// system cannot make one.
std::optional<Handle> create_unnamed_file(const std::string& folder);
// Gives the unnamed file the name `name` in `folder`, where nothing stands
// yet, and closes it; false when something stands there, the name cannot
// be given or the close tells of a failed write.
bool name_unnamed_file(Handle handle, const std::string& folder, const std::string& name);

// The names of the entries in a staging folder, in byte order.
std::vector<std::string> staging_names(const Staging& staging);
// Moves a file of a staging folder to `path`, replacing what stands there.
bool move_from_staging(const Staging& staging, const std::string& name, const std::string& path,
                       std::string& reason);

}  // namespace dbk
