// DBKC, the guide compiler: the frame runs it.
#include "compiler.h"

int main(int argc, char** argv) {
  dbk::CompilerProgram program;
  const std::vector<std::string> arguments = dbk::arguments_of(argc, argv);
  return dbk::program_entry(dbk::posix_platform(), program, arguments);
}
