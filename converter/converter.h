// The state of one conversion run, passed to every routine of the
// converter: the setup, the input, the staged output, the numbered files,
// the index and menus, and where the splitting of the list stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "input_stream.h"
#include "output_writers.h"
#include "run_context.h"
#include "setup_file.h"
#include "text_lines.h"

namespace dbk::ilcv {

enum class EntryKind { none, sections, interrupts };

constexpr std::size_t menu_text_capacity = 4000;
constexpr std::size_t menu_capacity = 8;
// The compiler's bounds on the short list of one guide source.
constexpr std::size_t short_list_margin = 512;
constexpr std::size_t short_entry_capacity = 1000;

struct ConverterState {
  ConverterState(RunContext& run, const Setup& settings)
      : ctx(run), setup(settings), input(run) {}

  RunContext& ctx;
  Setup setup;
  InputStream input;
  FindRecord find_record;
  StagedOutput output;
  bool output_open = false;

  // Numbered files, the index and the menus.
  std::uint32_t file_number = 1;
  std::string output_asc_name = "rb002.asc";
  std::string output_ngo_name = "rb002.ngo";
  std::string index_text;
  std::string index_low = "..";
  std::string menu_text;
  std::size_t menu_items = menu_capacity;  // full, so that the first item begins a menu

  // Interrupt files.
  std::size_t current_range = 0;  // a place in range_table, possibly past its end
  EntryKind current_kind = EntryKind::none;
  std::uint16_t short_list_size = 0;

  // Data and plain files.
  std::uint16_t entry_size = 0;
  std::size_t entry_compiled = 0;  // what the compiler will store of the entry
  bool entry_has_lines = false;
  GeneratedTitles generated;
  std::string list_title;            // the menu title of the file in hand
  std::size_t list_short_size = 0;   // short lines of the current output file
  std::size_t list_short_count = 0;
};

// Output (numbered files, index, menus, link file).
Status open_next_output(ConverterState& state);
Status open_index_output(ConverterState& state);
void add_index_item(ConverterState& state);
Status write_index_file(ConverterState& state);
void add_menu_item(ConverterState& state, std::string_view title);
Status write_link_file(ConverterState& state);
// Flushes first when `count` more bytes would not fit the staging area.
Status make_room(ConverterState& state, std::size_t count);
Status stage(ConverterState& state, std::string_view text);
Status stage(ConverterState& state, ConstBytes bytes);
Status flush(ConverterState& state);

// Input.
Status open_input_file(ConverterState& state, const std::string& name);

// Splitting.
Status convert_interrupt_file(ConverterState& state, const std::string& name);
Status convert_data_file(ConverterState& state, const std::string& name);
Status convert_plain_file(ConverterState& state, const std::string& name);

// Counters that stop at the top instead of wrapping.
inline void add_saturating(std::uint16_t& counter, std::size_t amount) {
  const std::size_t sum = std::size_t{counter} + amount;
  counter = sum > 0xFFFF ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(sum);
}

Status run_conversion(RunContext& ctx, const Setup& setup);

}  // namespace dbk::ilcv
