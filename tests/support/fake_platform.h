// An in-memory platform for tests and fuzzing: files live in a map, standard
// output is captured, and any create, open, read, write, seek or commit can
// be made to fail, or a write to come out short. An output is a draft
// beside `files` until it is committed; a draft closed uncommitted is
// removed and kept in `discarded`, so that tests see what was written. Console output is written as it
// comes unless a test asks for it to be gathered, so that `console` shows
// every message at once and writes are counted as they were.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace dbk::testing {

class FakePlatform : public Platform {
 public:
  enum class Operation { create, open, read, write, seek, tell, commit };

  FakePlatform() { console_gather_.enabled = false; }
  void gather_console(bool on) { console_gather_.enabled = on; }

  // Makes the nth call (1-based) of an operation fail. With a file name,
  // only calls on that file are counted.
  void fail_nth(Operation operation, int nth, std::string file = {});
  // The nth write (1-based) on the named file (or any file) writes only
  // `bytes` bytes: the disk is full.
  void short_write_nth(int nth, std::size_t bytes, std::string file = {});
  // The nth read (1-based) gives at most `bytes` bytes, as a read that
  // meets the end of the file early would.
  void short_read_nth(int nth, std::size_t bytes, std::string file = {});

  struct Injection;
  void inject(const Injection& injection);

  std::map<std::string, std::vector<Byte>> files;
  // The last draft of each output name that was closed without its commit.
  std::map<std::string, std::vector<Byte>> discarded;
  std::string console;                 // what reached standard output
  int console_writes = 0;              // the writes that put it there
  bool break_handler_installed = false;
  Handle break_echo = stdout_handle;
  bool utf8_terminal = false;

  void add_file(const std::string& name, std::string_view content);
  std::string text_of(const std::string& name) const;
  std::string discarded_text(const std::string& name) const;
  // Outputs created and not yet closed.
  std::size_t open_outputs() const;
  bool standard_streams_opened = false;
  // A file was opened or created before the standard streams were checked
  // and the signal handlers installed.
  bool opened_before_handlers = false;

  std::optional<Handle> create_file(const std::string& name) override;
  std::optional<Handle> create_output(const std::string& name) override;
  Status commit_output(Handle handle) override;
  void discard_outputs() override;
  void open_standard_streams() override { standard_streams_opened = true; }
  std::optional<Handle> open_read(const std::string& name) override;
  void close_file(Handle handle) override;
  std::optional<std::size_t> read_file(Handle handle, Bytes place) override;
  std::optional<std::size_t> write_file(Handle handle, ConstBytes place) override;
  std::optional<std::uint32_t> seek_start(Handle handle, std::uint32_t offset) override;
  std::optional<std::uint32_t> tell(Handle handle) override;
  std::optional<std::uint8_t> get_attributes(const std::string& name) override;
  Status find_first(const std::string& pattern, FindRecord& record) override;
  Status find_next(FindRecord& record) override;
  void install_break_handler() override { break_handler_installed = true; }
  void set_break_echo(Handle error_handle) override { break_echo = error_handle; }
  bool console_is_utf8_terminal() override { return utf8_terminal; }

  // --- Which file a name stands for (the error file's checks) ---
  // A stored file is one inode of its own; a name not stored stands for a
  // new file in its directory, which always exists here.
  std::optional<NameIdentity> identify_name(const std::string& name) override;

 private:
  struct OpenFile {
    std::string name;
    std::size_t position = 0;
    bool writable = false;
    bool draft = false;  // an output not committed: its bytes are in drafts_
  };
  struct Failure {
    Operation operation;
    int nth;
    std::string file;
    std::size_t short_bytes;
    bool is_short;
    int seen = 0;
  };

  // True when this call is one that was chosen to fail (or come out short).
  Failure* hit(Operation operation, const std::string& file);
  void note_open() { opened_before_handlers |= !standard_streams_opened || !break_handler_installed; }
  static std::string normalise(const std::string& name);
  // The stored name that equals `name`, exactly or else case-blind.
  std::string lookup(const std::string& name) const;

  std::vector<Byte>& data_of(Handle handle, const OpenFile& file);

  std::vector<Failure> failures_;
  std::map<Handle, std::vector<Byte>> drafts_;
  std::map<Handle, OpenFile> open_;
  Handle next_handle_ = 5;

  // ---- Reading what was listed, and knowing that it stayed the same ----
 public:
  // The time of a file's last change, in seconds; 0 for a file not here.
  // A test that changes a file between two calls sets it as a file system
  // would.
  std::map<std::string, std::int64_t> modified;
  // open_listed opens exactly the name given, with this operation counted
  // as an open; regular_file_exists is true for every stored file.
  std::optional<FileStamp> file_stamp(Handle handle) override;
  std::optional<Handle> open_listed(const std::string& directory, const std::string& name) override;
  bool regular_file_exists(const std::string& name) override;
};

// One chosen failure, as a row of a failure table gives it: the nth call
// of an operation on a file fails, or, with `short_bytes`, the nth write or
// read comes out short.
struct FakePlatform::Injection {
  Operation operation;
  int nth;
  std::string file;
  std::optional<std::size_t> short_bytes;
};
using Injection = FakePlatform::Injection;

inline Injection fails(FakePlatform::Operation operation, int nth, const std::string& file) {
  return {operation, nth, file, {}};
}
inline Injection short_write(int nth, std::size_t bytes, const std::string& file) {
  return {FakePlatform::Operation::write, nth, file, bytes};
}
inline Injection short_read(int nth, std::size_t bytes, const std::string& file) {
  return {FakePlatform::Operation::read, nth, file, bytes};
}

}  // namespace dbk::testing
