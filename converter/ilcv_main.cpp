// ILCV: converts the interrupt list into guide sources and a link file,
// steered by "ilcv.ini" in the current directory.
#include <algorithm>

#include "converter.h"
#include "frame.h"

namespace dbk::ilcv {
namespace {

constexpr ProgramTexts ilcv_texts{
    "\r\nILCV v1.0 \xFE Convert Zovo Vadoz's interrupt list\r\n"
    "           to Norton Guide source format\r\n",
    "Usage: ILCV [/?]",
    "\r\n"
    "  /?  This text. More in ILCV.DOC.\r\n"
    "  Setup file ilcv.ini must be in\r\n"
    "  current directory.\r\n"
    "\r\n"};

constexpr StartupStop cannot_open_setup{"Cannot open setup file ilcv.ini", exit_setup_failure};
constexpr StartupStop setup_in_error{"Error in .ini file.", exit_setup_failure};

class IlcvProgram : public Program {
 public:
  const ProgramTexts& texts() const override { return ilcv_texts; }
  std::size_t work_area_size() const override { return converter_work_area_size; }
  bool counts_problems() const override { return false; }

  // Only the help switch: an empty command line runs, anything else but
  // "/?" is refused.
  Status parse_command_line(RunContext& ctx, CommandTail& tail) override {
    const CommandTail::Item item = tail.next_item();
    if (item.kind == CommandTail::ItemKind::end) return Status::ok;
    if (item.kind != CommandTail::ItemKind::option || item.letter != '?') return Status::failed;
    ctx.help_requested = true;
    return Status::ok;
  }

  std::optional<StartupStop> load_setup(RunContext& ctx) override {
    std::optional<Handle> handle = ctx.platform.open_read("ilcv.ini");
    if (!handle) return cannot_open_setup;
    std::vector<Byte> text(setup_text_capacity);
    std::optional<std::size_t> got = ctx.platform.read_file(*handle, text);
    ctx.platform.close_file(*handle);
    if (!got) return cannot_open_setup;
    text.resize(std::min(*got, text.size()));
    // A DOS end-of-file mark behind a setup file that was read whole.
    if (text.size() < setup_text_capacity && !text.empty() && text.back() == 0x1A) text.pop_back();
    if (failed(parse_setup(text, setup_))) return setup_in_error;
    return std::nullopt;
  }

  Status run_program(RunContext& ctx) override { return run_conversion(ctx, setup_); }

 private:
  Setup setup_;
};

}  // namespace
}  // namespace dbk::ilcv

int main(int argc, char** argv) {
  dbk::ilcv::IlcvProgram program;
  const std::vector<std::string> arguments = dbk::arguments_of(argc, argv);
  return dbk::program_entry(dbk::posix_platform(), program, arguments);
}
