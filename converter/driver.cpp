// The converter's run: the interrupt files, the index "rb000.asc", the side
// lists, the plain texts and the link file, always in this order.
#include "converter.h"
#include "compiled_size.h"
#include "messages.h"
#include "object_records.h"

namespace dbk {
namespace {

Status run_steps(ConverterContext& ctx) {
  // The index's first item names the first range before anything is read.
  add_index_item(ctx, 0);
  // Without an input file nothing is written, not even the link file.
  if (ctx.setup.name_area.empty()) return Status::ok;
  // No output may overwrite a file that is still to be read.
  if (failed(refuse_inputs_among_outputs(ctx))) return Status::failed;
  // Sections and interrupt entries, in the numbered files of their ranges.
  if (failed(convert_interrupt_files(ctx))) return Status::failed;
  // The index of the ranges' files.
  if (failed(write_index_file(ctx))) return Status::failed;
  // The side lists, an entry for each separator line.
  if (failed(convert_data_files(ctx))) return Status::failed;
  // The plain texts, cut only by size.
  if (failed(convert_plain_files(ctx))) return Status::failed;
  // The link file, with a menu item for every side list and plain text.
  if (failed(write_link_file(ctx))) return Status::failed;
  message_line(ctx.run, "  Ok.");
  return Status::ok;
}

// With links on, the run before the writing one: the same steps as far as
// the side lists, placing and cutting every entry as the writing run will,
// but writing nothing; it notes the place of every short text.
Status index_steps(ConverterContext& ctx) {
  ctx.links->file_linked(1);  // the fixed menu names the sections' file
  add_index_item(ctx, 0);
  if (ctx.setup.name_area.empty()) return Status::ok;
  if (failed(refuse_inputs_among_outputs(ctx))) return Status::failed;
  if (failed(convert_interrupt_files(ctx))) return Status::failed;
  return convert_data_files(ctx);
}

Status run_in_context(ConverterContext& ctx, Status (*steps)(ConverterContext&)) {
  const Status status = steps(ctx);
  ctx.input.close();
  if (ctx.output_open) ctx.run.platform.close_file(ctx.output.output_handle);
  return status;
}

}  // namespace

Status run_conversion(RunContext& run, const Setup& setup, SeeAlsoLinks* links) {
  if (setup.see_also_links && links != nullptr) {
    ConverterContext index(run, setup);
    index.links = links;
    index.indexing = true;
    if (failed(run_in_context(index, index_steps))) return Status::failed;
    // The index's "!file:" lines take their room in the linker's reference
    // area first: a header, and a record and a name for each.
    std::size_t items = 0;
    for (std::size_t at = index.index_text.find("!file:"); at != std::string::npos;
         at = index.index_text.find("!file:", at + 1))
      ++items;
    links->finish_index(compiled_block_header + items * (sizeof(ReferenceRecord) + index.output_ngo_name.size() + 1));
  }
  ConverterContext ctx(run, setup);
  if (setup.see_also_links) ctx.links = links;
  return run_in_context(ctx, run_steps);
}

Status run_conversion(RunContext& run, const Setup& setup) {
  SeeAlsoLinks links(static_cast<char>(setup.filler()));
  return run_conversion(run, setup, &links);
}

}  // namespace dbk
