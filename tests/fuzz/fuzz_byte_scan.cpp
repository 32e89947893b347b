// Holds every byte search against its one-byte-at-a-time reference on
// arbitrary bytes, and aborts on the first difference. The first six bytes
// of the input choose the byte looked for, the byte in front of the
// buffer, and two positions; the rest is the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../format/byte_scan_reference.h"
#include "byte_scan.h"

namespace {

void require(bool same) {
  if (!same) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dbk;
  if (size < 6) return 0;
  const Byte wanted = data[0], before = data[1];
  const ConstBytes bytes(data + 6, size - 6);
  // Positions up to a little past the buffer, so that both ends are met.
  const std::size_t span = bytes.size() + 3;
  const std::size_t from = (data[2] | std::size_t{data[3]} << 8) % span;
  const std::size_t end = (data[4] | std::size_t{data[5]} << 8) % span;

  for (const Byte byte : {wanted, carriage_return, line_feed}) {
    require(reference::find_byte(bytes, from, end, byte) == find_byte(bytes, from, end, byte));
    require(reference::find_byte(bytes, from, bytes.size(), byte) == find_byte(bytes, from, bytes.size(), byte));
    require(reference::count_byte(bytes, byte) == count_byte(bytes, byte));
    require(reference::find_last_byte(bytes, byte) == find_last_byte(bytes, byte));
  }
  require(reference::has_lone_line_feed(bytes, before) == has_lone_line_feed(bytes, before));
  const LineSweep expected = reference::sweep_line(bytes, from), got = sweep_line(bytes, from);
  require(expected.line_end == got.line_end && expected.needs_encoding == got.needs_encoding);
  return 0;
}
