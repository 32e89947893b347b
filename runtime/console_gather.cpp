// Gathering of console output, shared by every platform: the streams fill
// here and are written out through the platform's own write.
#include <algorithm>

#include "platform.h"

namespace dbk {

bool ConsoleGather::append(Handle handle, ConstBytes bytes) {
  Stream& stream = handle == stdout_handle ? console() : error_file();
  const std::size_t fill = stream.fill.load();
  if (fill != 0 && stream.handle.load() != handle) return false;
  if (bytes.size() > capacity - fill) return false;
  if (fill == 0) stream.handle.store(handle);
  std::copy(bytes.begin(), bytes.end(), stream.bytes.begin() + static_cast<std::ptrdiff_t>(fill));
  // The count grows only once the bytes are in place: a break handler that
  // runs in between writes the older, whole messages.
  stream.fill.store(fill + bytes.size());
  return true;
}

bool ConsoleGather::holds(Handle handle) const {
  for (const Stream* stream : {&console(), &error_file()})
    if (stream->fill.load() != 0 && stream->handle.load() == handle) return true;
  return false;
}

void Platform::flush_gathered() {
  for (ConsoleGather::Stream* stream : {&console_gather_.console(), &console_gather_.error_file()}) {
    const std::size_t fill = stream->fill.load();
    if (fill == 0) continue;
    // Console and error-file writes are not checked: a lost message changes
    // nothing else.
    (void)write_file(stream->handle.load(), ConstBytes(stream->bytes).first(fill));
    stream->fill.store(0);
  }
}

}  // namespace dbk
