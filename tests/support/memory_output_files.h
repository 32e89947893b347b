// An in-memory folder of output files for tests, as fake_platform is the
// older programs' platform: the files written are kept in a map, any one
// of them can be made to fail, and nothing is there until the commit.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "output_files.h"

namespace dbk::testing {

class MemoryOutputFiles final : public OutputFiles {
 public:
  // A write of one of these names fails with "disk full".
  std::set<std::string> failing;
  // What each write was given, by name, and, once committed, `files`.
  std::map<std::string, std::string> written;
  std::map<std::string, std::string> files;
  // Every name that reached the folder, plain or not.
  std::set<std::string> asked;

  Status commit(std::string&) override {
    files = written;
    return Status::ok;
  }

 private:
  Status write_file(const std::string& name, std::string_view text, std::string& reason) override {
    asked.insert(name);
    if (failing.count(name) != 0) {
      reason = "disk full";
      return Status::failed;
    }
    written[name] = std::string(text);
    return Status::ok;
  }
};

}  // namespace dbk::testing
