// The compiler's share of the frame: its texts, its command line, the loop
// over the sources and the steps that compile one found source.
#include <algorithm>
#include <map>

#include "compiler.h"
#include "messages.h"
#include "switches.h"
#include "text.h"

namespace dbk {
namespace {

const ProgramTexts compiler_texts{
    "\r\nDBKC \xFE Norton Guide database compiler \xFE v1.0 September 1994\r\n",
    "Usage: DBKC [/?][/D][/Efile][/Wnn][/S] source [source...]",
    "\r\n"
    "  /?  This message. More in DBKMAKE.NG.\r\n"
    "  /D  Output object files to current directory\r\n"
    "      (default = source's dir).\r\n"
    "  /E  Specifies file to echo error and warning\r\n"
    "      messages to (default = std. output).\r\n"
    "  /W  Warn if entry length > nn kilobytes (nn 4 - 17).\r\n"
    "  /S  No statistics.\r\n"
    "  Source is ascii text file to be compiled (* ? ok).\r\n"
    "  Output (object file) will be source.NGO.\r\n"
    "\r\n"};

bool is_digit(Byte c) { return c >= '0' && c <= '9'; }

// /Wnn: one digit when a blank or the end follows it, else two.
Status parse_warn_limit(CommandTail& tail, CompilerSettings& settings) {
  if (tail.skip_blanks()) return Status::failed;
  const Byte first = tail.take();
  if (!is_digit(first)) return Status::failed;
  unsigned kilobytes = first - '0';
  if (is_blank(tail.peek()) == CharClass::other) {
    const Byte second = tail.take();
    if (!is_digit(second)) return Status::failed;
    kilobytes = kilobytes * 10 + (second - '0');
  }
  const unsigned limit = kilobytes * 1024;
  if (limit >= 4096 && limit <= 17000) settings.warn_limit = static_cast<std::uint16_t>(limit);
  return Status::ok;
}

Status parse_compiler_switch(Byte letter, CommandTail& tail, CompilerSettings& settings) {
  switch (letter) {
    case 'd':
      settings.output_beside_source = !settings.output_beside_source;
      return Status::ok;
    case 's':
      settings.show_statistics = !settings.show_statistics;
      return Status::ok;
    case 'w':
      return parse_warn_limit(tail, settings);
    default:
      return Status::failed;
  }
}

std::size_t file_name_start(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

bool has_object_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot + 1);
  return extension == "ngo" || extension == "ng";
}

// The object file of a source: in the source's directory as the command
// line gave it, or with /D in the current one; the file name up to its
// first '.', lowered, and ".ngo".
std::string object_name_of(const CompilerSettings& settings, std::string_view directory,
                           std::string_view listed_name) {
  std::string name = settings.output_beside_source ? std::string(directory) : std::string();
  const std::string file = lowered(listed_name);
  name += std::string_view(file).substr(0, file.find('.'));
  name += ".ngo";
  return name;
}

void print_statistics(CompilerContext& ctx) {
  const SourceCounters& counters = ctx.counters;
  MessageTemplate list("  List entries: _____, long entries: _____, source lines: _____");
  list.fill(0, counters.short_count);
  list.fill(1, counters.long_count);
  list.fill(2, counters.line_number);
  message_line(ctx.run, list.text());
  MessageTemplate xref("  Xref:  !file: _____, ext. seealso: _____, int. seealso: _____");
  xref.fill(0, counters.file_ref_count);
  xref.fill(1, counters.ext_seealso_count);
  xref.fill(2, counters.int_seealso_count);
  message_line(ctx.run, xref.text());
}

// A file known by the directory that holds it and its name there. The
// directory is known by what the system says it is, so that two ways of
// writing it ("sub/", "Sub/", "./sub/") give one place; by its lowered text
// only where the system cannot tell.
struct FilePlace {
  bool identified = false;
  NameIdentity::Kind kind = NameIdentity::Kind::absent;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string directory;  // the identity's name, or the lowered text
  std::string name;

  auto operator<=>(const FilePlace&) const = default;
};

FilePlace directory_place(RunContext& run, const std::string& directory) {
  FilePlace place;
  const std::optional<NameIdentity> identity = run.platform.identify_name(directory.empty() ? "." : directory);
  if (identity) {
    place.identified = true;
    place.kind = identity->kind;
    place.device = identity->device;
    place.inode = identity->inode;
    place.directory = identity->absent_name;
  } else {
    place.directory = lowered(directory);
  }
  return place;
}

FilePlace file_place(FilePlace directory, std::string name) {
  directory.name = std::move(name);
  return directory;
}

// A source found on the command line. It is opened as the directory
// listed it; its path, lowercased, names it in messages. Two listed names
// that differ only in case give one path, and so one object file name.
struct FoundSource {
  std::string path;
  std::size_t name_part = 0;
  std::string directory;    // as the command line gave it
  std::string listed_name;  // byte for byte as the directory holds it
  FilePlace place;          // the directory's place, with the listed name
};

// The sources named on the command line, one after the other; each name
// may be a pattern. A name that finds nothing is told and passed over.
class SourceSearch {
 public:
  explicit SourceSearch(RunContext& run) : run_(run) {}

  std::optional<FoundSource> next() {
    if (searching_ && succeeded(run_.platform.find_next(record_))) return found();
    searching_ = false;
    while (argument_ < run_.argument_area.size()) {
      const std::string& name = run_.argument_area[argument_++];
      name_part_ = file_name_start(name);
      if (succeeded(run_.platform.find_first(name, record_))) {
        directory_ = name.substr(0, name_part_);
        directory_place_ = directory_place(run_, directory_);
        searching_ = true;
        return found();
      }
      // The guide cannot be built without it: an error, though the run goes on.
      write_message(run_, "File not found: ");
      message_line(run_, lowered(name));
      add_count(run_.total_errors);
    }
    return std::nullopt;
  }

 private:
  FoundSource found() const {
    return {lowered(directory_) + lowered(record_.file_name), name_part_, directory_, record_.file_name,
            file_place(directory_place_, record_.file_name)};
  }

  RunContext& run_;
  std::size_t argument_ = 0;
  FindRecord record_;
  std::string directory_;
  FilePlace directory_place_;
  std::size_t name_part_ = 0;
  bool searching_ = false;
};

// The object files of the run, each with the source it is made from: a
// source is compiled once, and an object file is made from one source
// only, the first that names it; a second would overwrite the first's.
class ObjectsOfRun {
 public:
  enum class Claim { taken, same_source, other_source };

  explicit ObjectsOfRun(RunContext& run) : run_(run) {}

  Claim claim(const FoundSource& source, const std::string& object_name) {
    const auto [place, fresh] = sources_.try_emplace(object_place(object_name), source.place);
    if (fresh) return Claim::taken;
    return place->second == source.place ? Claim::same_source : Claim::other_source;
  }

 private:
  // The object files of a run mostly share one directory: it is looked
  // up once while it stays the same.
  FilePlace object_place(const std::string& object_name) {
    const std::size_t name_start = file_name_start(object_name);
    const std::string_view directory = std::string_view(object_name).substr(0, name_start);
    if (!directory_ || directory != directory_text_) {
      directory_text_ = directory;
      directory_ = directory_place(run_, directory_text_);
    }
    return file_place(*directory_, object_name.substr(name_start));
  }

  RunContext& run_;
  std::string directory_text_;
  std::optional<FilePlace> directory_;
  std::map<FilePlace, FilePlace> sources_;  // by object file
};

// A source whose object file another source of the run has: it is not
// compiled, and counts an error.
void report_object_of_another_source(RunContext& run, const FoundSource& source,
                                     const std::string& object_name) {
  write_message(run, "Error: ");
  write_message(run, source.directory + source.listed_name);
  write_message(run, " not compiled: ");
  write_message(run, object_name);
  message_line(run, " is another source's object file.");
  add_count(run.total_errors);
  flush_console(run);
}

enum class SourceOutcome { next, stop_run };

void input_error_of_source(CompilerContext& ctx) {
  write_message(ctx.run, "Error on input.");
  message_line(ctx.run, ctx.source_path);
}

// A name of an object file or a database cannot be a source.
Status check_source_name(CompilerContext& ctx) {
  if (!has_object_extension(std::string_view(ctx.source_path).substr(ctx.name_part))) return Status::ok;
  message_line(ctx.run, "Source file cannot have '.ngo' or '.ng' extension.");
  return Status::failed;
}

// Opens the source found, the very file that was listed.
Status open_source(CompilerContext& ctx, const FoundSource& found) {
  const std::optional<Handle> input = ctx.run.platform.open_listed(found.directory, found.listed_name);
  if (!input) {
    input_error_of_source(ctx);
    return Status::failed;
  }
  ctx.source_stamp = ctx.run.platform.file_stamp(*input);
  ctx.window.reset(*input, source_size(ctx));
  return Status::ok;
}

// A source read twice must not change between the readings (nor while it
// is read the second time): its size and time of change are as at the start.
bool source_unchanged(CompilerContext& ctx) {
  if (ctx.whole_source_in_window) return true;
  const std::optional<Platform::FileStamp> now = ctx.run.platform.file_stamp(ctx.window.input_handle);
  if (now && ctx.source_stamp && *now == *ctx.source_stamp) return true;
  input_error_of_source(ctx);
  count_error(ctx);
  return false;
}

// A source larger than the window is read a second time, from its start.
Status rewind_source(CompilerContext& ctx) {
  if (ctx.whole_source_in_window || ctx.run.platform.seek_start(ctx.window.input_handle, 0))
    return Status::ok;
  message_line(ctx.run, "Error: Seek failed.");
  return Status::failed;
}

// Closes the object file, complete or not, and shows the statistics.
SourceOutcome close_object_file(CompilerContext& ctx) {
  ctx.run.platform.close_file(*ctx.output_handle);
  ctx.output_handle.reset();
  if (ctx.settings.show_statistics) print_statistics(ctx);
  return SourceOutcome::next;
}

// An object file left incomplete by a failed write (or never created) is
// an error of this source even where no message counted one.
SourceOutcome object_file_failed(CompilerContext& ctx) {
  if (ctx.counters.source_errors == 0) count_error(ctx);
  return SourceOutcome::next;
}

SourceOutcome object_file_left_incomplete(CompilerContext& ctx) {
  (void)close_object_file(ctx);
  return object_file_failed(ctx);
}

// The passes of one open source, each followed by its checkpoint.
SourceOutcome compile_source(CompilerContext& ctx) {
  // Pass 1 reads the source once: its kind, the order of its keyword lines,
  // its short texts and references. A source with errors gets no object file.
  if (failed(reading_pass(ctx)) || ctx.counters.source_errors != 0) return SourceOutcome::next;
  // Passes 2 and 3 read it again; a source that cannot be rewound stops the
  // run, one that changed since pass 1 gets no object file.
  if (failed(rewind_source(ctx))) return SourceOutcome::stop_run;
  if (!source_unchanged(ctx)) return SourceOutcome::next;
  // The object file is created, marked incomplete.
  if (failed(create_object_file(ctx))) return object_file_failed(ctx);
  // Pass 2 writes every block, with what is known patched in before it
  // goes; a source changed while it was read leaves the object incomplete.
  if (failed(writing_pass(ctx)) || !source_unchanged(ctx)) return object_file_left_incomplete(ctx);
  // Pass 3 writes what needs the whole file, then marks the file complete.
  if (failed(xref_pass(ctx))) return object_file_left_incomplete(ctx);
  // The object file is closed and the source's statistics shown.
  return close_object_file(ctx);
}

// The source's counts reach the run's totals, and what it told the console
// goes out.
void end_source(CompilerContext& ctx, SourceOutcome outcome) {
  ctx.run.platform.close_file(ctx.window.input_handle);
  add_count(ctx.run.total_errors, ctx.counters.source_errors);
  add_count(ctx.run.total_warnings, ctx.counters.source_warnings);
  if (outcome == SourceOutcome::next) {
    new_line(ctx.run);
    new_line(ctx.run);
  }
  flush_console(ctx.run);
}

}  // namespace

const ProgramTexts& CompilerProgram::texts() const { return compiler_texts; }

Status CompilerProgram::parse_command_line(RunContext& run, CommandTail& tail) {
  settings_ = CompilerSettings{};
  const SwitchHandlers handlers{
      [&](CommandTail& names) {
        run.argument_area.push_back(names.read_name_as_written());
        return Status::ok;
      },
      [&](Byte letter, CommandTail& rest) { return parse_compiler_switch(letter, rest, settings_); }};
  if (failed(read_switches(run, tail, handlers))) return Status::failed;
  if (run.help_requested) return Status::ok;
  return run.argument_area.empty() ? Status::failed : Status::ok;
}

// Every source that the names on the command line find, and the object
// file each would get.
std::vector<std::string> CompilerProgram::files_of_run(RunContext& run) {
  std::vector<std::string> files;
  for (const std::string& name : run.argument_area) {
    const std::string directory = name.substr(0, file_name_start(name));
    FindRecord record;
    for (Status found = run.platform.find_first(name, record); succeeded(found);
         found = run.platform.find_next(record)) {
      files.push_back(directory + record.file_name);
      files.push_back(object_name_of(settings_, directory, record.file_name));
    }
  }
  return files;
}

Status CompilerProgram::run_program(RunContext& run) {
  SourceSearch sources(run);
  ObjectsOfRun objects(run);
  while (const std::optional<FoundSource> found = sources.next()) {
    // Each source has a context of its own: nothing of one reaches the next.
    CompilerContext ctx(run, settings_, found->path, found->name_part);
    // A name the compiler cannot take stops the run.
    if (failed(check_source_name(ctx))) {
      flush_console(run);
      return Status::failed;
    }
    // One source gives one object file, and one object file comes from one
    // source: a source named again is passed over, another source of the
    // same object file is an error.
    ctx.object_name = object_name_of(settings_, found->directory, found->listed_name);
    const ObjectsOfRun::Claim claim = objects.claim(*found, ctx.object_name);
    if (claim == ObjectsOfRun::Claim::same_source) continue;
    if (claim == ObjectsOfRun::Claim::other_source) {
      report_object_of_another_source(run, *found, ctx.object_name);
      continue;
    }
    // A source that cannot be opened stops the run.
    if (failed(open_source(ctx, *found))) {
      flush_console(run);
      return Status::failed;
    }
    // The passes, from reading the source to its complete object file.
    const SourceOutcome outcome = compile_source(ctx);
    end_source(ctx, outcome);
    if (outcome == SourceOutcome::stop_run) return Status::failed;
  }
  return Status::ok;
}

}  // namespace dbk
