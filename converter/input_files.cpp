// Opening the input files of the three lists in the source directory.
#include "converter.h"
#include "messages.h"

namespace dbk {

Status open_input_file(ConverterContext& ctx, const std::string& name) {
  ctx.input.close();
  const std::string path = ctx.setup.source_directory + name;
  FindRecord found;
  std::optional<Handle> handle;
  if (succeeded(ctx.run.platform.find_first(path, found))) handle = ctx.run.platform.open_read(path);
  if (!handle) {
    message_line(ctx.run, "Cannot open file: ");
    message_line(ctx.run, path);
    return Status::failed;
  }
  ctx.input.start(*handle);
  // The index pass reads the files once more: the progress line is the writing pass's.
  if (!ctx.indexing) message_line(ctx.run, name);
  return Status::ok;
}

}  // namespace dbk
