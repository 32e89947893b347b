// A link file through the linker, with two sound object files beside it.
#include "fake_platform.h"
#include "linker.h"
#include "sample_object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dbk::testing::FakePlatform platform;
  platform.add_file("a.ngo", dbk::fuzzing::sample_object());
  platform.add_file("b.ngo", dbk::fuzzing::sample_object());
  platform.add_file("fuzz.lnk", std::string_view(reinterpret_cast<const char*>(data), size));
  dbk::LinkerProgram program;
  const std::vector<std::string> arguments{"/S", "fuzz.lnk"};
  (void)dbk::program_entry(platform, program, arguments);
  return 0;
}
