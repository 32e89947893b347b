// Runs the real dbkl in a temporary directory holding the link file and the
// object files of a test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_walker.h"
#include "object_builder.h"
#include "tool_runner.h"

namespace dbk::testing {

inline const std::string linker_banner =
    "\r\nDBKL \xFE Norton Guide database linker \xFE v1.0 September 1994\r\n";

struct Linked {
  int exit_code = -1;
  std::string output;  // standard output behind the banner
  bool banner_seen = false;
};

class LinkerTest : public ::testing::Test {
 protected:
  TempDir dir;

  void object(const std::string& name, const ObjectSpec& plan) const {
    dir.write(name, scrambled(plain_object(plan)));
  }
  void plain_file(const std::string& name, const std::string& plain_bytes) const {
    dir.write(name, scrambled(plain_bytes));
  }

  Linked run(const std::vector<std::string>& arguments) const {
    const RunResult result = run_tool(tool_path("dbkl"), arguments, dir.path());
    Linked linked;
    linked.exit_code = result.exit_code;
    linked.banner_seen = result.output.starts_with(linker_banner);
    linked.output = linked.banner_seen ? result.output.substr(linker_banner.size()) : result.output;
    return linked;
  }

  // Writes guide.lnk and links it.
  Linked link(const std::string& link_file, std::vector<std::string> arguments = {"guide.lnk"}) const {
    dir.write("guide.lnk", link_file);
    return run(arguments);
  }

  std::string database(const std::string& name = "guide.ng") const { return dir.read(name); }

  // The database must be complete and sound by the walker's reading.
  void expect_sound(const std::string& name = "guide.ng", DatabaseSummary* summary = nullptr) const {
    ASSERT_TRUE(dir.exists(name)) << name;
    const std::optional<std::string> problem = walk_database_file(database(name), summary);
    EXPECT_FALSE(problem) << *problem;
  }
};

// The three pass lines around a successful link of the named files.
inline std::string passes(const std::vector<std::string>& linked, const std::string& database = "guide.ng") {
  std::string text = "  Pass #1 - parsing linkfile\r\n  Pass #2 - building " + database + "\r\n";
  for (const std::string& name : linked) text += "     " + name + "\r\n";
  return text + "  Pass #3 - cross-referencing\r\n";
}

inline std::string statistics(int files, int external_files, int external_seealso) {
  char line[128];
  std::snprintf(line, sizeof line,
                "  Linked:  .ngo: %5d, external files: %5d, external seealso: %5d\r\n", files,
                external_files, external_seealso);
  return line;
}

// The bytes of a database from offset 378 on, unscrambled.
inline std::string plain_database(std::string bytes) {
  for (std::size_t i = 378; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x1A);
  return bytes;
}

}  // namespace dbk::testing
