#include <gtest/gtest.h>

#include <new>

#include "fake_platform.h"
#include "frame.h"
#include "messages.h"

namespace dbk {
namespace {

using testing::FakePlatform;

// A program with one switch, /x, and names; its work writes one message.
class SampleProgram : public Program {
 public:
  const ProgramTexts& texts() const override { return texts_; }
  std::size_t work_area_size() const override { return 4096; }
  bool takes_file_names() const override { return true; }
  Status parse_command_line(RunContext& run, CommandTail& tail) override {
    for (;;) {
      const CommandTail::Item item = tail.next_item();
      if (item.kind == CommandTail::ItemKind::end) return run.argument_area.empty() ? Status::failed : Status::ok;
      if (item.kind == CommandTail::ItemKind::name) {
        run.argument_area.push_back(tail.read_name());
        continue;
      }
      switch (to_lower(static_cast<char>(item.letter))) {
        case '?': run.help_requested = true; return Status::ok;
        case 'x': break;
        case 'e': tail.skip_blanks(); run.error_file_name = tail.read_name(); break;
        default: return Status::failed;
      }
    }
  }
  std::vector<std::string> files_of_run(RunContext& run) override {
    std::vector<std::string> files = run.argument_area;
    files.push_back("out.dat");
    return files;
  }
  Status run_program(RunContext& run) override {
    ran = true;
    message_line(run, "Warning: sample");
    if (run_out_of_memory) {
      const std::optional<Handle> output = run.platform.create_output("out.ngo");
      if (!output) return Status::failed;
      const Byte begun[] = {'X', 'G'};
      (void)run.platform.write_file(*output, begun);
      throw std::bad_alloc();
    }
    if (warn) add_count(run.total_warnings);
    if (error) add_count(run.total_errors);
    return work_result;
  }
  static constexpr char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

  bool ran = false, warn = false, error = false, run_out_of_memory = false;
  Status work_result = Status::ok;

 private:
  ProgramTexts texts_{"\r\nSAMP \xFE sample\r\n", "Usage: SAMP [/?] name", "\r\n  /?  Help.\r\n\r\n"};
};

struct FrameCase {
  std::vector<std::string> arguments;
  int exit_code;
  std::string console_after_banner;
};

// Runs the sample program, which warns, on the case's arguments and checks
// its exit code and console; whether its work ran.
bool run_warning_sample(const FrameCase& c) {
  FakePlatform platform;
  SampleProgram program;
  program.warn = true;
  EXPECT_EQ(c.exit_code, program_entry(platform, program, c.arguments));
  EXPECT_EQ("\r\nSAMP \xFE sample\r\n" + c.console_after_banner, platform.console);
  return program.ran;
}

TEST(Frame, CommandLineUsageAndHelp) {
  const FrameCase cases[] = {
      {{}, 5, "Usage: SAMP [/?] name\r\n"},
      {{"/x"}, 5, "Usage: SAMP [/?] name\r\n"},
      {{"/?"}, 0, "Usage: SAMP [/?] name \r\n  /?  Help.\r\n\r\n\r\n"},
      {{"--help", "/q"}, 0, "Usage: SAMP [/?] name \r\n  /?  Help.\r\n\r\n\r\n"},
      {{"/q", "/?"}, 5, "Usage: SAMP [/?] name\r\n"},
      {{"a"}, 2, "Warning: sample\r\n"},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    EXPECT_EQ(c.exit_code == 2, run_warning_sample(c));
  }
}

TEST(Frame, ExitCodeFollowsResultErrorsAndWarnings) {
  struct Case {
    bool warn, error;
    Status result;
    int exit_code;
  } cases[] = {{false, false, Status::ok, 0},
               {true, false, Status::ok, 2},
               {true, true, Status::ok, 3},
               {false, false, Status::failed, 3}};
  for (const Case& c : cases) {
    FakePlatform platform;
    SampleProgram program;
    program.warn = c.warn;
    program.error = c.error;
    program.work_result = c.result;
    EXPECT_EQ(c.exit_code, program_entry(platform, program, std::vector<std::string>{"a"}));
  }
}

TEST(Frame, ErrorFileStartsWithBannerAndGetsEveryLaterMessage) {
  FakePlatform platform;
  platform.utf8_terminal = true;
  SampleProgram program;
  EXPECT_EQ(0, program_entry(platform, program, std::vector<std::string>{"/e", "ERR.TXT", "a"}));
  EXPECT_EQ("\r\nSAMP \xFE sample\r\nWarning: sample\r\n", platform.text_of("err.txt"));
  // A UTF-8 terminal sees the square as U+25A0; the error file keeps FEh.
  EXPECT_EQ("\r\nSAMP \xE2\x96\xA0 sample\r\nWarning: sample\r\n", platform.console);
  EXPECT_TRUE(platform.break_handler_installed);
  EXPECT_NE(stdout_handle, platform.break_echo);
}

// Before the error file, the link file or any output: a signal never finds
// the run without its handler, and no file takes a standard handle.
TEST(Frame, HandlersAndStandardStreamsComeBeforeTheFirstFile) {
  const std::vector<std::string> cases[] = {{"/e", "err.txt", "a"}, {"a"}, {"/?"}, {}};
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    FakePlatform platform;
    SampleProgram program;
    (void)program_entry(platform, program, arguments);
    EXPECT_TRUE(platform.standard_streams_opened);
    EXPECT_TRUE(platform.break_handler_installed);
    EXPECT_FALSE(platform.opened_before_handlers);
  }
}

// Memory that runs out in the middle of the work ends the run with the
// message, exit code 3 and no output half made: the older file stays.
TEST(Frame, AllocationFailureSaysNotEnoughMemoryAndDiscardsTheOutput) {
  const struct {
    std::vector<std::string> arguments;
    bool gathered;
  } cases[] = {{{"a"}, false}, {{"a"}, true}, {{"/e", "err.txt", "a"}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments) + (c.gathered ? " gathered" : ""));
    FakePlatform platform;
    platform.gather_console(c.gathered);
    platform.add_file("out.ngo", "an older out.ngo");
    SampleProgram program;
    program.run_out_of_memory = true;
    EXPECT_EQ(3, program_entry(platform, program, c.arguments));
    const std::string said = "Warning: sample\r\nError: Not enough memory.\r\n";
    EXPECT_EQ("\r\nSAMP \xFE sample\r\n" + said, platform.console);
    if (c.arguments.size() == 3) {
      EXPECT_EQ("\r\nSAMP \xFE sample\r\n" + said, platform.text_of("err.txt"));
    }
    EXPECT_EQ("an older out.ngo", platform.text_of("out.ngo"));
    EXPECT_EQ("XG", platform.discarded_text("out.ngo"));
    EXPECT_EQ(0u, platform.open_outputs());
  }
}

TEST(Frame, ErrorFileThatCannotBeCreatedStopsTheRun) {
  FakePlatform platform;
  platform.fail_nth(FakePlatform::Operation::create, 1);
  SampleProgram program;
  EXPECT_EQ(3, program_entry(platform, program, std::vector<std::string>{"/e", "no/such/dir/err", "a"}));
  EXPECT_EQ("\r\nSAMP \xFE sample\r\nCouldn't open error file.\r\n", platform.console);
  EXPECT_FALSE(program.ran);
}

TEST(Frame, VersionShowsTheBannerAlone) {
  const FrameCase cases[] = {
      {{"--version"}, 0, ""},
      {{"a", "--version", "/q"}, 0, ""},
      {{"--", "--version"}, 2, "Warning: sample\r\n"},
      {{"--versions"}, 5, "Usage: SAMP [/?] name\r\n"},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    (void)run_warning_sample(c);
  }
}

// A '/' argument that names an existing file is read as switches all the
// same; the usage line is followed by the way to give such a name.
TEST(Frame, UsageTellsHowToGiveANameThatBeginsWithASlash) {
  const std::string usage = "Usage: SAMP [/?] name\r\n";
  const std::string hint = "Usage: SAMP [/?] name\r\nUse -- before names that begin with '/'.\r\n";
  const struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string console_after_banner;
  } cases[] = {
      {{"/home/me/a"}, 5, hint},
      {{"/x", "/home/me/a"}, 5, hint},
      // Reading stops at the first bad switch; what follows is not looked at.
      {{"/x", "/q", "/home/me/a"}, 5, usage},
      {{"/q", "a"}, 5, usage},
      {{"/home/me/b"}, 5, usage},
      {{"--", "/home/me/a"}, 2, "Warning: sample\r\n"},
      // The name behind /E is no switch.
      {{"/e", "/home/me/a", "a"}, 2, "Warning: sample\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    FakePlatform platform;
    platform.add_file("/home/me/a", "");
    SampleProgram program;
    program.warn = true;
    EXPECT_EQ(c.exit_code, program_entry(platform, program, c.arguments));
    EXPECT_EQ("\r\nSAMP \xFE sample\r\n" + c.console_after_banner, platform.console);
  }
}

// What the error file may replace: nothing, an empty file, an earlier log
// of one of the tools; never a file of the run or any other file.
TEST(Frame, TheErrorFileReplacesOnlyAnEmptyFileOrAnEarlierLog) {
  const struct Case {
    std::string stored;  // under err.txt; "-" for no file
    std::vector<std::string> arguments;
    bool written;
  } cases[] = {
      {"-", {"/e", "err.txt", "a"}, true},
      {"", {"/e", "err.txt", "a"}, true},
      {"\r\nDBKC \xFE old", {"/e", "err.txt", "a"}, true},
      {"\r\nDBKL \xFE old", {"/e", "ERR.TXT", "a"}, true},
      {"\r\nILCV v1.0 \xFE old", {"/e", "err.txt", "a"}, true},
      {"\r\nSAMP \xFE old", {"/e", "err.txt", "a"}, false},
      {"\r\nDBKC", {"/e", "err.txt", "a"}, false},
      {"DBKC \xFE old", {"/e", "err.txt", "a"}, false},
      {"my notes", {"/e", "err.txt", "a"}, false},
      {"", {"/e", "err.txt", "ERR.TXT"}, false},
      {"\r\nDBKC \xFE old", {"/e", "err.txt", "err.txt"}, false},
      {"-", {"/e", "out.dat", "a"}, false},
      {"-", {"/e", "OUT.DAT", "a"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + " " + ::testing::PrintToString(c.arguments));
    FakePlatform platform;
    if (c.stored != "-") platform.add_file("err.txt", c.stored);
    SampleProgram program;
    const int code = program_entry(platform, program, c.arguments);
    EXPECT_EQ(c.written, program.ran);
    const std::string log = "\r\nSAMP \xFE sample\r\nWarning: sample\r\n";
    if (c.written) {
      EXPECT_EQ(0, code);
      EXPECT_EQ(log, platform.text_of("err.txt"));
    } else {
      EXPECT_EQ(3, code);
      EXPECT_EQ("\r\nSAMP \xFE sample\r\nCouldn't open error file.\r\n", platform.console);
      EXPECT_EQ(c.stored == "-" ? 0u : 1u, platform.files.size());
      if (c.stored != "-") {
        EXPECT_EQ(c.stored, platform.text_of("err.txt"));
      }
    }
  }
}

}  // namespace
}  // namespace dbk
