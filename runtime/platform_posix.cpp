// Every operating-system call of the tool set. DOS names are case-blind and
// separate directories with '\'; here each path component is looked up
// case-blind (an exact match first) and both '\' and '/' separate.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "platform.h"
#include "text.h"

namespace dbk {
namespace {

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

std::string lowered(std::string_view name) {
  std::string text(name);
  for (char& c : text) c = to_lower(c);
  return text;
}

// The entries of the directory looked in last, by lowercased name. A run
// that creates hundreds of new files in one directory would otherwise list
// it once for each; it is listed again only when its stamp has changed.
class DirectoryNames {
 public:
  // The entry whose name equals `name` case-blind; of several, the first in
  // byte order.
  std::optional<std::string> find(const std::string& directory, const std::string& name) {
    struct stat now {};
    if (::stat(directory.empty() ? "." : directory.c_str(), &now) != 0) {
      listed_ = false;
      return std::nullopt;
    }
    if (!listed_ || directory_ != directory || !same_stamp(now, stamp_))
      if (!list(directory, now)) return std::nullopt;
    const auto found = names_.find(lowered(name));
    if (found == names_.end()) return std::nullopt;
    return found->second;
  }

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
    auto [place, fresh] = names_.try_emplace(lowered(name), name);
    if (!fresh && name < std::string_view(place->second)) place->second = std::string(name);
  }

  bool listed_ = false;
  std::string directory_;
  struct stat stamp_ {};
  std::unordered_map<std::string, std::string> names_;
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
    if (part == "." || part == ".." || exists(exact) || (last && keep_last)) {
      result = exact;
      continue;
    }
    std::optional<std::string> other = names.find(result, part);
    result = join(result, other ? *other : part);
  }
  if (result.empty() && !path.empty() && is_separator(path[0])) result = "/";
  return result;
}

volatile sig_atomic_t break_echo_handle = -1;

void on_break(int) {
  static const char text[] = "* Break pressed *";
  ssize_t ignored = ::write(STDOUT_FILENO, text, sizeof text - 1);
  const int echo = break_echo_handle;
  if (echo >= 0 && echo != STDOUT_FILENO) ignored = ::write(echo, text, sizeof text - 1);
  (void)ignored;
  ::_exit(6);
}

std::uint32_t clamp_size(off_t size) {
  if (size < 0) return 0;
  if (static_cast<unsigned long long>(size) > std::numeric_limits<std::uint32_t>::max())
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(size);
}

class PosixPlatform final : public Platform {
 public:
  std::optional<Handle> create_file(const std::string& name) override {
    const NewFile file = resolve_existing_or_new(name);
    const int fd = ::open(file.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::nullopt;
    if (file.created) names_.add_created(file.directory, file.name);
    return fd;
  }

  std::optional<Handle> open_read(const std::string& name) override {
    const std::string path = resolve_path(names_, name);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return fd;
  }

  void close_file(Handle handle) override {
    if (handle > STDERR_FILENO) ::close(handle);
  }

  std::optional<std::size_t> read_file(Handle handle, Bytes place) override {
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
    if (::stat(resolve_path(names_, name).c_str(), &info) != 0) return std::nullopt;
    if (S_ISDIR(info.st_mode)) return std::uint8_t{0x10};
    return static_cast<std::uint8_t>((info.st_mode & S_IWUSR) ? 0x00 : 0x01);
  }

  Status find_first(const std::string& pattern, FindRecord& record) override {
    record.pending.clear();
    std::size_t cut = pattern.size();
    while (cut > 0 && !is_separator(pattern[cut - 1])) --cut;
    const std::string name_pattern = pattern.substr(cut);
    std::string directory = pattern.substr(0, cut);
    if (name_pattern.empty()) return Status::failed;
    if (!directory.empty()) directory = resolve_path(names_, directory);
    if (!find_exact(directory, name_pattern, record)) collect_matches(directory, name_pattern, record);
    return find_next(record);
  }

  Status find_next(FindRecord& record) override {
    if (record.pending.empty()) return Status::failed;
    record.file_name = record.pending.front().name;
    record.file_size = record.pending.front().size;
    record.pending.erase(record.pending.begin());
    return Status::ok;
  }

  void install_break_handler() override {
    struct sigaction action {};
    action.sa_handler = on_break;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
  }

  void set_break_echo(Handle error_handle) override { break_echo_handle = error_handle; }

  bool console_is_utf8_terminal() override {
    if (::isatty(STDOUT_FILENO) == 0) return false;
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* variable : names) {
      const char* value = std::getenv(variable);
      if (value == nullptr || *value == '\0') continue;
      std::string text = value;
      std::transform(text.begin(), text.end(), text.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
    }
    return false;
  }

 private:
  // Where create_file writes: an existing file of the name, exactly or
  // else case-blind, or a new one.
  struct NewFile {
    std::string path;
    std::string directory;
    std::string name;      // in the directory
    bool created = false;  // no file of the name was there
  };

  NewFile resolve_existing_or_new(const std::string& name) {
    NewFile file;
    file.path = resolve_path(names_, name, true);
    if (exists(file.path)) return file;
    std::size_t cut = file.path.size();
    while (cut > 0 && file.path[cut - 1] != '/') --cut;
    file.directory = file.path.substr(0, cut == 0 ? 0 : (cut == 1 ? 1 : cut - 1));
    file.name = file.path.substr(cut);
    if (auto other = names_.find(file.directory, file.name)) {
      file.path = join(file.directory, *other);
    } else {
      file.created = true;
    }
    return file;
  }

  // A name without wildcards that exists as given is the one match: the
  // exact name comes first, and the directory need not be listed for it.
  static bool find_exact(const std::string& directory, const std::string& name,
                         FindRecord& record) {
    if (name.find_first_of("*?") != std::string::npos || name[0] == '.') return false;
    struct stat info {};
    if (::stat(join(directory, name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    record.pending.push_back({name, clamp_size(info.st_size)});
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
      struct stat info {};
      if (::stat(join(directory, name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      record.pending.push_back({name, clamp_size(info.st_size)});
    }
    ::closedir(dir);
    std::sort(record.pending.begin(), record.pending.end(),
              [](const FindRecord::Match& a, const FindRecord::Match& b) {
                if (equal_caseblind(a.name, b.name)) return a.name < b.name;
                return name_less_caseblind(a.name, b.name);
              });
  }
};

}  // namespace

Platform& posix_platform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace dbk
