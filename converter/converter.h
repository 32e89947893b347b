// The converter's context, passed first to every step: the run, the
// settings, the input, the staged output, and the numbered files, index
// and menus that the steps add to one after another. What only one step
// needs (where the interrupt ranges stand, the entries of a side list) is
// that step's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "input_stream.h"
#include "output_writers.h"
#include "run_context.h"
#include "see_also_links.h"
#include "setup_file.h"

namespace dbk {

constexpr std::size_t menu_text_capacity = 4000;
constexpr std::size_t menu_capacity = 8;
// The short lines of a numbered file of interrupts stay this far below the
// entry limit.
constexpr std::size_t short_list_margin = 512;

struct ConverterContext {
  ConverterContext(RunContext& run_state, const Setup& settings)
      : run(run_state), setup(settings), input(run_state) {}

  RunContext& run;
  const Setup& setup;
  InputStream input;
  StagedOutput output;
  bool output_open = false;
  std::string written;  // text in its written form, on its way to the output
  // With links on: the index, and whether this run only makes it (nothing
  // is read out loud or written, the placing and cutting are the same).
  SeeAlsoLinks* links = nullptr;
  bool indexing = false;

  // Numbered files, the index and the menus.
  std::uint32_t file_number = 1;
  std::uint32_t output_number = 2;  // the number in output_ngo_name
  std::string output_asc_name = "rb002.asc";
  std::string output_ngo_name = "rb002.ngo";
  std::string index_text;
  std::string index_low = "..";
  std::string menu_text;
  std::size_t menu_items = menu_capacity;  // full, so that the first item begins a menu
  std::size_t menus = 0;                   // "!menu: ??" lines in menu_text
};

// Output (numbered files, index, menus, link file).
Status open_next_output(ConverterContext& ctx);
// An item for the range at `range` of the setup's table, if there is one.
void add_index_item(ConverterContext& ctx, std::size_t range);
// "rb000.asc", when the index has an item.
Status write_index_file(ConverterContext& ctx);
void add_menu_item(ConverterContext& ctx, std::string_view title);
Status write_link_file(ConverterContext& ctx);
// Flushes first when `count` more bytes would not fit the staging area.
Status make_room(ConverterContext& ctx, std::size_t count);
Status stage(ConverterContext& ctx, std::string_view text);
Status stage(ConverterContext& ctx, ConstBytes bytes);
Status flush(ConverterContext& ctx);
// The numbered file in hand is whole: flushed, it takes its name now.
Status finish_output(ConverterContext& ctx);

// Input.
Status open_input_file(ConverterContext& ctx, const std::string& name);
// Refuses the run, before anything is written, when one of the input files
// is a file that the run writes ("rbNNN.asc" or "zovo.lcf" in the output
// directory), by name or as the same file under another name.
Status refuse_inputs_among_outputs(ConverterContext& ctx);

// The steps that read the three lists of input files.
Status convert_interrupt_files(ConverterContext& ctx);
Status convert_data_files(ConverterContext& ctx);
Status convert_plain_files(ConverterContext& ctx);

// The whole run, on a setup that parse_setup and prepare_setup made; with
// links on ("xr=1"), an index run first, into `links`, which keeps the
// counts of references and links for whoever asks.
Status run_conversion(RunContext& run, const Setup& setup);
Status run_conversion(RunContext& run, const Setup& setup, SeeAlsoLinks* links);

}  // namespace dbk
