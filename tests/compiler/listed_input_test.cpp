// The real dbkc on names as a directory lists them: each listed file is
// opened as listed, a name that finds nothing is an error that does not
// stop the run, and a FIFO is not a source. Every row shows the output,
// the exit code and every file left in the directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "compiler_test_support.h"

namespace dbk::testing {
namespace {

const std::string upper = "!short: Upper\r\nOne\r\n";
const std::string lower = "!short: Lower\r\nTwo\r\n!short: More\r\nThree\r\n";
const std::string slash = "!short: Slash\r\nFour\r\n";
const std::string last = "!short: Last\r\nFive\r\n";
const std::string older = "an older object";
constexpr const char* fifo = "(fifo)";

std::string passes(const std::string& name) {
  return "  Compiling " + name + "\r\n  Pass #1 - reading\r\n  Pass #2 - writing\r\n  Pass #3 - xref'ing\r\n";
}

std::string report(const std::string& name, int entries, int lines) {
  return passes(name) + "  List entries:     " + std::to_string(entries) +
         ", long entries:     " + std::to_string(entries) + ", source lines:     " + std::to_string(lines) +
         "\r\n  Xref:  !file:     0, ext. seealso:     0, int. seealso:     0\r\n\r\n\r\n";
}

// A source passed over because another source of the run has its object file.
std::string other_source(const std::string& source, const std::string& object) {
  return "Error: " + source + " not compiled: " + object + " is another source's object file.\r\n";
}

// The object file of a source compiled alone.
std::string object_of(const std::string& source) {
  TempDir alone;
  alone.write("x.txt", source);
  EXPECT_EQ(0, run_dbkc(alone, {"x.txt"}).exit_code);
  return alone.read("x.ngo");
}

// Every file under the directory, by path, with its bytes; a FIFO as `fifo`.
std::map<std::string, std::string> files_in(const TempDir& dir) {
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    const std::string name = std::filesystem::relative(entry.path(), dir.path()).string();
    if (entry.is_fifo())
      found[name] = fifo;
    else if (entry.is_regular_file())
      found[name] = dir.read(name);
  }
  return found;
}

// Runs dbkc with descriptors below `descriptors` only, when that is not 0;
// those above the standard three that the test itself holds are closed.
RunResult run_limited(const TempDir& dir, const std::vector<std::string>& arguments, int descriptors) {
  if (descriptors == 0) return run_dbkc(dir, arguments);
  std::vector<std::string> shell{"-c",
                                 "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n " +
                                     std::to_string(descriptors) + "; exec \"$0\" \"$@\"",
                                 tool_path("dbkc")};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  return run_tool("/bin/sh", shell, dir.path());
}

struct ListedCase {
  const char* name;
  std::map<std::string, std::string> files;  // `fifo` makes a FIFO; a name ending in '/' a directory
  std::vector<std::string> arguments;
  std::string output;  // behind the banner
  int exit_code;
  std::map<std::string, std::string> made;  // files there afterwards besides the inputs
  int descriptors = 0;                      // a limit on open files, or none
};

// Makes the files of the case, runs dbkc on them and compares the output,
// the exit code and every file left.
void run_listed_case(const ListedCase& c) {
  SCOPED_TRACE(c.name);
  // A sanitized tool needs descriptors of its own to start.
  if (c.descriptors != 0 && sanitized_build) return;
  TempDir dir;
  for (const auto& [name, content] : c.files) {
    if (name.ends_with('/'))
      std::filesystem::create_directory(dir / name);
    else if (content == fifo)
      ASSERT_EQ(0, ::mkfifo((dir / name).c_str(), 0600));
    else
      dir.write(name, content);
  }
  const RunResult result = run_limited(dir, c.arguments, c.descriptors);
  EXPECT_EQ(dbkc_banner + c.output, result.output);
  EXPECT_EQ(c.exit_code, result.exit_code);

  std::map<std::string, std::string> expected;
  for (const auto& [name, content] : c.files)
    expected[name.ends_with('/') ? name.substr(0, name.size() - 1) : name] = name.ends_with('/') ? "" : content;
  for (const auto& [name, content] : c.made) expected[name] = content;
  std::map<std::string, std::string> after = files_in(dir);
  for (const auto& [name, content] : c.files)
    if (name.ends_with('/')) after[name.substr(0, name.size() - 1)] = "";
  EXPECT_EQ(expected, after);
}

TEST(ListedInput, EachListedFileIsOpenedAsListedAndAMissingNameIsAnError) {
  const ListedCase cases[] = {
      // Sources of one name in two folders give two object files.
      {"one name in two folders", {{"sub/a.txt", upper}, {"a.txt", lower}}, {"sub/a.txt", "a.txt"},
       report("a.txt", 1, 3) + report("a.txt", 2, 5), 0,
       {{"sub/a.ngo", object_of(upper)}, {"a.ngo", object_of(lower)}}},
      // A backslash in a listed name is part of it: the source is read.
      // Its object name back\slash.ngo names a file in the directory
      // "back"; where there is none, the object cannot be created, which
      // counts an error of that source, and the next source is compiled.
      {"a listed name holding a backslash", {{"back\\slash.txt", slash}, {"z.txt", last}}, {"*.txt"},
       "  Compiling back\\slash.txt\r\n  Pass #1 - reading\r\nCouldn't open .NGO file.\r\n\r\n\r\n" +
           report("z.txt", 1, 3),
       3, {{"z.ngo", object_of(last)}}},
      {"a listed name holding a backslash, with the directory back",
       {{"back\\slash.txt", slash}, {"z.txt", last}, {"back/", ""}}, {"*.txt"},
       report("back\\slash.txt", 1, 3) + report("z.txt", 1, 3), 0,
       {{"back/slash.ngo", object_of(slash)}, {"z.ngo", object_of(last)}}},
      {"a missing name is an error and the run goes on", {{"z.txt", last}}, {"missing.txt", "z.txt"},
       "File not found: missing.txt\r\n" + report("z.txt", 1, 3), 3, {{"z.ngo", object_of(last)}}},
      {"a pattern that matches nothing is an error", {{"z.txt", last}}, {"*.zzz", "z.txt"},
       "File not found: *.zzz\r\n" + report("z.txt", 1, 3), 3, {{"z.ngo", object_of(last)}}},
      {"only missing names", {}, {"a.txt", "b*.txt"}, "File not found: a.txt\r\nFile not found: b*.txt\r\n", 3,
       {}},
      {"a FIFO named is not found, without waiting", {{"pipe.txt", fifo}, {"z.txt", last}},
       {"pipe.txt", "z.txt"}, "File not found: pipe.txt\r\n" + report("z.txt", 1, 3), 3,
       {{"z.ngo", object_of(last)}}},
      {"a pattern does not list a FIFO", {{"pipe.txt", fifo}, {"z.txt", last}}, {"*.txt"},
       report("z.txt", 1, 3), 0, {{"z.ngo", object_of(last)}}},
      // A source that is there but cannot be opened (no descriptor left
      // beside the error file) stops the run; the older object stays.
      {"a source that cannot be opened", {{"z.txt", last}, {"z.ngo", older}, {"y.txt", upper}},
       {"/E", "err.txt", "z.txt", "y.txt"}, "Error on input.z.txt\r\n", 3,
       {{"err.txt", dbkc_banner + "Error on input.z.txt\r\n"}}, 4},
  };
  for (const ListedCase& c : cases) run_listed_case(c);
}

// A.txt beside a.TXT: one source, one object file. A name that is there as
// written names that file alone; of several sources for one object file
// the first in the run's order is compiled and each other one is an error,
// not compiled; a source named twice is compiled once.
TEST(ListedInput, OneSourceGivesOneObjectFileAndNoObjectFileComesFromTwo) {
  const std::map<std::string, std::string> variants = {{"A.txt", upper}, {"a.TXT", lower}};
  const std::string quiet_upper = passes("a.txt") + "\r\n\r\n";
  const ListedCase cases[] = {
      {"a name as written", variants, {"A.txt"}, report("a.txt", 1, 3), 0, {{"a.ngo", object_of(upper)}}},
      {"the other name as written", variants, {"a.TXT"}, report("a.txt", 2, 5), 0, {{"a.ngo", object_of(lower)}}},
      {"a name as written, no statistics", variants, {"/S", "A.txt"}, quiet_upper, 0, {{"a.ngo", object_of(upper)}}},
      {"both names as written", variants, {"A.txt", "a.TXT"}, report("a.txt", 1, 3) + other_source("a.TXT", "a.ngo"), 3,
       {{"a.ngo", object_of(upper)}}},
      {"both names, the other first", variants, {"a.TXT", "A.txt"},
       report("a.txt", 2, 5) + other_source("A.txt", "a.ngo"), 3, {{"a.ngo", object_of(lower)}}},
      {"one name twice", variants, {"A.txt", "A.txt"}, report("a.txt", 1, 3), 0, {{"a.ngo", object_of(upper)}}},
      {"one name written two ways", variants, {"./A.txt", "A.txt"}, report("a.txt", 1, 3), 0,
       {{"a.ngo", object_of(upper)}}},
      // Matches are taken in name order: A.txt before a.TXT.
      {"a pattern", variants, {"*.txt"}, report("a.txt", 1, 3) + other_source("a.TXT", "a.ngo"), 3,
       {{"a.ngo", object_of(upper)}}},
      {"a name there in other cases only", variants, {"a.txt"},
       report("a.txt", 1, 3) + other_source("a.TXT", "a.ngo"), 3, {{"a.ngo", object_of(upper)}}},
      {"a name, then a pattern that finds it again", variants, {"A.txt", "*.TXT"},
       report("a.txt", 1, 3) + other_source("a.TXT", "a.ngo"), 3, {{"a.ngo", object_of(upper)}}},
      {"the message reaches the error file", variants, {"/E", "err.log", "*.txt"},
       report("a.txt", 1, 3) + other_source("a.TXT", "a.ngo"), 3,
       {{"a.ngo", object_of(upper)}, {"err.log", dbkc_banner + report("a.txt", 1, 3) + other_source("a.TXT", "a.ngo")}}},
      // One object file from two names of one stem, or from two folders with /D.
      {"two extensions of one name", {{"a.asc", upper}, {"a.txt", lower}}, {"a.*"},
       report("a.asc", 1, 3) + other_source("a.txt", "a.ngo"), 3, {{"a.ngo", object_of(upper)}}},
      {"two folders into the current one", {{"sub/a.txt", upper}, {"a.txt", lower}}, {"/D", "sub/a.txt", "a.txt"},
       report("a.txt", 1, 3) + other_source("a.txt", "a.ngo"), 3, {{"a.ngo", object_of(upper)}}},
      {"one name written two ways, its folder in another case", {{"sub/a.txt", upper}}, {"sub/a.txt", "SUB/A.TXT"},
       report("a.txt", 1, 3), 0, {{"sub/a.ngo", object_of(upper)}}},
  };
  for (const ListedCase& c : cases) run_listed_case(c);
}

}  // namespace
}  // namespace dbk::testing
