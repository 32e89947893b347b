// Opening the input files of the three lists in the source directory.
#include "converter.h"
#include "messages.h"

namespace dbk::ilcv {

Status open_input_file(ConverterState& state, const std::string& name) {
  state.input.close();
  const std::string path = state.setup.source_directory + name;
  std::optional<Handle> handle;
  if (succeeded(state.ctx.platform.find_first(path, state.find_record)))
    handle = state.ctx.platform.open_read(path);
  if (!handle) {
    message_line(state.ctx, "Cannot open file: ");
    message_line(state.ctx, path);
    return Status::failed;
  }
  state.input.start(*handle, state.find_record.file_size);
  message_line(state.ctx, name);
  return Status::ok;
}

}  // namespace dbk::ilcv
