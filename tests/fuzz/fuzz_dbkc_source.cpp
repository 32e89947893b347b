// A guide source through the compiler's three passes.
#include "compiler.h"
#include "fake_platform.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dbk::testing::FakePlatform platform;
  // The input's first byte sets only the repeat count and does not reach f.txt; an empty input
  // still makes an empty file.
  platform.add_file("f.txt", dbk::fuzzing::grown_input(data, size));
  dbk::CompilerProgram program;
  const std::vector<std::string> arguments{"/W4", "f.txt"};
  (void)dbk::program_entry(platform, program, arguments);
  return 0;
}
