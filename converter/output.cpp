// Numbered guide source files, the interrupt index, the menus and the link
// file. Entry text is staged; the index and the link file are written
// directly.
#include <string>

#include "converter.h"
#include "messages.h"

namespace dbk::ilcv {
namespace {

constexpr std::string_view link_file_text =
    "!name:List of interrupts\r\n"
    "'\r\n"
    "!credits:\r\n"
    "Zovo Vadoz's interrupt list version ??\r\n"
    "\r\n"
    "Last change: yyyy-mm-dd\r\n"
    "'\r\n"
    "!menu: /\r\n"
    "  Interrupts    rb000.ngo\r\n"
    "  Lists         rb001.ngo\r\n";

ConstBytes bytes_of(std::string_view text) {
  return ConstBytes(reinterpret_cast<const Byte*>(text.data()), text.size());
}

std::string two_hex_digits(std::uint8_t value) {
  constexpr char digits[] = "0123456789ABCDEF";
  return {digits[value >> 4], digits[value & 0x0F]};
}

Status create_output(ConverterState& state, const std::string& name, Handle& handle) {
  const std::string path = state.setup.output_directory + name;
  std::optional<Handle> created = state.ctx.platform.create_file(path);
  if (!created) {
    write_console(state.ctx, "Cannot open file: ");
    message_line(state.ctx, path);
    return Status::failed;
  }
  handle = *created;
  return Status::ok;
}

// Writes a whole text directly to a file; a short write is a full disk.
Status write_whole(ConverterState& state, Handle handle, std::string_view text) {
  return write_plain(state.ctx, handle, bytes_of(text));
}

}  // namespace

Status open_next_output(ConverterState& state) {
  if (state.output_open) state.ctx.platform.close_file(state.output.output_handle);
  state.output_open = false;
  const std::string digits = three_digits(state.file_number);
  // 32-bit: the numbers never wrap round to overwrite the index file.
  ++state.file_number;
  state.output_asc_name = "rb" + digits + ".asc";
  state.output_ngo_name = "rb" + digits + ".ngo";
  Handle handle = -1;
  if (failed(create_output(state, state.output_asc_name, handle))) return Status::failed;
  state.output.output_handle = handle;
  state.output_open = true;
  return Status::ok;
}

// The index takes the number 0 without using up a number of the others.
Status open_index_output(ConverterState& state) {
  const std::uint32_t next = state.file_number;
  state.file_number = 0;
  const Status status = open_next_output(state);
  state.file_number = next;
  return status;
}

void add_index_item(ConverterState& state) {
  if (state.current_range >= state.setup.range_table.size()) return;
  const InterruptRange& range = state.setup.range_table[state.current_range];
  const std::string low = two_hex_digits(range.low);
  const std::string high = two_hex_digits(range.high);
  const bool continuation = low == state.index_low;
  if (!continuation) state.index_low = low;
  if (state.index_text.size() >= state.setup.entry_limit) return;
  state.index_text += "!short: Int " + low;
  if (continuation)
    state.index_text += " ^b(Cont.)";
  else if (low != high)
    state.index_text += " to " + high;
  state.index_text += "\r\n!file:" + state.output_ngo_name + "\r\n";
}

Status write_index_file(ConverterState& state) {
  return write_whole(state, state.output.output_handle, state.index_text);
}

void add_menu_item(ConverterState& state, std::string_view title) {
  const bool new_menu = state.menu_items >= menu_capacity;
  std::string item;
  if (new_menu) item = "!menu: ??\r\n";
  item.append("  ").append(title).append("\t").append(state.output_ngo_name).append("\r\n");
  if (state.menu_text.size() + item.size() > menu_text_capacity) return;
  state.menu_text += item;
  state.menu_items = new_menu ? 1 : state.menu_items + 1;
}

Status write_link_file(ConverterState& state) {
  Handle handle = -1;
  if (failed(create_output(state, "zovo.lcf", handle))) return Status::failed;
  Status status = write_whole(state, handle, link_file_text);
  if (succeeded(status)) status = write_whole(state, handle, state.menu_text);
  state.ctx.platform.close_file(handle);
  return status;
}

Status make_room(ConverterState& state, std::size_t count) {
  if (state.output.output_fill + count > state.ctx.staging_area.size()) return flush(state);
  return Status::ok;
}

Status stage(ConverterState& state, ConstBytes bytes) {
  return stage_bytes(state.ctx, state.output, bytes);
}

Status stage(ConverterState& state, std::string_view text) { return stage(state, bytes_of(text)); }

Status flush(ConverterState& state) { return flush_output(state.ctx, state.output); }

}  // namespace dbk::ilcv
