// ILCV: converts the interrupt list into guide sources and a link file,
// steered by "ilcv.ini" in the current directory.
#include "ilcv_program.h"

int main(int argc, char** argv) {
  dbk::IlcvProgram program;
  const std::vector<std::string> arguments = dbk::arguments_of(argc, argv);
  return dbk::program_entry(dbk::posix_platform(), program, arguments);
}
