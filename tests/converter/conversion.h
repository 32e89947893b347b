// Runs a whole conversion on in-memory files: the setup text is parsed as
// "ilcv.ini" would be, and the window can be given any size, so that a
// small real window can be compared with one that holds a whole file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "ilcv_program.h"
#include "list_text.h"
#include "run_context.h"
#include "see_also_links.h"

namespace dbk::testing {

struct Conversion {
  dbk::testing::FakePlatform platform;
  bool parsed = false;
  bool succeeded = false;

  std::string file(const std::string& name) const { return platform.text_of(name); }
  bool has(const std::string& name) const { return platform.files.contains(name); }
  // Every output file ("rb*.asc", "zovo.lcf") with its text.
  std::map<std::string, std::string> outputs() const;
};

struct InputFile {
  std::string name;
  std::string text;
};

void convert(Conversion& run, const std::string& setup, const std::vector<InputFile>& inputs,
             std::size_t window_size = converter_work_area_size);
// The same, with links on as the setup says, the index made into `links`.
void convert(Conversion& run, const std::string& setup, const std::vector<InputFile>& inputs,
             SeeAlsoLinks& links);

// The size of a window that holds any input of the tests whole.
constexpr std::size_t whole_file_window = 1024 * 1024;

}  // namespace dbk::testing
