// An ilcv.ini through the setup parser and, when it parses, the whole run
// over a few small list files.
#include "fake_platform.h"
#include "ilcv_program.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dbk::testing::FakePlatform platform;
  platform.add_file("ilcv.ini", std::string_view(reinterpret_cast<const char*>(data), size));
  platform.add_file("a.lst",
                    "intro\r\n--------!---Section----------------------------------\r\nText\r\n"
                    "--------D-2101-------------------------------\r\nINT 21 - DOS - FUNCTION\r\nbody\r\n");
  platform.add_file("b.lst", "---------------------------------------------\r\nTitle\r\nline\r\n");
  platform.add_file("c.txt", "plain\ttext ^ 'quoted\r\n");
  dbk::IlcvProgram program;
  const std::vector<std::string> arguments;
  (void)dbk::program_entry(platform, program, arguments);
  return 0;
}
