// dbkd's writes under failure and signals, as a user meets them: the real
// binary with standard output closed, on a pipe whose reader is gone, or
// on a full disk (a file size limit, SIGXFSZ ignored); exports ended by a
// signal in their middle; stagings that earlier runs left, and folders
// that are there already. Every file left behind is checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "export_support.h"
#include "file_snapshot.h"

namespace dbk::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Where a run's standard output goes.
enum class Stdout : std::uint8_t { file, closed, broken_pipe };

// Starts dbkd in the directory: standard output as asked (a file, out.txt),
// standard error into err.txt, files limited to `limit` bytes when it is
// not 0. SIGPIPE and SIGXFSZ are ignored, so that a write fails with its
// reason instead of ending the run.
pid_t start_dbkd(const TempDir& dir, const std::vector<std::string>& arguments, Stdout out, rlim_t limit = 0) {
  const std::string program = tool_path("dbkd");
  std::vector<std::string> words = arguments;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string out_path = (dir / "out.txt").string();
  const std::string err_path = (dir / "err.txt").string();
  int pipe_ends[2] = {-1, -1};
  if (out == Stdout::broken_pipe) {
    if (::pipe(pipe_ends) != 0) return -1;
    ::close(pipe_ends[0]);  // the reader is gone before the first write
  }
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    if (out == Stdout::file) ::dup2(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    if (out == Stdout::closed) ::close(STDOUT_FILENO);
    if (out == Stdout::broken_pipe) ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    if (limit != 0) {
      const rlimit size{limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &size);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
  return child;
}

// The exit code, or 128 + the signal that ended the run.
int wait_for(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The files a run may leave: all but its standard output and error.
Files outputs_in(const TempDir& dir) {
  Files files = snapshot(dir);
  files.erase("out.txt");
  files.erase("err.txt");
  return files;
}

// The names of the files that one of the two has and the other has not,
// or has with other bytes.
std::vector<std::string> differing(const Files& before, const Files& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : before)
    if (!after.contains(name) || after.at(name) != bytes) names.push_back(name);
  for (const auto& [name, bytes] : after)
    if (!before.contains(name)) names.push_back(name);
  return names;
}

// Every staging (".NAME-N.part", and the ".NAME.part" of earlier
// versions) anywhere under the directory.
std::vector<std::string> stagings_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".") && name.ends_with(".part")) names.push_back(fs::relative(entry.path(), dir.path()));
  }
  return names;
}

// The example guide, built once for every test here: its database and
// one of its object files.
const TempDir& example_guide() {
  static const TempDir dir;
  static const bool built = !build_example_guide(dir).empty();
  EXPECT_TRUE(built);
  return dir;
}

// A database large enough that an export takes a while: 72 sources of
// 100 short entries, about 7,300 pages.
const TempDir& large_guide() {
  static const TempDir dir;
  static const bool built = [] {
    std::vector<NamedText> sources;
    std::string link = "!name: Large\r\n";
    for (int source = 0; source < 72; ++source) {
      std::string text;
      for (int entry = 0; entry < 100; ++entry)
        text += "!short: Topic " + std::to_string(source) + "-" + std::to_string(entry) +
                "\r\nSome text of the entry, with words to search.\r\nAnother line.\r\n";
      const std::string name = "s" + std::to_string(source);
      sources.emplace_back(name + ".txt", text);
      if (source % 8 == 0) link += "!menu: Part " + std::to_string(source / 8) + "\r\n";
      link += "  Item " + std::to_string(source) + "  " + name + ".ngo\r\n";
    }
    return !build_database(dir, sources, link).empty();
  }();
  EXPECT_TRUE(built);
  return dir;
}

void copy_in(const TempDir& from, const std::string& name, const TempDir& to, const std::string& as) {
  fs::copy_file(from / name, to / as);
}

TEST(DbkdWrites, EveryFailedWriteIsSaidWithItsReasonAndLeavesNothingCut) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    Stdout out;
    rlim_t limit;     // bytes a file may hold, 0 for no limit
    std::string err;  // all of standard error
  } rows[] = {
      {"info, standard output closed", {"info", "guide.ng"}, Stdout::closed, 0,
       "standard output: error: cannot write: Bad file descriptor\n"},
      {"check, standard output closed", {"check", "guide.ng"}, Stdout::closed, 0,
       "standard output: error: cannot write: Bad file descriptor\n"},
      {"dump, a full disk", {"dump", "guide.ng"}, Stdout::file, 100,
       "standard output: error: cannot write: File too large\n"},
      {"dump --json, a pipe whose reader is gone", {"dump", "--json", "guide.ng"}, Stdout::broken_pipe, 0,
       "standard output: error: cannot write: Broken pipe\n"},
      {"text, a full disk", {"text", "guide.ng"}, Stdout::file, 100,
       "standard output: error: cannot write: File too large\n"},
      {"markdown, a pipe whose reader is gone", {"markdown", "guide.ng"}, Stdout::broken_pipe, 0,
       "standard output: error: cannot write: Broken pipe\n"},
      {"decompile of an object file, a full disk", {"decompile", "about.ngo"}, Stdout::file, 100,
       "standard output: error: cannot write: File too large\n"},
      // The first two sources fit; the third does not, and no part of it
      // is left.
      {"decompile -o, a full disk", {"decompile", "guide.ng", "-o", "sources"}, Stdout::file, 1000,
       "sources/lines-kinds-and-tabs.txt: error: cannot write: File too large\n"},
      {"markdown -o over an older file, a full disk", {"markdown", "guide.ng", "-o", "guide.md"}, Stdout::file, 100,
       "guide.md: error: cannot write: File too large\n"},
      {"html -o, a full disk", {"html", "guide.ng", "-o", "site"}, Stdout::file, 1000,
       "site/style.css: error: cannot write: File too large\n"},
      {"html -o into an empty folder, a full disk", {"html", "guide.ng", "-o", "empty"}, Stdout::file, 1000,
       "empty/style.css: error: cannot write: File too large\n"},
  };
  const auto setup = [](const TempDir& dir) {
    copy_in(example_guide(), "guide.ng", dir, "guide.ng");
    copy_in(example_guide(), "about.ngo", dir, "about.ngo");
    dir.write("guide.md", "an older document\n");
    fs::create_directory(dir / "empty");
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // What a run without the failure writes, complete.
    TempDir clean;
    setup(clean);
    ASSERT_EQ(0, wait_for(start_dbkd(clean, row.arguments, Stdout::file)));
    const Files complete = outputs_in(clean);

    TempDir dir;
    setup(dir);
    const Files before = outputs_in(dir);
    EXPECT_EQ(2, wait_for(start_dbkd(dir, row.arguments, row.out, row.limit)));
    EXPECT_EQ(row.err, dir.read("err.txt"));
    EXPECT_EQ(std::vector<std::string>{}, stagings_in(dir));
    // Each file is as it was or as a complete run makes it.
    for (const auto& [name, bytes] : outputs_in(dir)) {
      SCOPED_TRACE(name);
      const bool kept = before.contains(name) && before.at(name) == bytes;
      const bool whole = complete.contains(name) && complete.at(name) == bytes;
      EXPECT_TRUE(kept || whole);
    }
  }
}

// The run is stopped once `ready` says it is in the middle of its work,
// given the signal and let go, so that the signal comes in the middle
// every time.
int signal_in_the_middle(const TempDir& dir, const std::vector<std::string>& arguments,
                         const std::function<bool()>& ready, int signal_number) {
  const pid_t child = start_dbkd(dir, arguments, Stdout::file);
  const auto running = [&] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool found = false;
  while (!(found = ready()) && running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  EXPECT_TRUE(found) << "the run was not seen in its middle";
  ::kill(child, SIGSTOP);
  ::kill(child, signal_number);
  ::kill(child, SIGCONT);
  return wait_for(child);
}

// Whether the staging of `name` is there.
std::function<bool()> staging_of(const TempDir& dir, const std::string& name) {
  return [&dir, name] {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string found = entry.path().filename().string();
      if (found.starts_with("." + name) && found.ends_with(".part")) return true;
    }
    return false;
  };
}

TEST(DbkdSignals, AnExportEndedByASignalLeavesNoStagingAndTheOldOutputWhole) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string output;  // the name the export makes
    int signal_number;
    std::function<void(const TempDir&)> before;  // an older output, or nothing
  } rows[] = {
      {"html into a new folder, SIGTERM", {"html", "large.ng", "-o", "site"}, "site", SIGTERM, [](const TempDir&) {}},
      {"html into a new folder, SIGHUP", {"html", "large.ng", "-o", "site"}, "site", SIGHUP, [](const TempDir&) {}},
      {"html --force over an old site, SIGINT", {"html", "large.ng", "-o", "site", "--force"}, "site", SIGINT,
       [](const TempDir& dir) {
         copy_in(example_guide(), "guide.ng", dir, "guide.ng");
         EXPECT_EQ(0, run_dbkd(dir, {"html", "guide.ng", "-o", "site"}).exit_code);
         dir.write("site/keep.txt", "mine");
       }},
      {"markdown -o over an older file, SIGTERM", {"markdown", "large.ng", "-o", "z.md"}, "z.md", SIGTERM,
       [](const TempDir& dir) { dir.write("z.md", "an older document\n"); }},
      {"markdown -o into a new file, SIGINT", {"markdown", "large.ng", "-o", "z.md"}, "z.md", SIGINT,
       [](const TempDir&) {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    copy_in(large_guide(), "fixture.ng", dir, "large.ng");
    row.before(dir);
    const Files before = outputs_in(dir);
    const bool output_was_there = fs::exists(dir / row.output);
    EXPECT_EQ(128 + row.signal_number,
              signal_in_the_middle(dir, row.arguments, staging_of(dir, row.output), row.signal_number));
    EXPECT_EQ(std::vector<std::string>{}, stagings_in(dir));
    EXPECT_EQ(std::vector<std::string>{}, differing(before, outputs_in(dir)));
    EXPECT_EQ(output_was_there, fs::exists(dir / row.output));
  }
}

// An empty folder stays and is written into: a signal leaves the pages
// written whole, none cut, and no index.html, which comes last.
TEST(DbkdSignals, AnEmptyFolderEndedByASignalHoldsWholePagesAndNoIndex) {
  TempDir clean;
  copy_in(large_guide(), "fixture.ng", clean, "large.ng");
  ASSERT_EQ(0, run_dbkd(clean, {"html", "large.ng", "-o", "site"}).exit_code);
  const Files complete = snapshot(clean);

  TempDir dir;
  copy_in(large_guide(), "fixture.ng", dir, "large.ng");
  fs::create_directory(dir / "site");
  ::chmod((dir / "site").c_str(), 02750);
  const auto pages_written = [&] {
    std::error_code ignored;
    return std::distance(fs::directory_iterator(dir / "site", ignored), fs::directory_iterator()) > 100;
  };
  EXPECT_EQ(128 + SIGTERM, signal_in_the_middle(dir, {"html", "large.ng", "-o", "site"}, pages_written, SIGTERM));
  EXPECT_EQ(std::vector<std::string>{}, stagings_in(dir));
  EXPECT_FALSE(fs::exists(dir / "site" / "index.html"));
  EXPECT_EQ(fs::perms(02750), fs::status(dir / "site").permissions());
  std::vector<std::string> cut;
  for (const auto& [name, bytes] : outputs_in(dir))
    if (!complete.contains(name) || complete.at(name) != bytes) cut.push_back(name);
  EXPECT_EQ(std::vector<std::string>{}, cut);
}

// A folder locked as a running dbkd locks its staging, for as long as it lives.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& path) : handle_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_EQ(0, ::flock(handle_, LOCK_EX));
  }
  ~HeldLock() { ::close(handle_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int handle_;
};

TEST(DbkdStaging, ARunRemovesTheStagingsLeftBehindForItsNameAndNothingElse) {
  TempDir dir;
  copy_in(large_guide(), "fixture.ng", dir, "large.ng");
  // A run killed outright leaves its staging.
  {
    const pid_t child = start_dbkd(dir, {"html", "large.ng", "-o", "site"}, Stdout::file);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(dir / ".site-1.part") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(child, SIGKILL);
    ASSERT_EQ(128 + SIGKILL, wait_for(child));
    ASSERT_TRUE(fs::is_directory(dir / ".site-1.part"));
  }
  // One left by an earlier killed run, further on.
  dir.write(".site-5.part/e0000000.html", "cut");
  // What is not a staging left behind for "site": one in use by a running
  // dbkd (locked), a file or a link where a folder would be, other names.
  dir.write(".site-2.part/index.html", "in use");
  const HeldLock in_use(dir / ".site-2.part");
  dir.write(".site-3.part", "a file");
  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / ".site-4.part");
  for (const char* name : {".site.part", ".site-01.part", ".sites-1.part", ".other-1.part", ".site-1.part.old"})
    dir.write(std::string(name) + "/index.html", "not a staging of site");
  const std::set<std::string> kept = {".site-2.part", ".site-3.part", ".site-4.part", ".site.part", ".site-01.part",
                                      ".sites-1.part", ".other-1.part", ".site-1.part.old"};

  const DbkdRun run = run_dbkd(dir, {"html", "large.ng", "-o", "site"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  std::set<std::string> stagings;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path().filename().string().starts_with(".")) stagings.insert(entry.path().filename().string());
  EXPECT_EQ(kept, stagings);
  EXPECT_EQ("in use", dir.read(".site-2.part/index.html"));
  EXPECT_TRUE(fs::is_regular_file(dir / "site" / "index.html"));

  // decompile -o the same way, for a name it replaces.
  TempDir sources;
  copy_in(example_guide(), "guide.ng", sources, "guide.ng");
  sources.write("out/keywords.txt", "older");
  sources.write("out/.keywords.txt-1.part", "cut");
  sources.write("out/.keywords.txt-2.part", "in use");
  const HeldLock file_in_use(sources / "out/.keywords.txt-2.part");
  sources.write("out/.keywords.txt.part", "not a staging");
  EXPECT_EQ(0, run_dbkd(sources, {"decompile", "guide.ng", "-o", "out", "--force"}).exit_code);
  EXPECT_FALSE(fs::exists(sources / "out/.keywords.txt-1.part"));
  EXPECT_EQ("in use", sources.read("out/.keywords.txt-2.part"));
  EXPECT_EQ("not a staging", sources.read("out/.keywords.txt.part"));
}

TEST(DbkdStaging, AFolderThereIsKeptOrReplacedWhole) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> before;
    std::vector<std::string> arguments;
    bool same_folder;  // the folder itself stays, with its mode and owner
  } rows[] = {
      // Written into, each file complete under its name.
      {"an empty folder, set-group-ID and closed to others", [](const TempDir& dir) {
         fs::create_directory(dir / "site");
         ::chmod((dir / "site").c_str(), 02750);
       },
       {"html", "guide.ng", "-o", "site"}, true},
      // Built beside it and put in its place at once: the old site, its
      // stale page and what else it held go.
      {"an old site, --force", [](const TempDir& dir) {
         EXPECT_EQ(0, run_dbkd(dir, {"html", "guide.ng", "-o", "site"}).exit_code);
         dir.write("site/keep.txt", "mine");
         dir.write("site/e9999999.html", "a page of an older database");
         dir.write("site/index.html", "old");
         ::chmod((dir / "site").c_str(), 0750);
       },
       {"html", "guide.ng", "-o", "site", "--force"}, false},
  };
  TempDir clean;
  copy_in(example_guide(), "guide.ng", clean, "guide.ng");
  ASSERT_EQ(0, run_dbkd(clean, {"html", "guide.ng", "-o", "site"}).exit_code);
  Files site;
  for (const auto& [name, bytes] : snapshot(clean))
    if (name.starts_with("site/")) site[name] = bytes;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    copy_in(example_guide(), "guide.ng", dir, "guide.ng");
    row.before(dir);
    struct stat was {};
    ASSERT_EQ(0, ::stat((dir / "site").c_str(), &was));
    const DbkdRun run = run_dbkd(dir, row.arguments);
    EXPECT_EQ(0, run.exit_code) << run.err;
    struct stat now {};
    ASSERT_EQ(0, ::stat((dir / "site").c_str(), &now));
    EXPECT_EQ(was.st_mode, now.st_mode);
    EXPECT_EQ(row.same_folder, was.st_ino == now.st_ino);
    Files written;
    for (const auto& [name, bytes] : snapshot(dir))
      if (name.starts_with("site/")) written[name] = bytes;
    EXPECT_EQ(std::vector<std::string>{}, differing(site, written));
    EXPECT_EQ(std::vector<std::string>{}, stagings_in(dir));
  }
}

}  // namespace
}  // namespace dbk::testing
