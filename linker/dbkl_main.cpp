// DBKL, the guide database linker: the frame runs it.
#include "linker.h"

int main(int argc, char** argv) {
  dbk::LinkerProgram program;
  const std::vector<std::string> arguments = dbk::arguments_of(argc, argv);
  return dbk::program_entry(dbk::posix_platform(), program, arguments);
}
