// Every operating-system call of the tool set. DOS names are case-blind and
// separate directories with '\'; here each path component is looked up
// case-blind (an exact match first) and both '\' and '/' separate. A name
// that exists as given is found with one call; only when that fails are
// the components looked up one by one.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unordered_map>

#include "platform.h"
#include "text.h"

namespace dbk {
namespace {

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string> split_components(const std::string& path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (is_separator(c)) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Where the last component of a path joined by '/' begins.
std::size_t name_start(const std::string& path) {
  std::size_t cut = path.size();
  while (cut > 0 && path[cut - 1] != '/') --cut;
  return cut;
}

// The directory of a path joined by '/': "" for the working directory.
std::string directory_part(const std::string& path) {
  const std::size_t cut = name_start(path);
  return path.substr(0, cut == 0 ? 0 : (cut == 1 ? 1 : cut - 1));
}

// The path with its components as given, joined by '/': what a case-blind
// lookup gives when every component exists exactly.
std::string exact_path(const std::string& path) {
  std::string result = (!path.empty() && is_separator(path[0])) ? "/" : "";
  bool first = true;
  for (const std::string& part : split_components(path)) {
    if (!first) result.push_back('/');
    result.append(part);
    first = false;
  }
  return result;
}

std::string join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  std::string path = directory;
  if (path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

bool same_stamp(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The entries of the directory looked in last, by lowercased name. A run
// that creates hundreds of new files in one directory would otherwise list
// it once for each; it is listed again only when its stamp has changed.
class DirectoryNames {
 public:
  // The entry whose name equals `name` case-blind; of several, the first in
  // byte order.
  std::optional<std::string> find(const std::string& directory, const std::string& name) {
    if (!current(directory)) return std::nullopt;
    return find_listed(name);
  }

  // What a file created under `name` in the directory opens: the entry of
  // exactly that name, else one that differs only in case; nothing when
  // neither is there (or the directory cannot be listed).
  std::optional<std::string> find_for_create(const std::string& directory, const std::string& name) {
    if (!current(directory)) return std::nullopt;
    const auto found = names_.find(lowered(name));
    if (found == names_.end()) return std::nullopt;
    const Listed& listed = found->second;
    if (listed.first == name) return name;
    // Of several names that differ only in case, only the file system
    // tells whether this very one is among them.
    if (listed.several && exists(join(directory, name))) return name;
    return listed.first;
  }

  bool has_listing_of(const std::string& directory) const { return listed_ && directory_ == directory; }

  // A file this process has just made there: the listing stays good.
  void add_created(const std::string& directory, const std::string& name) {
    if (!listed_ || directory_ != directory) return;
    if (::stat(directory.empty() ? "." : directory.c_str(), &stamp_) != 0) {
      listed_ = false;
      return;
    }
    add(name);
  }

 private:
  // Lists the directory unless the listing at hand is of it and its stamp
  // is unchanged; false when it cannot be listed.
  bool current(const std::string& directory) {
    struct stat now {};
    if (::stat(directory.empty() ? "." : directory.c_str(), &now) != 0) {
      listed_ = false;
      return false;
    }
    if (listed_ && directory_ == directory && same_stamp(now, stamp_)) return true;
    return list(directory, now);
  }

  std::optional<std::string> find_listed(const std::string& name) const {
    const auto found = names_.find(lowered(name));
    if (found == names_.end()) return std::nullopt;
    return found->second.first;
  }

  bool list(const std::string& directory, const struct stat& now) {
    listed_ = false;
    names_.clear();
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return false;
    while (dirent* entry = ::readdir(dir)) add(entry->d_name);
    ::closedir(dir);
    // The stamp from before the listing: a change during it lists again.
    directory_ = directory;
    stamp_ = now;
    listed_ = true;
    return true;
  }

  // Several names that differ only in case: the first in byte order counts.
  void add(std::string_view name) {
    auto [place, fresh] = names_.try_emplace(lowered(name), Listed{std::string(name), false});
    if (fresh) return;
    place->second.several = true;
    if (name < std::string_view(place->second.first)) place->second.first = std::string(name);
  }

  struct Listed {
    std::string first;     // in byte order
    bool several = false;  // more names than one differ only in case
  };

  bool listed_ = false;
  std::string directory_;
  struct stat stamp_ {};
  std::unordered_map<std::string, Listed> names_;  // by lowered name
};

// Resolves each component case-blind; a component that matches nothing is
// kept as given. With `keep_last`, the last component is left alone.
std::string resolve_path(DirectoryNames& names, const std::string& path, bool keep_last = false) {
  std::vector<std::string> parts = split_components(path);
  std::string result = (!path.empty() && is_separator(path[0])) ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string exact = join(result, part);
    const bool last = i + 1 == parts.size();
    if (part == "." || part == ".." || (last && keep_last) || exists(exact)) {
      result = exact;
      continue;
    }
    std::optional<std::string> other = names.find(result, part);
    result = join(result, other ? *other : part);
  }
  if (result.empty() && !path.empty() && is_separator(path[0])) result = "/";
  return result;
}

// Outputs being written, where the signal handlers can find them without
// allocating. An output made without a name has nothing to remove; one
// under a temporary name has its path here, set before `temporary` says
// so.
struct OutputSlot {
  volatile sig_atomic_t handle = -1;    // -1: free
  volatile sig_atomic_t temporary = 0;  // `path` may still name the output
  char path[4096] = {};                 // the temporary name
};
// The converter keeps a numbered file and the link file open at once.
OutputSlot output_slots[4];

// The signals whose handlers touch the slots or the gathered console.
void block_handled_signals(sigset_t& before) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, signal_number);
  ::sigprocmask(SIG_BLOCK, &blocked, &before);
}

// Async-signal-safe. The temporary name goes only while it names the
// slot's own file: once renamed to the real name, or never made because
// another process holds that name, it is left alone. So the main code
// needs no blocked signals around a rename or a link.
void remove_temporary_name(OutputSlot& slot) {
  if (slot.handle < 0 || slot.temporary == 0) return;
  struct stat named {};
  struct stat open {};
  if (::lstat(slot.path, &named) == 0 && ::fstat(slot.handle, &open) == 0 && named.st_dev == open.st_dev &&
      named.st_ino == open.st_ino)
    ::unlink(slot.path);
  slot.temporary = 0;
}

void remove_temporary_outputs() {
  for (OutputSlot& slot : output_slots) remove_temporary_name(slot);
}

volatile sig_atomic_t break_echo_handle = -1;
// The platform's gathered console output, for the break handler.
const ConsoleGather* break_gather = nullptr;

// Only async-signal-safe calls from here to on_break's end.
void write_all(int handle, const Byte* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(handle, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
}

void write_gathered(const ConsoleGather::Stream& stream) {
  const std::size_t fill = stream.fill.load();
  if (fill != 0) write_all(stream.handle.load(), stream.bytes.data(), fill);
}

// What was gathered for each handle goes out before the break message, so
// the console shows the same bytes as when every message went out at once.
void on_break(int) {
  remove_temporary_outputs();
  const ConstBytes message = as_bytes("* Break pressed *");
  if (break_gather != nullptr) write_gathered(break_gather->console());
  write_all(STDOUT_FILENO, message.data(), message.size());
  if (break_gather != nullptr) write_gathered(break_gather->error_file());
  const int echo = break_echo_handle;
  if (echo >= 0 && echo != STDOUT_FILENO) write_all(echo, message.data(), message.size());
  ::_exit(6);
}

// Ends the process by the signal itself, from its handler, so that
// whoever started it sees how it ended.
[[noreturn]] void end_by_signal(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
  ::raise(signal_number);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
  ::_exit(128 + signal_number);  // not reached
}

// SIGTERM and SIGHUP: the outputs go, and the process ends by the signal.
void on_end_signal(int signal_number) {
  remove_temporary_outputs();
  end_by_signal(signal_number);
}

std::uint32_t clamp_size(off_t size) {
  if (size < 0) return 0;
  if (static_cast<unsigned long long>(size) > std::numeric_limits<std::uint32_t>::max())
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(size);
}

// Gives an unnamed file a name; 0 or -1 and errno, as linkat. The handle
// itself is linked where the system allows it (Linux from 6.10, or a
// privileged caller), else its path under /proc. The walk through /proc
// costs about 5 us a file more: dbkc's (a) at 1x, timed beside the same
// code writing in place, took 1.10 times as long with it for every file
// and 1.065 times without (30.6 ms against 27.7, 28.1 against 26.4).
// dbkd's library writes its guides from several threads at once.
int link_handle(int fd, const char* path) {
  static std::atomic<bool> handle_links{true};
  if (handle_links.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
    handle_links.store(false, std::memory_order_relaxed);
  }
  const std::string descriptor = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}

class PosixPlatform final : public Platform {
 public:
  std::optional<Handle> create_file(const std::string& name) override {
    // In a directory listed before, the listing tells whether the file is
    // there in some case. Elsewhere a file of exactly this name is emptied
    // with one call, and only a new one needs the directory listed.
    const std::string exact = exact_path(name);
    if (!names_.has_listing_of(directory_part(exact))) {
      const int existing = ::open(exact.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
      if (existing >= 0) return existing;
    }
    const NewFile file = resolve_existing_or_new(name);
    const int fd = ::open(file.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::nullopt;
    if (file.created) names_.add_created(file.directory, file.name);
    return fd;
  }

  // A new name is given to a file made without one, in one step at the
  // commit: until then a failure, a signal, even a kill, leaves nothing.
  // Where a file or a link stands, the output is made under a temporary
  // name and renamed over it, since only a rename replaces in one step.
  std::optional<Handle> create_output(const std::string& name) override {
    OutputSlot* slot = free_slot();
    if (slot == nullptr) return std::nullopt;
    const std::optional<OutputTarget> target = output_target(name);
    if (!target) return std::nullopt;
    Output output{target->path};
    std::optional<Handle> fd;
    if (!target->replaces) fd = create_unnamed(*slot, target->path);
    output.unnamed = fd.has_value();
    if (!fd) fd = create_named(*slot, target->path, target->mode);
    if (!fd) return std::nullopt;
    if (target->keeps_mode && (target->mode & process_umask()) != 0) (void)::fchmod(*fd, target->mode);
    outputs_[*fd] = std::move(output);
    return fd;
  }

  Status commit_output(Handle handle) override {
    OutputSlot* slot = slot_of(handle);
    const auto found = outputs_.find(handle);
    if (slot == nullptr || found == outputs_.end()) return Status::failed;
    Output& output = found->second;
    if (output.committed) return Status::ok;
    if (!(output.unnamed ? link_unnamed(*slot, output.path) : rename_temporary(*slot, output.path)))
      return Status::failed;
    output.committed = true;
    names_.add_created(directory_part(output.path), output.path.substr(name_start(output.path)));
    return Status::ok;
  }

  void discard_outputs() override {
    for (OutputSlot& slot : output_slots)
      if (slot.handle >= 0) close_output(slot);
  }

  void open_standard_streams() override {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
      // The lowest free handle: this very one, as those below are open.
      const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) ::close(opened);
    }
  }

  std::optional<Handle> open_read(const std::string& name) override {
    // The name as given first: a file that is there opens with one call.
    if (const std::optional<Handle> exact = open_for_reading(exact_path(name))) return exact;
    return open_for_reading(resolve_path(names_, name));
  }

  void close_file(Handle handle) override {
    forget_opened(handle);
    if (console_gather_.holds(handle)) flush_gathered();
    if (OutputSlot* slot = slot_of(handle)) {
      close_output(*slot);
      return;
    }
    if (handle > STDERR_FILENO) ::close(handle);
  }

  std::optional<std::size_t> read_file(Handle handle, Bytes place) override {
    forget_opened(handle);
    for (;;) {
      const ssize_t got = ::read(handle, place.data(), place.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return std::nullopt;
    }
  }

  std::optional<std::size_t> write_file(Handle handle, ConstBytes place) override {
    std::size_t done = 0;
    while (done < place.size()) {
      const ssize_t put = ::write(handle, place.data() + done, place.size() - done);
      if (put > 0) {
        done += static_cast<std::size_t>(put);
      } else if (put < 0 && errno == EINTR) {
        continue;
      } else {
        if (done == 0 && put < 0) return std::nullopt;
        break;
      }
    }
    return done;
  }

  std::optional<std::uint32_t> seek_start(Handle handle, std::uint32_t offset) override {
    forget_opened(handle);
    const off_t at = ::lseek(handle, static_cast<off_t>(offset), SEEK_SET);
    if (at < 0) return std::nullopt;
    return clamp_size(at);
  }

  std::optional<std::uint32_t> tell(Handle handle) override {
    const off_t at = ::lseek(handle, 0, SEEK_CUR);
    if (at < 0) return std::nullopt;
    return clamp_size(at);
  }

  std::optional<std::uint8_t> get_attributes(const std::string& name) override {
    struct stat info {};
    if (::stat(exact_path(name).c_str(), &info) != 0 &&
        ::stat(resolve_path(names_, name).c_str(), &info) != 0)
      return std::nullopt;
    if (S_ISDIR(info.st_mode)) return std::uint8_t{0x10};
    return static_cast<std::uint8_t>((info.st_mode & S_IWUSR) ? 0x00 : 0x01);
  }

  Status find_first(const std::string& pattern, FindRecord& record) override {
    record.start_search();
    std::size_t cut = pattern.size();
    while (cut > 0 && !is_separator(pattern[cut - 1])) --cut;
    const std::string name_pattern = pattern.substr(cut);
    std::string directory = pattern.substr(0, cut);
    if (name_pattern.empty()) return Status::failed;
    if (!directory.empty()) {
      const std::string exact = exact_path(directory);
      directory = exists(exact) ? exact : resolve_path(names_, directory);
    }
    if (!find_exact(directory, name_pattern, record)) collect_matches(directory, name_pattern, record);
    return find_next(record);
  }

  Status find_next(FindRecord& record) override {
    return record.take_next_match() ? Status::ok : Status::failed;
  }

  void install_break_handler() override {
    break_gather = &console_gather_;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    // One handler at a time: none runs while another removes the outputs.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal_number);
    action.sa_handler = on_break;
    ::sigaction(SIGINT, &action, nullptr);
    action.sa_handler = on_end_signal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &action, nullptr);
  }

  void set_break_echo(Handle error_handle) override { break_echo_handle = error_handle; }

  bool console_is_utf8_terminal() override {
    if (::isatty(STDOUT_FILENO) == 0) return false;
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* variable : names) {
      const char* value = std::getenv(variable);
      if (value == nullptr || *value == '\0') continue;
      const std::string text = lowered(value);
      return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
    }
    return false;
  }

  // A break during the writes would show their bytes twice: once written,
  // once still counted as gathered. It waits until they are done; with
  // nothing gathered there is nothing to wait for.
  void flush_gathered() override {
    if (console_gather_.console().fill.load() == 0 && console_gather_.error_file().fill.load() == 0) return;
    sigset_t before;
    block_handled_signals(before);
    Platform::flush_gathered();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
  }

 private:
  // Where an output goes: the name it takes when committed (found by the
  // case-blind rule of create_file), whether something stands there that
  // the commit replaces, and the permission bits it is made with.
  struct OutputTarget {
    std::string path;
    bool replaces = false;    // a file or a link stands at the name
    mode_t mode = 0666;       // 0666: as a plain create gives under the umask
    bool keeps_mode = false;  // the bits of the file replaced, whatever the umask
  };

  // An output open for writing, by handle.
  struct Output {
    std::string path;  // the real name
    bool unnamed = false;
    bool committed = false;
  };

  static mode_t process_umask() {
    static const mode_t mask = [] {
      const mode_t current = ::umask(0);
      ::umask(current);
      return current;
    }();
    return mask;
  }

  // What may stand at an output's name: a link, which is replaced and never
  // followed, so that its target is not touched; or an ordinary file that
  // may be written, as opening it for writing would need. A folder, a FIFO,
  // a device or a socket is left as it is.
  static bool replaceable(const std::string& path, const struct stat& info) {
    return S_ISLNK(info.st_mode) || (S_ISREG(info.st_mode) && ::access(path.c_str(), W_OK) == 0);
  }

  std::optional<OutputTarget> output_target(const std::string& name) {
    OutputTarget target;
    target.path = exact_path(name);
    struct stat info {};
    if (::lstat(target.path.c_str(), &info) != 0) {
      const NewFile file = resolve_existing_or_new(name);
      target.path = file.path;
      if (file.created || ::lstat(target.path.c_str(), &info) != 0) return target;
    }
    if (!replaceable(target.path, info)) return std::nullopt;
    target.replaces = true;
    if (S_ISREG(info.st_mode)) {
      target.mode = info.st_mode & 0777;
      target.keeps_mode = true;
    }
    return target;
  }

  static OutputSlot* free_slot() {
    for (OutputSlot& slot : output_slots)
      if (slot.handle < 0) return &slot;
    return nullptr;
  }

  static OutputSlot* slot_of(Handle handle) {
    if (handle < 0) return nullptr;
    for (OutputSlot& slot : output_slots)
      if (slot.handle == handle) return &slot;
    return nullptr;
  }

  // A file without a name in the output's folder; nothing where the system
  // refuses one or could not name it later (no /proc).
  static std::optional<Handle> create_unnamed(OutputSlot& slot, const std::string& path) {
    static const bool can_be_named = ::access("/proc/self/fd", X_OK) == 0;
    if (!can_be_named) return std::nullopt;
    const std::string directory = directory_part(path);
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) return std::nullopt;
    slot.handle = fd;
    return fd;
  }

  // ".name.XXXXXX" beside the name, drawn afresh at each call.
  static std::string temporary_name(const std::string& path) {
    static std::uint64_t state =
        static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t cut = name_start(path);
    std::string name = path.substr(0, cut) + "." + path.substr(cut) + ".";
    for (int i = 0; i < 6; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      name.push_back(letters[(state >> 33) % (sizeof letters - 1)]);
    }
    return name;
  }

  // The slot's temporary name, complete before the handlers may look at it.
  static bool set_temporary_name(OutputSlot& slot, const std::string& temporary) {
    if (temporary.size() >= sizeof slot.path) return false;
    std::copy(temporary.begin(), temporary.end(), slot.path);
    slot.path[temporary.size()] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.temporary = 1;
    return true;
  }

  static constexpr int temporary_name_tries = 100;

  // A new file under a temporary name, made exclusively, so no other file
  // is ever opened under it, and with its final permission bits. The
  // signals wait meanwhile: a handler between the create and the slot's
  // record of the handle would leave the file behind.
  static std::optional<Handle> create_named(OutputSlot& slot, const std::string& path, mode_t mode) {
    for (int tries = 0; tries < temporary_name_tries; ++tries) {
      const std::string temporary = temporary_name(path);
      if (temporary.size() >= sizeof slot.path) return std::nullopt;
      sigset_t before;
      block_handled_signals(before);
      (void)set_temporary_name(slot, temporary);
      const int fd = ::open(slot.path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      const int error = errno;
      if (fd >= 0)
        slot.handle = fd;
      else
        slot.temporary = 0;
      ::sigprocmask(SIG_SETMASK, &before, nullptr);
      if (fd >= 0) return fd;
      if (error != EEXIST) return std::nullopt;
    }
    return std::nullopt;
  }

  // A temporary name replaced by the real one. Should a signal come before
  // the slot knows, the handler finds the temporary name gone.
  static bool rename_temporary(OutputSlot& slot, const std::string& path) {
    if (::rename(slot.path, path.c_str()) != 0) return false;
    slot.temporary = 0;
    return true;
  }

  // The unnamed output takes its name, in one step where none stands. A
  // file or a link that came there since it was made is replaced as one
  // standing from the start would be, through a temporary name and a
  // rename; a folder, a FIFO, a device is left as it is.
  static bool link_unnamed(OutputSlot& slot, const std::string& path) {
    if (link_handle(slot.handle, path.c_str()) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
      if (!replaceable(path, info)) return false;
      if (S_ISREG(info.st_mode)) (void)::fchmod(slot.handle, info.st_mode & 0777);
    }
    for (int tries = 0; tries < temporary_name_tries; ++tries) {
      if (!set_temporary_name(slot, temporary_name(path))) return false;
      if (link_handle(slot.handle, slot.path) == 0) return rename_temporary(slot, path);
      const int error = errno;
      slot.temporary = 0;
      if (error != EEXIST) return false;
    }
    return false;
  }

  // Closes an output; a temporary name not committed is removed, and an
  // unnamed file goes with its last handle.
  void close_output(OutputSlot& slot) {
    const int fd = slot.handle;
    remove_temporary_name(slot);
    slot.handle = -1;
    ::close(fd);
    outputs_.erase(fd);
  }

  std::unordered_map<Handle, Output> outputs_;  // by handle, while open

  // Where create_file writes: an existing file of the name, exactly or
  // else case-blind, or a new one.
  struct NewFile {
    std::string path;
    std::string directory;
    std::string name;      // in the directory
    bool created = false;  // no file of the name was there
  };

  // The directory's listing tells whether the name is there exactly or in
  // another case, so the file itself needs no lookup of its own.
  NewFile resolve_existing_or_new(const std::string& name) {
    NewFile file;
    file.path = resolve_path(names_, name, true);
    file.directory = directory_part(file.path);
    file.name = file.path.substr(name_start(file.path));
    if (auto other = names_.find_for_create(file.directory, file.name)) {
      file.path = join(file.directory, *other);
    } else {
      file.created = true;
    }
    return file;
  }

  // An ordinary file opened for reading; nothing for a name that cannot be
  // opened or is not an ordinary file. The open does not wait: a FIFO would
  // hold it until a writer came. O_NONBLOCK stays, as it changes nothing
  // for an ordinary file. What the check saw is the file's first stamp.
  std::optional<Handle> open_for_reading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      return std::nullopt;
    }
    opened_ = {fd, stamp_of(info)};
    return fd;
  }

  static FileStamp stamp_of(const struct stat& info) {
    FileStamp stamp;
    stamp.size = info.st_size < 0 ? 0 : static_cast<std::uint64_t>(info.st_size);
    stamp.modified_seconds = info.st_mtim.tv_sec;
    stamp.modified_nanoseconds = info.st_mtim.tv_nsec;
    return stamp;
  }

  // The stamp of the file opened last, until its handle is used.
  struct Opened {
    Handle handle = -1;
    FileStamp stamp;
  };
  Opened opened_;
  void forget_opened(Handle handle) {
    if (opened_.handle == handle) opened_.handle = -1;
  }

  // A name without wildcards that exists as given is the one match: the
  // exact name comes first, and the directory need not be listed for it.
  static bool find_exact(const std::string& directory, const std::string& name,
                         FindRecord& record) {
    if (name.find_first_of("*?") != std::string::npos || name[0] == '.') return false;
    struct stat info {};
    if (::stat(join(directory, name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    record.matches.push_back({name, clamp_size(info.st_size)});
    return true;
  }

  DirectoryNames names_;

  static void collect_matches(const std::string& directory, const std::string& name_pattern,
                              FindRecord& record) {
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return;
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.empty() || name[0] == '.') continue;
      if (!wildcard_match(name_pattern, name)) continue;
      // Relative to the open directory: the path is not walked again per file.
      struct stat info {};
      if (::fstatat(::dirfd(dir), name.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
      record.matches.push_back({name, clamp_size(info.st_size)});
    }
    ::closedir(dir);
    std::sort(record.matches.begin(), record.matches.end(),
              [](const FindRecord::Match& a, const FindRecord::Match& b) {
                if (equal_caseblind(a.name, b.name)) return a.name < b.name;
                return name_less_caseblind(a.name, b.name);
              });
  }

 public:
  // --- Which file a name stands for (the error file's checks) ---
  std::optional<NameIdentity> identify_name(const std::string& name) override;

  // ---- Reading what was listed, and knowing that it stayed the same ----
 public:
  std::optional<FileStamp> file_stamp(Handle handle) override {
    if (opened_.handle == handle) {
      opened_.handle = -1;
      return opened_.stamp;
    }
    struct stat info {};
    if (::fstat(handle, &info) != 0) return std::nullopt;
    return stamp_of(info);
  }

  // The directory as find_first found it, the name as the directory holds
  // it: a backslash in a listed name is part of the name, not a separator.
  std::optional<Handle> open_listed(const std::string& directory, const std::string& name) override {
    std::string place;
    if (!directory.empty()) {
      const std::string exact = exact_path(directory);
      place = exists(exact) ? exact : resolve_path(names_, directory);
    }
    return open_for_reading(join(place, name));
  }

  bool regular_file_exists(const std::string& name) override {
    struct stat info {};
    if (::stat(exact_path(name).c_str(), &info) != 0 &&
        ::stat(resolve_path(names_, name).c_str(), &info) != 0)
      return false;
    return S_ISREG(info.st_mode);
  }
};

}  // namespace

Platform& posix_platform() {
  static PosixPlatform platform;
  return platform;
}

// --- Which file a name stands for (the error file's checks) ---

// The file that create_file would open under the name: as given, else found
// case-blind; for one not there yet, the directory it would be made in.
std::optional<NameIdentity> PosixPlatform::identify_name(const std::string& name) {
  NameIdentity identity;
  struct stat info {};
  std::string path = exact_path(name);
  if (::stat(path.c_str(), &info) != 0) {
    path = resolve_existing_or_new(name).path;
    if (::stat(path.c_str(), &info) != 0) {
      const std::string directory = directory_part(path);
      if (::stat(directory.empty() ? "." : directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
      identity.device = static_cast<std::uint64_t>(info.st_dev);
      identity.inode = static_cast<std::uint64_t>(info.st_ino);
      identity.absent_name = lowered(path.substr(name_start(path)));
      return identity;
    }
  }
  identity.kind = S_ISREG(info.st_mode) ? NameIdentity::Kind::regular : NameIdentity::Kind::other;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  return identity;
}

// --- dbkd's files ---

std::optional<ReadFile> open_file_to_read(const std::string& path, std::string& reason) {
  // Looked at before it is opened, so that a FIFO is never waited on.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      reason = "is a directory";
      return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
      reason = "not a regular file";
      return std::nullopt;
    }
  }
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (handle < 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    ::close(handle);
    reason = "cannot tell its size";
    return std::nullopt;
  }
  return ReadFile{handle, static_cast<std::uint64_t>(info.st_size)};
}

std::size_t read_file_at(Handle handle, std::uint64_t offset, Bytes out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::pread(handle, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void close_read_file(Handle handle) { ::close(handle); }

bool path_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool is_folder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool folder_holds_anything(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return true;
  bool holds = false;
  while (const dirent* found = ::readdir(folder)) {
    if (is_dot_or_dot_dot(found->d_name)) continue;
    holds = true;
    break;
  }
  ::closedir(folder);
  return holds;
}

bool create_folders(const std::string& path, std::string& reason) {
  // The standard library's walk down the path, which passes over "." and
  // ".." and tells a part that stands as a file from one that is missing.
  std::error_code status;
  if (std::filesystem::create_directories(path, status)) return true;
  reason = status.message();
  return false;
}

std::optional<std::vector<FolderEntry>> folder_entries(const std::string& folder) {
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return std::nullopt;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::vector<FolderEntry> entries;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = prefix + name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      entries.push_back({name, true});
      continue;
    }
    // A followed link counts as what it leads to; one to a folder or a
    // device is left out like a device.
    if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) continue;
    if (S_ISREG(info.st_mode)) entries.push_back({name, false});
  }
  ::closedir(directory);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& left, const FolderEntry& right) { return left.name < right.name; });
  return entries;
}

bool handle_is_terminal(Handle handle) { return ::isatty(handle) == 1; }

// dbkd's outputs: standard output, the exports and decompile -o.

namespace {

// The stagings being made, where the signal handlers find them without
// allocating. A slot changes only while those signals are blocked.
struct StagingSlot {
  volatile sig_atomic_t kind = 0;  // 0 free, 1 a file, 2 a folder
  volatile sig_atomic_t handle = -1;
  char path[4096] = {};
};
// A site written into its folder holds index.html and one page at once.
StagingSlot staging_slots[4];

constexpr int staging_signals[] = {SIGINT, SIGTERM, SIGHUP};

void block_staging_signals(sigset_t& before) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signal_number : staging_signals) sigaddset(&blocked, signal_number);
  ::sigprocmask(SIG_BLOCK, &blocked, &before);
}

// The signals stay blocked for as long as it lives.
class StagingSignalsBlocked {
 public:
  StagingSignalsBlocked() { block_staging_signals(before_); }
  ~StagingSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  StagingSignalsBlocked(const StagingSignalsBlocked&) = delete;
  StagingSignalsBlocked& operator=(const StagingSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

// A site is flat; an old one swapped out may hold folders of its owner's.
constexpr int deepest_removed = 16;


// Removes everything in the open folder, folders depth first. Only calls
// that a signal handler may make: getdents64, unlinkat, openat, lseek,
// close. Each pass reads the folder again from its start, as removing
// entries while reading may skip some; it ends when a pass removes none.
void empty_folder_at(int folder, int depth) {
  alignas(8) char buffer[4096];
  for (bool removed = true; removed;) {
    removed = false;
    if (::lseek(folder, 0, SEEK_SET) != 0) return;
    for (;;) {
      const ssize_t got = ::getdents64(folder, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (is_dot_or_dot_dot(name)) continue;
        if (::unlinkat(folder, name, 0) == 0) {
          removed = true;
          continue;
        }
        if (errno != EISDIR || depth >= deepest_removed) continue;
        const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) continue;
        empty_folder_at(inner, depth + 1);
        ::close(inner);
        if (::unlinkat(folder, name, AT_REMOVEDIR) == 0) removed = true;
      }
    }
  }
}

// A folder and all it holds; a link at the path is not followed.
void remove_tree(const char* path) {
  const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  empty_folder_at(folder, 0);
  ::close(folder);
  ::rmdir(path);
}

// SIGINT, SIGTERM and SIGHUP: every staging goes, and the process ends by
// the signal itself, so that whoever started it sees how it ended.
void on_staging_signal(int signal_number) {
  for (StagingSlot& slot : staging_slots) {
    if (slot.kind == 1) ::unlink(slot.path);
    if (slot.kind == 2) remove_tree(slot.path);
    slot.kind = 0;
  }
  end_by_signal(signal_number);
}

// Installed with the first staging, so that a subcommand that makes none
// (the viewer above all) keeps the signals as they were. A signal ignored
// when the process began (nohup) stays ignored.
void install_staging_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (const int signal_number : staging_signals) sigaddset(&action.sa_mask, signal_number);
  action.sa_handler = on_staging_signal;
  for (const int signal_number : staging_signals) {
    struct sigaction before {};
    if (::sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
}

StagingSlot* staging_slot_of(Handle handle) {
  for (StagingSlot& slot : staging_slots)
    if (slot.kind != 0 && slot.handle == handle) return &slot;
  return nullptr;
}

bool same_entry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the open entry is the one that stands at the path now.
bool still_at(int handle, const std::string& path) {
  struct stat opened {}, named {};
  return ::fstat(handle, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && same_entry(opened, named);
}

enum class Found : std::uint8_t { absent, removed, kept };

// A staging that a run killed outright left at the path goes: of the kind
// asked for, owned by this user, and locked by no process (one in use is
// locked by its run). The lock is held while it is removed, so that a run
// making it afresh under that name does not take it meanwhile.
Found remove_if_left_behind(const std::string& path, bool as_folder) {
  const int handle =
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (as_folder ? O_DIRECTORY : 0));
  if (handle < 0) return errno == ENOENT ? Found::absent : Found::kept;
  struct stat info {};
  const bool left_behind = ::fstat(handle, &info) == 0 && (as_folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode)) &&
                           info.st_uid == ::geteuid() && ::flock(handle, LOCK_EX | LOCK_NB) == 0 &&
                           still_at(handle, path);
  if (left_behind) {
    if (as_folder) {
      empty_folder_at(handle, 0);
      ::rmdir(path.c_str());
    } else {
      ::unlink(path.c_str());
    }
  }
  ::close(handle);
  return left_behind ? Found::removed : Found::kept;
}

// Makes the staging at the path and locks it; the error number when that
// name cannot be had (EEXIST also when another run took it meanwhile).
int make_staging(const std::string& path, bool as_folder, Handle& handle) {
  if (as_folder) {
    if (::mkdir(path.c_str(), 0777) != 0) return errno;
    // Gone already: a run that found it unlocked removed it.
    handle = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) return EEXIST;
  } else {
    handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0) return errno;
  }
  // A run that found it unlocked before the lock was taken is removing it.
  if (::flock(handle, LOCK_EX | LOCK_NB) != 0 || !still_at(handle, path)) {
    ::close(handle);
    handle = -1;
    return EEXIST;
  }
  return 0;
}

void take_slot(StagingSlot& slot, const Staging& staging) {
  std::copy(staging.path.begin(), staging.path.end(), slot.path);
  slot.path[staging.path.size()] = '\0';
  slot.handle = staging.handle;
  slot.kind = staging.is_folder ? 2 : 1;
}

}  // namespace

void hold_closed_standard_handles() {
  for (int handle = STDIN_FILENO; handle <= STDERR_FILENO; ++handle) {
    if (::fcntl(handle, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free handle: this very one, as those below are open.
    const int opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (opened >= 0 && opened != handle) ::close(opened);
  }
}

bool write_whole(Handle handle, std::string_view bytes, std::string& reason) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(handle, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      reason = put < 0 ? std::strerror(errno) : "nothing was written";
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

bool close_written(Handle handle, std::string& reason) {
  if (::close(handle) == 0 || errno == EINTR) return true;
  reason = std::strerror(errno);
  return false;
}

std::optional<PathEntry> look_at_path(const std::string& path, std::string& reason) {
  PathEntry entry;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return entry;
    reason = std::strerror(errno);
    return std::nullopt;
  }
  if (S_ISLNK(info.st_mode)) {
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      entry.kind = PathEntry::Kind::other;
      return entry;
    }
    entry.kind = PathEntry::Kind::link_to_folder;
  } else if (S_ISDIR(info.st_mode)) {
    entry.kind = PathEntry::Kind::folder;
    struct stat above {};
    entry.mount_point = ::stat((path + "/..").c_str(), &above) != 0 || above.st_dev != info.st_dev ||
                        same_entry(above, info);  // "/" is its own parent
  } else {
    entry.kind = PathEntry::Kind::other;
    return entry;
  }
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  entry.empty = true;
  while (const dirent* found = ::readdir(folder)) {
    if (is_dot_or_dot_dot(found->d_name)) continue;
    entry.empty = false;
    break;
  }
  ::closedir(folder);
  return entry;
}

std::optional<Staging> begin_staging(const std::string& folder, const std::string& name, bool as_folder,
                                     std::string& reason) {
  install_staging_handlers();
  StagingSlot* slot = nullptr;
  for (StagingSlot& free_slot : staging_slots)
    if (free_slot.kind == 0) slot = &free_slot;
  if (slot == nullptr) {
    reason = "too many files at once";
    return std::nullopt;
  }
  // Made and taken into its slot with the signals held, so that no
  // handler runs between the two.
  const StagingSignalsBlocked blocked;
  std::optional<Staging> made;
  // The names are tried in order; after the one made, those that follow
  // are looked at up to the first free one, for stagings left behind.
  constexpr int numbers = 100;
  int tries = 4 * numbers;
  for (int number = 1; number <= numbers && tries-- > 0; ++number) {
    const std::string path = join(folder, "." + name + "-" + std::to_string(number) + ".part");
    if (path.size() >= sizeof slot->path) {
      if (made) break;
      reason = std::strerror(ENAMETOOLONG);
      return std::nullopt;
    }
    if (!made) {
      Handle handle = -1;
      const int error = make_staging(path, as_folder, handle);
      if (error == 0) {
        made = Staging{handle, path, as_folder};
        take_slot(*slot, *made);
        continue;
      }
      if (error != EEXIST) {
        reason = std::strerror(error);
        return std::nullopt;
      }
    }
    const Found found = remove_if_left_behind(path, as_folder);
    if (made && found == Found::absent) break;
    if (!made && found != Found::kept) --number;  // the name is free again
  }
  if (!made) reason = "every staging name is taken";
  return made;
}

bool commit_staging(Staging& staging, const std::string& path, std::string& reason) {
  StagingSlot* slot = staging_slot_of(staging.handle);
  bool renamed = false;
  int error = 0;
  if (staging.is_folder) {
    const StagingSignalsBlocked blocked;
    // A folder made meanwhile under the name is not replaced.
    renamed = ::renameat2(AT_FDCWD, staging.path.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
    if (!renamed && errno == EINVAL) renamed = ::rename(staging.path.c_str(), path.c_str()) == 0;
    error = errno;
    if (renamed && slot != nullptr) slot->kind = 0;
  } else {
    // The lock stays on a second handle until the rename, while the close
    // of the one written through tells of a write that failed.
    const int held = ::dup(staging.handle);
    if (held < 0) {
      reason = std::strerror(errno);
      discard_staging(staging);
      return false;
    }
    const bool closed = close_written(staging.handle, reason);
    staging.handle = held;
    if (slot != nullptr) slot->handle = held;
    if (!closed) {
      discard_staging(staging);
      return false;
    }
    const StagingSignalsBlocked blocked;
    renamed = ::rename(staging.path.c_str(), path.c_str()) == 0;
    error = errno;
    if (renamed && slot != nullptr) slot->kind = 0;
  }
  if (!renamed) {
    reason = std::strerror(error);
    discard_staging(staging);
    return false;
  }
  if (staging.handle >= 0) ::close(staging.handle);
  staging.handle = -1;
  return true;
}

Exchange exchange_staging(Staging& staging, const std::string& path, std::string& reason) {
  // The new folder keeps the old one's group and permissions where it may.
  struct stat old {}, made {};
  if (::stat(path.c_str(), &old) == 0 && ::fstat(staging.handle, &made) == 0) {
    if (made.st_gid != old.st_gid) (void)::fchown(staging.handle, static_cast<uid_t>(-1), old.st_gid);
    (void)::fchmod(staging.handle, old.st_mode & 07777);
  }
  const StagingSignalsBlocked blocked;
  if (::renameat2(AT_FDCWD, staging.path.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0)
    return Exchange::done;
  if (errno == EINVAL || errno == ENOSYS || errno == EXDEV || errno == EBUSY || errno == ENOTSUP)
    return Exchange::unsupported;
  reason = std::strerror(errno);
  return Exchange::failed;
}

void discard_staging(Staging& staging) {
  if (staging.handle < 0) return;
  const StagingSignalsBlocked blocked;
  if (StagingSlot* slot = staging_slot_of(staging.handle)) {
    // After an exchange the staging name holds the old folder, and the
    // handle the new one: the name is what goes.
    if (slot->kind == 1) ::unlink(slot->path);
    if (slot->kind == 2) remove_tree(slot->path);
    slot->kind = 0;
  }
  if (staging.handle >= 0) ::close(staging.handle);
  staging.handle = -1;
}

std::optional<Handle> create_unnamed_file(const std::string& folder) {
  const int handle = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (handle < 0) return std::nullopt;
  return handle;
}

bool name_unnamed_file(Handle handle, const std::string& folder, const std::string& name) {
  const std::string path = join(folder, name);
  // linkat never replaces: a name that stands is left to the caller.
  const bool named = link_handle(handle, path.c_str()) == 0;
  std::string ignored;
  const bool closed = close_written(handle, ignored);
  // The name is new: taking it away again leaves what was there before.
  if (named && !closed) ::unlink(path.c_str());
  return named && closed;
}

std::optional<Handle> create_in_staging(const Staging& staging, const std::string& name, std::string& reason) {
  const int handle =
      ::openat(staging.handle, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (handle < 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  return handle;
}

bool make_folder_in_staging(const Staging& staging, const std::string& name, std::string& reason) {
  if (::mkdirat(staging.handle, name.c_str(), 0777) == 0 || errno == EEXIST) return true;
  reason = std::strerror(errno);
  return false;
}

bool make_plain_folder(const std::string& path, std::string& reason) {
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    reason = "cannot create the folder " + path;
    return false;
  }
  return true;
}

std::vector<std::string> staging_names(const Staging& staging) {
  std::vector<std::string> names;
  const int handle = ::openat(staging.handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return names;
  DIR* folder = ::fdopendir(handle);
  if (folder == nullptr) {
    ::close(handle);
    return names;
  }
  while (const dirent* entry = ::readdir(folder))
    if (!is_dot_or_dot_dot(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

bool move_from_staging(const Staging& staging, const std::string& name, const std::string& path,
                       std::string& reason) {
  if (::renameat(staging.handle, name.c_str(), AT_FDCWD, path.c_str()) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

}  // namespace dbk
