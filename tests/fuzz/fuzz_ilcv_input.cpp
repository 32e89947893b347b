// One input read as an interrupt file, a data file and a plain file.
#include "fake_platform.h"
#include "fuzz_input.h"
#include "ilcv_program.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dbk::testing::FakePlatform platform;
  platform.add_file("ilcv.ini",
                    "gr=00-0F\r\ngr=10-2F\r\ngr=30-FF\r\nif=list.a\r\ndf=list.a\r\nuf=list.a\r\nsz=2000\r\n");
  platform.add_file("list.a", dbk::fuzzing::grown_input(data, size));
  dbk::IlcvProgram program;
  const std::vector<std::string> arguments;
  (void)dbk::program_entry(platform, program, arguments);
  return 0;
}
