// One input read as two object files of a link, which may refer to each
// other, through the linker's building and cross-referencing passes.
#include "fake_platform.h"
#include "linker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dbk::testing::FakePlatform platform;
  const std::string_view object(reinterpret_cast<const char*>(data), size);
  platform.add_file("a.ngo", object);
  platform.add_file("b.ngo", object);
  platform.add_file("fuzz.lnk", "!name: Fuzz\r\n!menu: Menu\r\n  A  a.ngo\r\n  B  b.ngo\r\n");
  dbk::LinkerProgram program;
  const std::vector<std::string> arguments{"fuzz.lnk"};
  (void)dbk::program_entry(platform, program, arguments);
  return 0;
}
