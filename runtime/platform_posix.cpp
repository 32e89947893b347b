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

#include "platform.h"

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

// The entry of a directory whose name equals `name` case-blind, if any.
std::optional<std::string> find_caseblind(const std::string& directory, const std::string& name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view candidate = entry->d_name;
    // Several names that differ only in case: take the first in byte order.
    if (equal_caseblind(candidate, name) && (!found || candidate < std::string_view(*found)))
      found = std::string(candidate);
  }
  ::closedir(dir);
  return found;
}

// Resolves each component case-blind; a component that matches nothing is
// kept as given. With `keep_last`, the last component is left alone.
std::string resolve_path(const std::string& path, bool keep_last = false) {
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
    std::optional<std::string> other = find_caseblind(result, part);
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
    const std::string path = resolve_existing_or_new(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::nullopt;
    return fd;
  }

  std::optional<Handle> open_read(const std::string& name) override {
    const std::string path = resolve_path(name);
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
    if (::stat(resolve_path(name).c_str(), &info) != 0) return std::nullopt;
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
    if (!directory.empty()) directory = resolve_path(directory);
    collect_matches(directory, name_pattern, record);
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
  static std::string resolve_existing_or_new(const std::string& name) {
    std::string path = resolve_path(name, true);
    if (exists(path)) return path;
    std::size_t cut = path.size();
    while (cut > 0 && path[cut - 1] != '/') --cut;
    const std::string directory = path.substr(0, cut == 0 ? 0 : (cut == 1 ? 1 : cut - 1));
    if (auto other = find_caseblind(directory, path.substr(cut))) return join(directory, *other);
    return path;
  }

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
