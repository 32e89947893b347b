// The converter as a program of the frame: its texts, its command line,
// its setup file "ilcv.ini" and its run.
#pragma once

#include "frame.h"
#include "setup_file.h"

namespace dbk {

// The input window and the staging area, each, that the frame makes for
// the converter.
constexpr std::size_t converter_work_area_size = 64512;

class IlcvProgram : public Program {
 public:
  const ProgramTexts& texts() const override;
  std::size_t work_area_size() const override { return converter_work_area_size; }
  bool counts_problems() const override { return false; }
  Status parse_command_line(RunContext& run, CommandTail& tail) override;
  std::optional<StartupStop> load_setup(RunContext& run) override;
  Status run_program(RunContext& run) override;

 private:
  Setup setup_;
};

}  // namespace dbk
