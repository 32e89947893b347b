// Outputs are replaced only when complete, and the standard streams and
// signals cannot spoil them: the real programs on real files, each row a
// run whose exit code, output and every file after it are checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tool_runner.h"

namespace dbk::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // path in the directory -> bytes

// Every file under the directory, temporary ones included.
Files files_in(const TempDir& dir) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), dir.path()).string();
    files[name] = dir.read(name);
  }
  return files;
}

// A temporary output is a dot file; none may outlive a run.
std::vector<std::string> temporary_files(const Files& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files)
    if (fs::path(name).filename().string().starts_with(".")) names.push_back(name);
  return names;
}

RunResult run_in(const TempDir& dir, const std::string& tool, std::vector<std::string> arguments) {
  return run_tool(tool_path(tool), arguments, dir.path());
}

// A shell line, with "$T" for the directory of the built tools.
RunResult run_shell(const TempDir& dir, const std::string& line) {
  return run_tool("/bin/sh", {"-c", "T=\"$DBK_TOOL_DIR\"; " + line}, dir.path());
}

std::string repeat_names(const std::string& prefix, int count) {
  std::string names;
  for (int i = 0; i < count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", i);
    names += " " + prefix + number;
  }
  return names;
}

// The small guide: two sources, a link file naming both.
void write_small_guide(const TempDir& dir) {
  dir.write("a.txt", "!short: Alpha\r\nThe first.\r\n!seealso: beta\r\n!short: Beta\r\nThe second.\r\n");
  dir.write("b.txt", "!short: One\r\nA line.\r\n");
  dir.write("guide.lnk", "!name: Small\r\n!menu: Items\r\n  A a.ngo\r\n  B b.ngo\r\n");
}

// A source whose pass 3 says far more than a pipe holds: 3,600 internal
// see-also names that are not there, one warning each, while its object
// file is still open.
const std::string loud_source = [] {
  std::string source;
  for (int k = 0; k < 3; ++k)
    source += "!short: e" + std::to_string(k) + "\r\ntext\r\n!seealso:" + repeat_names("q", 1200) + "\r\n";
  return source;
}();

// A guide whose link says as much in its pass 3, with the database open:
// two objects of 900 see-also names into a file that is not linked.
void write_loud_guide(const TempDir& dir) {
  const std::string source = "!short: e\r\ntext\r\n!seealso:" + repeat_names("b.ngo:q", 900) + "\r\n";
  std::string menu = "!menu: M\r\n";
  for (const char* name : {"a", "c"}) {
    dir.write(std::string(name) + ".txt", source);
    menu += "  " + std::string(name) + " " + name + ".ngo\r\n";
  }
  dir.write("guide.lnk", menu);
}

// The converter's inputs: an interrupt file, a side list, and a side list
// that is not there. A run writes rb001.asc, rb000.asc, rb002.asc, then
// zovo.lcf.
void write_converter_inputs(const TempDir& dir, bool with_missing) {
  dir.write("ilcv.ini", std::string("if=a.lst\r\ndf=b.lst\r\n") + (with_missing ? "df=none.lst\r\n" : ""));
  dir.write("a.lst", "--------!---TITLE----------------------------\r\nsome text\r\n");
  dir.write("b.lst", "plain\r\n");
}

// What a clean run makes of the same inputs, for comparing bytes.
std::string clean_output(const std::function<void(const TempDir&)>& setup,
                         const std::vector<std::pair<std::string, std::vector<std::string>>>& runs,
                         const std::string& output) {
  TempDir clean;
  setup(clean);
  for (const auto& [tool, arguments] : runs) (void)run_in(clean, tool, arguments);
  return clean.read(output);
}

const std::string older = "an older file, kept\r\n";

struct SafeOutputRow {
  const char* what;
  std::function<void(const TempDir&)> setup;  // inputs and older outputs
  std::string command;                        // a shell line
  int exit_code;
  std::string output_holds;  // a text standard output must hold ("" for none)
  Files changed;             // files the run changes or adds; every other stays
};

void check_row(const SafeOutputRow& row) {
  SCOPED_TRACE(row.what);
  TempDir dir;
  row.setup(dir);
  Files expected = files_in(dir);
  const RunResult result = run_shell(dir, row.command);
  EXPECT_EQ(row.exit_code, result.exit_code) << result.output;
  if (!row.output_holds.empty()) {
    EXPECT_NE(std::string::npos, result.output.find(row.output_holds)) << result.output;
  }
  for (const auto& [name, bytes] : row.changed) expected[name] = bytes;
  const Files after = files_in(dir);
  EXPECT_EQ(std::vector<std::string>{}, temporary_files(after));
  ASSERT_EQ(expected.size(), after.size());
  for (const auto& [name, bytes] : expected) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(after.contains(name));
    EXPECT_EQ(hex_dump(bytes), hex_dump(after.at(name)));
  }
}

TEST(SafeOutputs, AFailedOrCutRunLeavesTheFileFromBefore) {
  const auto small_guide_objects = [](const TempDir& dir) {
    write_small_guide(dir);
    (void)run_in(dir, "dbkc", {"a.txt", "b.txt"});
  };
  const std::string small_database = clean_output(small_guide_objects, {{"dbkl", {"guide.lnk"}}}, "guide.ng");
  const std::string loud_database = clean_output(
      [](const TempDir& dir) {
        write_loud_guide(dir);
        (void)run_in(dir, "dbkc", {"*.txt"});
      },
      {{"dbkl", {"guide.lnk"}}}, "guide.ng");
  const std::string a_object = clean_output(write_small_guide, {{"dbkc", {"a.txt"}}}, "a.ngo");
  ASSERT_EQ('N', small_database[0]);
  ASSERT_EQ('N', loud_database[0]);
  ASSERT_EQ(0x1A, static_cast<unsigned char>(a_object[2]));  // the complete marker, scrambled

  // The converter's inputs and older outputs.
  const auto converter_inputs = [](const TempDir& dir, bool with_missing) {
    write_converter_inputs(dir, with_missing);
    for (const char* name : {"rb000.asc", "rb001.asc", "rb002.asc", "rb003.asc", "zovo.lcf"}) dir.write(name, older);
  };
  Files converted;
  {
    TempDir clean;
    converter_inputs(clean, false);
    ASSERT_EQ(0, run_in(clean, "ilcv", {}).exit_code);
    converted = files_in(clean);
  }

  const SafeOutputRow rows[] = {
      // SIGPIPE no longer ends the link: the database is made whole and
      // the exit code is that of the work (2: its see-also warnings).
      {"dbkl guide.lnk | head -c1",
       [&](const TempDir& dir) {
         write_loud_guide(dir);
         (void)run_in(dir, "dbkc", {"*.txt"});
         dir.write("guide.ng", loud_database);
       },
       "{ \"$T/dbkl\" guide.lnk; echo $? >rc; } | head -c1", 0, "\r", {{"guide.ng", loud_database}, {"rc", "2\n"}}},
      {"a missing !file: object",
       [](const TempDir& dir) {
         write_small_guide(dir);
         dir.write("b.txt", "!short: One\r\n!file: gone.ngo\r\n");
         (void)run_in(dir, "dbkc", {"a.txt", "b.txt"});
         dir.write("guide.ng", older);
       },
       "exec \"$T/dbkl\" guide.lnk", 3, "File not found: gone.ngo\r\n", {}},
      {"a link that fails with no database before",
       [](const TempDir& dir) {
         write_small_guide(dir);
         (void)run_in(dir, "dbkc", {"a.txt"});
       },
       "exec \"$T/dbkl\" guide.lnk", 3, "File not found: \r\nb.ngo\r\n", {}},
      {"a link that succeeds replaces the database", small_guide_objects, "exec \"$T/dbkl\" guide.lnk", 0, "  Linked:  .ngo:     2",
       {{"guide.ng", small_database}}},
      // A source that fails in pass 2, after its object file was begun.
      {"a failed dbkc source",
       [](const TempDir& dir) {
         dir.write("a.txt", std::string(16974, 'e') + "\r\n");
         dir.write("a.ngo", older);
       },
       "exec \"$T/dbkc\" a.txt", 3, "Error: There is an entry longer than the 17,000 bytes limit.", {}},
      {"a failed dbkc source, then a good one",
       [](const TempDir& dir) {
         write_small_guide(dir);
         dir.write("b.txt", std::string(16974, 'e') + "\r\n");
         dir.write("a.ngo", older);
         dir.write("b.ngo", older);
       },
       "exec \"$T/dbkc\" b.txt a.txt", 3, "  Compiling a.txt", {{"a.ngo", a_object}}},
      // A name that stands in another case is the one replaced.
      {"dbkc replaces A.NGO for a.txt",
       [](const TempDir& dir) {
         write_small_guide(dir);
         dir.write("A.NGO", older);
       },
       "exec \"$T/dbkc\" a.txt", 0, "  Compiling a.txt", {{"A.NGO", a_object}}},
      // The converter: what was completed before the failure stays, the
      // rest are the older files.
      {"ilcv stops at a missing side list",
       [&](const TempDir& dir) { converter_inputs(dir, true); }, "exec \"$T/ilcv\"", 3,
       "Cannot open file: \r\nnone.lst\r\n",
       {{"rb000.asc", converted["rb000.asc"]},
        {"rb001.asc", converted["rb001.asc"]},
        {"rb002.asc", converted["rb002.asc"]}}},
      {"ilcv completes",
       [&](const TempDir& dir) { converter_inputs(dir, false); }, "exec \"$T/ilcv\"", 0, "  Ok.",
       {{"rb000.asc", converted["rb000.asc"]},
        {"rb001.asc", converted["rb001.asc"]},
        {"rb002.asc", converted["rb002.asc"]},
        {"zovo.lcf", converted["zovo.lcf"]}}},
  };
  ASSERT_NE(older, converted["rb002.asc"]);
  ASSERT_EQ(older, converted["rb003.asc"]);
  for (const SafeOutputRow& row : rows) check_row(row);
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// A replaced file keeps its permission bits, whatever the umask; a new one
// gets those of a plain create under the umask, and so does the file that
// takes the place of a link at the name.
TEST(SafeOutputs, PermissionsAndLinksOfTheFileReplaced) {
  TempDir dir;
  write_small_guide(dir);
  dir.write("a.ngo", older);
  ASSERT_EQ(0, ::chmod((dir / "a.ngo").c_str(), 0640));
  fs::create_directory(dir / "real");
  dir.write("real/b.ngo", older);
  fs::create_symlink("real/b.ngo", dir / "b.ngo");
  const RunResult result = run_shell(dir, "umask 027 && \"$T/dbkc\" a.txt b.txt && umask 077 && "
                                          "cp b.txt c.txt && exec \"$T/dbkc\" c.txt a.txt");
  ASSERT_EQ(0, result.exit_code) << result.output;
  EXPECT_EQ(0640u, mode_of(dir / "a.ngo"));
  EXPECT_NE(older, dir.read("a.ngo"));
  EXPECT_FALSE(fs::is_symlink(dir / "b.ngo"));
  EXPECT_EQ(0640u, mode_of(dir / "b.ngo"));
  EXPECT_EQ(older, dir.read("real/b.ngo"));
  EXPECT_EQ(0600u, mode_of(dir / "c.ngo"));
  EXPECT_EQ(std::vector<std::string>{}, temporary_files(files_in(dir)));
}

// Every entry under the directory as it stands, links not followed: a
// file's bytes, a link's target, or what else it is.
Files entries_in(const TempDir& dir) {
  Files entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    // Lexically: a relative path made canonically would follow the links.
    const std::string name = entry.path().lexically_relative(dir.path()).string();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status))
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    else if (fs::is_regular_file(status))
      entries[name] = "file " + hex_dump(dir.read(name));
    else if (fs::is_directory(status))
      entries[name] = "folder";
    else
      entries[name] = fs::is_fifo(status) ? "fifo" : "other";
  }
  return entries;
}

// One program on its inputs, and what a clean run of it writes.
struct OutputProgram {
  const char* tool;
  std::function<void(const TempDir&)> inputs;
  std::vector<std::string> outputs;  // in the order the run writes them
};

const OutputProgram& output_program(const std::string& tool) {
  static const OutputProgram programs[] = {
      {"dbkc", write_small_guide, {"a.ngo"}},
      {"dbkl",
       [](const TempDir& dir) {
         write_small_guide(dir);
         (void)run_in(dir, "dbkc", {"a.txt", "b.txt"});
       },
       {"guide.ng"}},
      {"ilcv", [](const TempDir& dir) { write_converter_inputs(dir, false); },
       {"rb001.asc", "rb000.asc", "rb002.asc", "zovo.lcf"}},
  };
  for (const OutputProgram& program : programs)
    if (tool == program.tool) return program;
  throw std::invalid_argument(tool);
}

std::vector<std::string> arguments_of(const std::string& tool) {
  if (tool == "dbkc") return {"a.txt"};
  if (tool == "dbkl") return {"guide.lnk"};
  return {};
}

struct StandingRow {
  const char* what;
  const char* tool;
  std::string name;                            // the output name where something stands
  std::function<void(const TempDir&)> stand;   // puts it there, and what it leads to
  int exit_code;
  std::string output_holds;
  std::size_t written;  // outputs of the clean run made before the end, in its order
};

// What stands at an output name, all inside the test's folder.
auto link_to_file(const std::string& name) {
  return [name](const TempDir& dir) {
    dir.write("other/" + name, older);
    fs::create_symlink("other/" + name, dir / name);
  };
}
auto link_to_fifo(const std::string& name) {
  return [name](const TempDir& dir) {
    fs::create_directory(dir / "other");
    ASSERT_EQ(0, ::mkfifo((dir / "other/fifo").c_str(), 0600));
    fs::create_symlink("other/fifo", dir / name);
  };
}
auto dangling_link(const std::string& name) {
  return [name](const TempDir& dir) { fs::create_symlink("other/none", dir / name); };
}
auto fifo_at(const std::string& name) {
  return [name](const TempDir& dir) { ASSERT_EQ(0, ::mkfifo((dir / name).c_str(), 0600)); };
}
auto folder_at(const std::string& name) {
  return [name](const TempDir& dir) { dir.write(name + "/inside", older); };
}

// A link at an output name is replaced in its own folder and its target is
// never touched; a FIFO or a folder at the name is refused with the
// program's message for an output it cannot create, and left as it was.
// Every entry of the folder is compared after the run, links unfollowed.
TEST(SafeOutputs, WhatStandsAtAnOutputName) {
  const std::string ngo = "Couldn't open .NGO file.\r\n";
  const std::string ng = "Couldn't open .NG file.\r\n";
  const StandingRow rows[] = {
      {"dbkc: a link to a file in another folder", "dbkc", "a.ngo", link_to_file("a.ngo"), 0, "", 1},
      {"dbkc: a link to a FIFO", "dbkc", "a.ngo", link_to_fifo("a.ngo"), 0, "", 1},
      {"dbkc: a dangling link", "dbkc", "a.ngo", dangling_link("a.ngo"), 0, "", 1},
      {"dbkc: a FIFO", "dbkc", "a.ngo", fifo_at("a.ngo"), 3, ngo, 0},
      {"dbkc: a folder", "dbkc", "a.ngo", folder_at("a.ngo"), 3, ngo, 0},
      {"dbkl: a link to a file in another folder", "dbkl", "guide.ng", link_to_file("guide.ng"), 0, "", 1},
      {"dbkl: a link to a FIFO", "dbkl", "guide.ng", link_to_fifo("guide.ng"), 0, "", 1},
      {"dbkl: a dangling link", "dbkl", "guide.ng", dangling_link("guide.ng"), 0, "", 1},
      {"dbkl: a FIFO", "dbkl", "guide.ng", fifo_at("guide.ng"), 3, ng, 0},
      {"dbkl: a folder", "dbkl", "guide.ng", folder_at("guide.ng"), 3, ng, 0},
      {"ilcv: a link to a file in another folder", "ilcv", "rb001.asc", link_to_file("rb001.asc"), 0, "", 4},
      {"ilcv: a link to a FIFO", "ilcv", "zovo.lcf", link_to_fifo("zovo.lcf"), 0, "", 4},
      {"ilcv: a dangling link", "ilcv", "rb000.asc", dangling_link("rb000.asc"), 0, "", 4},
      {"ilcv: a FIFO", "ilcv", "rb001.asc", fifo_at("rb001.asc"), 3, "Cannot open file: rb001.asc", 0},
      {"ilcv: a folder", "ilcv", "zovo.lcf", folder_at("zovo.lcf"), 3, "Cannot open file: zovo.lcf", 3},
  };
  std::map<std::string, Files> clean;  // by tool: every entry after a clean run
  for (const char* tool : {"dbkc", "dbkl", "ilcv"}) {
    TempDir dir;
    output_program(tool).inputs(dir);
    ASSERT_EQ(0, run_in(dir, tool, arguments_of(tool)).exit_code) << tool;
    clean[tool] = entries_in(dir);
  }
  for (const StandingRow& row : rows) {
    SCOPED_TRACE(row.what);
    const OutputProgram& program = output_program(row.tool);
    TempDir dir;
    program.inputs(dir);
    row.stand(dir);
    Files expected = entries_in(dir);
    const RunResult result = run_in(dir, row.tool, arguments_of(row.tool));
    EXPECT_EQ(row.exit_code, result.exit_code) << result.output;
    if (!row.output_holds.empty()) {
      EXPECT_NE(std::string::npos, result.output.find(row.output_holds)) << result.output;
    }
    for (std::size_t i = 0; i < row.written; ++i) expected[program.outputs[i]] = clean[row.tool][program.outputs[i]];
    Files after = entries_in(dir);
    for (const auto& [name, entry] : after) expected.try_emplace(name, "absent");
    for (const auto& [name, entry] : expected) EXPECT_EQ(entry, after.contains(name) ? after[name] : "absent") << name;
  }
}

// Two runs that write one object name from different sources at once (/D:
// into the working directory): the object is always one of the two, whole.
TEST(SafeOutputs, TwoCompilersWritingOneObjectNeverMixIt) {
  TempDir dir;
  std::string first, second;
  for (int i = 0; i < 400; ++i) first += "!short: First " + std::to_string(i) + "\r\nOne text.\r\n";
  for (int i = 0; i < 300; ++i) second += "!short: Second " + std::to_string(i) + "\r\nAnother, longer text.\r\n";
  dir.write("one/x.txt", first);
  dir.write("two/x.txt", second);
  ASSERT_EQ(0, run_in(dir, "dbkc", {"/D", "one/x.txt"}).exit_code);
  const std::string from_first = dir.read("x.ngo");
  ASSERT_EQ(0, run_in(dir, "dbkc", {"/D", "two/x.txt"}).exit_code);
  const std::string from_second = dir.read("x.ngo");
  ASSERT_NE(from_first, from_second);
  int mixed = 0;
  for (int i = 0; i < 100; ++i) {
    RunningTool a = start_tool(tool_path("dbkc"), {"/D", "one/x.txt"}, dir.path());
    RunningTool b = start_tool(tool_path("dbkc"), {"/D", "two/x.txt"}, dir.path());
    EXPECT_EQ(0, finish_tool(a).exit_code);
    EXPECT_EQ(0, finish_tool(b).exit_code);
    const std::string object = dir.read("x.ngo");
    if (object != from_first && object != from_second) ++mixed;
  }
  EXPECT_EQ(0, mixed);
  EXPECT_EQ(std::vector<std::string>{}, temporary_files(files_in(dir)));
}

// True once the process sleeps with its output open in the directory, not
// yet under its name: under a temporary one, or none ("#inode (deleted)"
// is how the system shows a file made without a name). It waits on a full
// pipe in the middle of its work.
bool blocked_writing(int pid, const TempDir& dir) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  bool sleeps = false;
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    std::string key, value;
    fields >> key >> value;
    if (key == "State:") sleeps = value == "S";
  }
  if (!sleeps) return false;
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const fs::path file = fs::read_symlink(fd.path(), error);
    const std::string name = file.filename().string();
    if (!error && file.parent_path() == dir.path() && (name.starts_with(".") || name.starts_with("#")))
      return true;
  }
  return false;
}

struct SignalRow {
  const char* what;
  const char* tool;
  std::vector<std::string> arguments;
  int signal_number;
  int exit_code;            // 128 + the signal when the signal ends it
  bool breaks;              // Ctrl-C: what was said so far, then the break message
  std::string output_name;  // the file whose older bytes stay
  bool older = true;        // false: the output is new, and no file of its name is left
};

void write_signal_inputs(const TempDir& dir, const SignalRow& row) {
  if (std::string(row.tool) == "dbkl") {
    write_loud_guide(dir);
    ASSERT_EQ(0, run_in(dir, "dbkc", {"*.txt"}).exit_code);
  } else {
    dir.write("a.txt", loud_source);
  }
}

// What was said before the break is the beginning of what a whole run says.
void expect_said_then_break(const std::string& whole, const std::string& said) {
  const std::string message = "* Break pressed *";
  ASSERT_TRUE(said.ends_with(message)) << said.substr(said.size() > 100 ? said.size() - 100 : 0);
  const std::string before = said.substr(0, said.size() - message.size());
  EXPECT_GT(before.size(), 200u);
  EXPECT_TRUE(whole.starts_with(before));
}

// The tool's standard output is a pipe nobody reads: the warnings of pass 3
// fill it and the tool waits with its output half written. The signal comes
// then; the pipe is read only afterwards.
TEST(SafeSignals, SignalsInTheMiddleLeaveTheOlderFileAndNoTemporary) {
  const SignalRow rows[] = {
      {"SIGTERM to dbkl", "dbkl", {"guide.lnk"}, SIGTERM, 128 + SIGTERM, false, "guide.ng"},
      {"SIGHUP to dbkl", "dbkl", {"guide.lnk"}, SIGHUP, 128 + SIGHUP, false, "guide.ng"},
      {"Ctrl-C to dbkl", "dbkl", {"guide.lnk"}, SIGINT, 6, true, "guide.ng"},
      {"Ctrl-C to dbkl /E", "dbkl", {"/E", "err.txt", "guide.lnk"}, SIGINT, 6, true, "guide.ng"},
      {"SIGTERM to dbkc", "dbkc", {"a.txt"}, SIGTERM, 128 + SIGTERM, false, "a.ngo"},
      {"SIGHUP to dbkc /E", "dbkc", {"/E", "err.txt", "a.txt"}, SIGHUP, 128 + SIGHUP, false, "a.ngo"},
      {"Ctrl-C to dbkc", "dbkc", {"a.txt"}, SIGINT, 6, true, "a.ngo"},
      // A new output has no name until it is complete: even a kill, which
      // no handler sees, leaves nothing.
      {"SIGTERM to dbkc, a new object", "dbkc", {"a.txt"}, SIGTERM, 128 + SIGTERM, false, "a.ngo", false},
      {"Ctrl-C to dbkl, a new database", "dbkl", {"guide.lnk"}, SIGINT, 6, true, "guide.ng", false},
      {"kill -9 to dbkc, a new object", "dbkc", {"a.txt"}, SIGKILL, 128 + SIGKILL, false, "a.ngo", false},
      {"kill -9 to dbkl, a new database", "dbkl", {"guide.lnk"}, SIGKILL, 128 + SIGKILL, false, "guide.ng", false},
  };
  for (const SignalRow& row : rows) {
    SCOPED_TRACE(row.what);
    const bool with_error_file = row.arguments[0] == "/E";
    TempDir whole;
    write_signal_inputs(whole, row);
    const RunResult whole_run = run_in(whole, row.tool, row.arguments);
    ASSERT_EQ(2, whole_run.exit_code);

    TempDir dir;
    if (row.signal_number == SIGKILL && !unnamed_files_work(dir.path())) continue;  // a named file would stay
    write_signal_inputs(dir, row);
    if (row.older) dir.write(row.output_name, older);
    if (with_error_file) dir.write("err.txt", "");
    const Files before = files_in(dir);
    RunningTool tool = start_tool(tool_path(row.tool), row.arguments, dir.path());
    ASSERT_GT(tool.pid, 0);
    (void)::fcntl(tool.output_fd, F_SETPIPE_SZ, 4096);
    bool blocked = false;
    for (int i = 0; i < 1000 && !(blocked = blocked_writing(tool.pid, dir)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(blocked);
    ASSERT_EQ(0, ::kill(tool.pid, row.signal_number));
    const RunResult result = finish_tool(tool);

    EXPECT_EQ(row.exit_code, result.exit_code);
    Files after = files_in(dir);
    if (with_error_file) {
      // The log is written in place; it holds what the console got.
      const std::string log = after["err.txt"];
      if (row.breaks) {
        expect_said_then_break(whole.read("err.txt"), log);
      } else {
        EXPECT_TRUE(whole.read("err.txt").starts_with(log));
      }
      after["err.txt"] = "";
    }
    if (row.breaks) expect_said_then_break(whole_run.output, result.output);
    EXPECT_EQ(before, after);
  }
}

// With standard input and output closed, no output file takes their
// handles: the files are those of a run with both open.
TEST(SafeSignals, ClosedStandardHandlesGetNoMessagesIntoFiles) {
  const auto objects = [](const TempDir& dir) {
    write_small_guide(dir);
    (void)run_in(dir, "dbkc", {"a.txt", "b.txt"});
  };
  const std::string database = clean_output(objects, {{"dbkl", {"guide.lnk"}}}, "guide.ng");
  const std::string a_object = clean_output(write_small_guide, {{"dbkc", {"a.txt"}}}, "a.ngo");
  const SafeOutputRow rows[] = {
      {"dbkl guide.lnk <&- >&-", objects, "exec \"$T/dbkl\" guide.lnk <&- >&-", 0, "",
       {{"guide.ng", database}}},
      {"dbkl /E err.txt guide.lnk <&- >&- 2>&-", objects, "exec \"$T/dbkl\" /E err.txt guide.lnk <&- >&- 2>&-", 0,
       "", {{"guide.ng", database}, {"err.txt", ""}}},
      {"dbkc a.txt <&- >&- 2>&-", write_small_guide, "exec \"$T/dbkc\" a.txt <&- >&- 2>&-", 0, "",
       {{"a.ngo", a_object}}},
  };
  std::string log;
  {
    TempDir with_log;
    objects(with_log);
    ASSERT_EQ(0, run_in(with_log, "dbkl", {"/E", "err.txt", "guide.lnk"}).exit_code);
    log = with_log.read("err.txt");
  }
  ASSERT_NE("", log);
  SafeOutputRow with_error_file = rows[1];
  with_error_file.changed["err.txt"] = log;
  check_row(rows[0]);
  check_row(with_error_file);
  check_row(rows[2]);
}

// Under a tight limit of address space, an allocation that fails once the
// frame runs ends the run with its message and exit code 3, and no output
// is left half made. The limits are tried upwards from where the loader
// fails to where the run succeeds, so some fail at every stage.
TEST(SafeSignals, NotEnoughMemoryEndsWithExitCode3AndTheOlderFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves more address space than any limit here";
#else
  int out_of_memory = 0, succeeded = 0;
  for (int limit = 3000; limit < 65536 && succeeded == 0; limit += 25) {
    SCOPED_TRACE(limit);
    TempDir dir;
    dir.write("a.txt", loud_source);
    dir.write("a.ngo", older);
    const RunResult result =
        run_shell(dir, "ulimit -v " + std::to_string(limit) + "; exec \"$T/dbkc\" a.txt >out 2>/dev/null");
    const std::string output = dir.read("out");
    const std::string object = dir.read("a.ngo");
    EXPECT_EQ(std::vector<std::string>{}, temporary_files(files_in(dir)));
    // Once the banner is out, the frame runs: nothing ends it but its own
    // exit codes. Before, the loader or the start of the C++ runtime fails.
    if (output.empty()) {
      EXPECT_NE(0, result.exit_code);
      EXPECT_EQ(older, object);
      continue;
    }
    if (result.exit_code == 3) {
      EXPECT_TRUE(output.ends_with("Error: Not enough memory.\r\n")) << output;
      EXPECT_EQ(older, object);
      ++out_of_memory;
    } else {
      EXPECT_EQ(2, result.exit_code) << output;
      ASSERT_GT(object.size(), 2u);
      EXPECT_EQ(0x1A, static_cast<unsigned char>(object[2]));  // complete
      ++succeeded;
    }
  }
  EXPECT_GT(out_of_memory, 0);
  EXPECT_EQ(1, succeeded) << "no limit let the run succeed";
#endif
}

}  // namespace
}  // namespace dbk::testing
