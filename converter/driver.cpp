// The converter's run: the interrupt files, the index "rb000.asc", the side
// lists, the plain texts and the link file, always in this order.
#include "converter.h"
#include "messages.h"

namespace dbk::ilcv {
namespace {

using Converter = Status (*)(ConverterState&, const std::string&);

Status convert_list(ConverterState& state, const NameList& list, Converter convert) {
  for (const std::string& name : state.setup.names_of(list))
    if (failed(convert(state, name))) return Status::failed;
  return flush(state);
}

Status run_steps(ConverterState& state) {
  prepare_setup(state.setup);
  // The index's first item names the first range before anything is read.
  add_index_item(state);
  if (state.setup.name_area.empty()) return Status::ok;

  if (failed(convert_list(state, state.setup.interrupt_files, convert_interrupt_file)))
    return Status::failed;

  if (!state.index_text.empty()) {
    if (failed(open_index_output(state)) || failed(write_index_file(state))) return Status::failed;
  }

  if (failed(convert_list(state, state.setup.data_files, convert_data_file))) return Status::failed;
  if (failed(convert_list(state, state.setup.plain_files, convert_plain_file))) return Status::failed;

  if (failed(write_link_file(state))) return Status::failed;
  message_line(state.ctx, "  Ok.");
  return Status::ok;
}

}  // namespace

Status run_conversion(RunContext& ctx, const Setup& setup) {
  ConverterState state(ctx, setup);
  const Status status = run_steps(state);
  state.input.close();
  if (state.output_open) ctx.platform.close_file(state.output.output_handle);
  return status;
}

}  // namespace dbk::ilcv
