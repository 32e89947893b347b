// dbkd view in a real terminal, the means of its tests: a tmux server of
// its own running the real program, the guides the cases open, and the
// comparison of the pane with the expected screens kept in
// tests/examiner/screens/. Each wait ends when the pane shows what it
// expects or a time-out passes; a screen that differs is also written
// under the build folder (screens-seen/) to look at.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dbkd_runner.h"

namespace dbk::testing {

std::string tmux_path();
std::string read_file(const std::filesystem::path& path);
// A capture without the blank rows below the last line that shows
// anything, each row ending in a line end.
std::string without_blank_tail(const std::string& capture);
// The escape bytes of an attribute capture written as \e, so that the
// expected files are text.
std::string visible_escapes(const std::string& capture);
std::string shell_quoted(const std::string& text);

// One tmux server with one window running dbkd view in `dir`.
class TmuxSession {
 public:
  TmuxSession(const TempDir& dir, std::size_t columns, std::size_t rows, const std::vector<std::string>& arguments,
              bool no_color)
      : dir_(dir) {
    static std::atomic<int> sessions{0};
    socket_ = "dbkd-view-" + std::to_string(::getpid()) + "-" + std::to_string(sessions++);
    std::string command = no_color ? "env NO_COLOR=1" : "env -u NO_COLOR";
    command += " TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8";
    command += " " + shell_quoted(tool_path("dbkd")) + " view";
    for (const std::string& argument : arguments) command += " " + shell_quoted(argument);
    command += " 2>view.err; echo $? >view.rc";
    started_ = tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columns), "-y",
                     std::to_string(rows), "-s", "view", "/bin/sh -c " + shell_quoted(command)})
                   .exit_code == 0;
  }
  ~TmuxSession() { (void)tmux({"kill-server"}); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }

  RunResult tmux(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-u", "-L", socket_});
    return run_tool(tmux_path(), arguments, dir_.path());
  }
  void keys(const std::vector<std::string>& names) const {
    std::vector<std::string> arguments = {"send-keys", "-t", "view"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    (void)tmux(arguments);
  }
  void type(const std::string& text) const { (void)tmux({"send-keys", "-t", "view", "-l", text}); }
  // Bytes as the terminal would send them, in hex.
  void send_bytes(const std::vector<std::string>& hex) const {
    std::vector<std::string> arguments = {"send-keys", "-t", "view", "-H"};
    arguments.insert(arguments.end(), hex.begin(), hex.end());
    (void)tmux(arguments);
  }
  std::string capture(bool attributes) const {
    std::vector<std::string> arguments = {"capture-pane", "-p", "-t", "view"};
    if (attributes) arguments.push_back("-e");
    const std::string text = without_blank_tail(tmux(arguments).output);
    return attributes ? visible_escapes(text) : text;
  }
  std::string pane_title() const { return tmux({"display-message", "-p", "-t", "view", "#{pane_title}"}).output; }
  // Polls the pane until it shows `expected` or the time is up; what it
  // showed last.
  std::string wait_for(const std::string& expected, bool attributes) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(sanitized_build ? 20 : 10);
    std::string seen = capture(attributes);
    while (seen != expected && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      seen = capture(attributes);
    }
    return seen;
  }
  // Waits until the program has drawn its first screen, whose last row is
  // the status line: keys sent before it takes the terminal may be lost.
  bool wait_until_drawn(std::size_t rows) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(sanitized_build ? 20 : 10);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string seen = capture(false);
      if (static_cast<std::size_t>(std::count(seen.begin(), seen.end(), '\n')) >= rows) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The screen once it has stayed the same for a while.
  std::string settled(bool attributes) const {
    std::string seen = capture(attributes);
    for (int round = 0; round < 50; ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const std::string again = capture(attributes);
      if (again == seen) break;
      seen = again;
    }
    return seen;
  }
  // Waits for the program to end; its exit code, -1 when it did not.
  int wait_for_exit() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!dir_.exists("view.rc") || dir_.read("view.rc").empty()) {
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return std::atoi(dir_.read("view.rc").c_str());
  }

 private:
  const TempDir& dir_;
  std::string socket_;
  bool started_ = false;
};

// Whether the pane comes to show the kept screen `name`; a failure where
// it does not. A screen not kept yet fails too but lets the case go on
// (true), so that one run shows every new screen of it.
bool shows_screen(const TmuxSession& session, const std::string& name, bool attributes);

std::set<std::string> file_names(const TempDir& dir);

// The example guide, built as the README builds it, as guide.ng.
void build_example_guide(const TempDir& dir, const std::string& into = ".");
// Three guides in shelf/, two of them not named .ng, beside files that
// are not databases and must stay off the shelf.
void build_shelf(const TempDir& dir);
// The same three guides in a tree of folders, given as "library/".
void build_nested_shelf(const TempDir& dir);
// The small database cut inside its last entry.
void build_damaged(const TempDir& dir);
// A guide whose entry text holds ESC, CSI, BEL and an OSC.
void build_hostile(const TempDir& dir);
void example(const TempDir& dir);
// The example interrupt list, converted with its links on, as zovo.ng.
void example_list(const TempDir& dir);

}  // namespace dbk::testing
