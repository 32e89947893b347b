// The linker dbkl: its settings, the state of a link, and its passes. One
// LinkerContext per run, passed first as `ctx`; there are no globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database_format.h"
#include "frame.h"
#include "object_records.h"
#include "platform.h"
#include "run_context.h"
#include "status.h"

namespace dbk {

// The input window and the staging area, each, that the frame makes for
// the linker; the staging area is its reference area.
constexpr std::size_t linker_work_area_size = link_reference_area_size;
constexpr std::uint16_t no_offset = 0xFFFF;
constexpr std::size_t block_header_size = sizeof(BlockHeader);
constexpr std::size_t file_table_capacity = 1024;
constexpr std::size_t object_name_list_size = 32768;

// One object file to link. Offsets point into the reference area (the
// staging area), where the reference blocks of linked files are kept.
struct FileRecord {
  std::uint32_t data_position = no_position;  // its first entry record in the database
  std::uint16_t block_copy = no_offset;        // copy of its own reference block
  std::uint16_t referring_block = no_offset;   // copy of the reference block that names it
  std::uint16_t referring_record = no_offset;  // the ReferenceRecord that names it
  // The record of the object file that names it, so that a reference back
  // to one of its own ancestors (a cycle) can be recognised.
  std::uint16_t referring_file = no_offset;
};

// The names of the object files to link, in link order: the menu items'
// names, then those that file references append. Its capacity is that of
// a 32,768-byte list of zero-terminated names ended by a zero byte.
class ObjectNameList {
 public:
  // False, and nothing appended, when the name does not fit.
  bool append(std::string_view name);
  std::size_t size() const { return names_.size(); }
  const std::string& operator[](std::size_t index) const { return names_[index]; }

 private:
  std::vector<std::string> names_;
  std::size_t bytes_used_ = 0;
};

// An object file name as names compare: blind to case, and '\' and '/'
// both separating directories.
std::string comparable_object_name(std::string_view name);

// What the command line asks for; fixed before the link begins.
struct LinkerSettings {
  std::string link_file_name;
  bool show_statistics = true;
};

// The state of one link that outlives the pass that makes it: what pass 1
// reads from the link file, the database that pass 2 builds and pass 3
// completes, and the figures shown at the end. Each pass keeps its working
// state to itself.
struct LinkerContext {
  LinkerContext(RunContext& run_context, const LinkerSettings& link_settings)
      : run(run_context), settings(link_settings), file_table(file_table_capacity) {}

  RunContext& run;
  const LinkerSettings& settings;

  // From pass 1: the link file.
  DatabaseHeader header_area = make_database_header();
  MenuArea menus;
  ObjectNameList object_name_list;
  std::string database_name;

  // From pass 2, for pass 3: where each object file landed and the copies of
  // the reference blocks in the reference area (the staging area).
  std::vector<FileRecord> file_table;
  std::size_t file_table_end = 0;
  std::uint16_t reference_block_count = 0;
  std::optional<Handle> output_handle;

  // Statistics.
  std::uint16_t linked_count = 0;
  std::uint16_t external_file_count = 0;
  std::uint16_t external_seealso_count = 0;
};

// The passes, each announced on standard output and reporting its own
// failures.
Status parse_link_file(LinkerContext& ctx);
Status build_database(LinkerContext& ctx);
Status cross_reference(LinkerContext& ctx);

// Link file names: the extension test of start-up and the database's name.
bool check_link_file_extension(std::string_view link_file_name);
std::string make_database_name(std::string_view link_file_name);

// The database file's frame.
Status create_database(LinkerContext& ctx);
std::optional<std::size_t> write_menus(LinkerContext& ctx);
// Reads the bytes at the database's current position into `place`,
// unscrambled; anything less than all of them is "Error on input.".
Status read_back(LinkerContext& ctx, Bytes place);
Status finalise_database(LinkerContext& ctx);

// The linker as the frame runs it.
class LinkerProgram : public Program {
 public:
  const ProgramTexts& texts() const override;
  std::size_t work_area_size() const override { return linker_work_area_size; }
  bool takes_file_names() const override { return true; }
  Status parse_command_line(RunContext& run, CommandTail& tail) override;
  std::optional<StartupStop> check_names(RunContext& run) override;
  std::vector<std::string> files_of_run(RunContext& run) override;
  Status run_program(RunContext& run) override;

 private:
  LinkerSettings settings_;
};

}  // namespace dbk
