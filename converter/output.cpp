// Numbered guide source files, the interrupt index, the menus and the link
// file. Entry text is staged; the index and the link file are written
// directly. Each file is written under a temporary name and takes its own
// when it is closed complete; one that fails is removed, and the files
// completed before it stay.
#include <string>

#include "converter.h"
#include "messages.h"
#include "text_lines.h"

namespace dbk {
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

std::string two_hex_digits(std::uint8_t value) {
  constexpr char digits[] = "0123456789ABCDEF";
  return {digits[value >> 4], digits[value & 0x0F]};
}

Status cannot_open(ConverterContext& ctx, const std::string& path) {
  write_console(ctx.run, "Cannot open file: ");
  message_line(ctx.run, path);
  return Status::failed;
}

Status create_output(ConverterContext& ctx, const std::string& name, Handle& handle) {
  const std::string path = ctx.setup.output_directory + name;
  std::optional<Handle> created = ctx.run.platform.create_output(path);
  if (!created) return cannot_open(ctx, path);
  handle = *created;
  return Status::ok;
}

// A complete file takes its name; a name it cannot take is a file that
// could not be opened.
Status commit(ConverterContext& ctx, Handle handle, const std::string& name) {
  if (succeeded(ctx.run.platform.commit_output(handle))) return Status::ok;
  return cannot_open(ctx, ctx.setup.output_directory + name);
}

// The numbered file in hand is complete: every caller has flushed it. One
// already committed stays as it is.
Status commit_numbered_file(ConverterContext& ctx) {
  if (!ctx.output_open) return Status::ok;
  return commit(ctx, ctx.output.output_handle, ctx.output_asc_name);
}

// Writes a whole text directly to a file; a short write is a full disk.
Status write_whole(ConverterContext& ctx, Handle handle, std::string_view text) {
  return write_plain(ctx.run, handle, as_bytes(text));
}

}  // namespace

Status open_next_output(ConverterContext& ctx) {
  if (ctx.indexing) {
    // Only the numbers: the index notes where each short text goes.
    ctx.output_number = ctx.file_number++;
    ctx.output_asc_name = "rb" + three_digits(ctx.output_number) + ".asc";
    ctx.output_ngo_name = "rb" + three_digits(ctx.output_number) + ".ngo";
    ctx.links->file_opened(ctx.output_number);
    return Status::ok;
  }
  const Status committed = commit_numbered_file(ctx);
  if (ctx.output_open) ctx.run.platform.close_file(ctx.output.output_handle);
  ctx.output_open = false;
  if (failed(committed)) return Status::failed;
  const std::string digits = three_digits(ctx.file_number);
  // 32-bit: the numbers never wrap round to overwrite the index file.
  ++ctx.file_number;
  ctx.output_number = ctx.file_number - 1;
  ctx.output_asc_name = "rb" + digits + ".asc";
  ctx.output_ngo_name = "rb" + digits + ".ngo";
  if (ctx.links != nullptr) ctx.links->file_opened(ctx.output_number);
  Handle handle = -1;
  if (failed(create_output(ctx, ctx.output_asc_name, handle))) return Status::failed;
  ctx.output.output_handle = handle;
  ctx.output_open = true;
  return Status::ok;
}

void add_index_item(ConverterContext& ctx, std::size_t range_at) {
  if (range_at >= ctx.setup.range_table.size()) return;
  const InterruptRange& range = ctx.setup.range_table[range_at];
  const std::string low = two_hex_digits(range.low);
  const std::string high = two_hex_digits(range.high);
  const bool continuation = low == ctx.index_low;
  if (!continuation) ctx.index_low = low;
  if (ctx.index_text.size() >= ctx.setup.entry_limit) return;
  ctx.index_text += "!short: Int " + low;
  if (continuation)
    ctx.index_text += " ^b(Cont.)";
  else if (low != high)
    ctx.index_text += " to " + high;
  ctx.index_text += "\r\n!file:" + ctx.output_ngo_name + "\r\n";
  if (ctx.indexing) ctx.links->file_linked(ctx.output_number);
}

// The index takes the number 0 without using up a number of the others.
Status write_index_file(ConverterContext& ctx) {
  if (ctx.index_text.empty()) return Status::ok;
  const std::uint32_t next = ctx.file_number;
  ctx.file_number = 0;
  const Status opened = open_next_output(ctx);
  ctx.file_number = next;
  if (failed(opened) || failed(write_whole(ctx, ctx.output.output_handle, ctx.index_text)))
    return Status::failed;
  return commit_numbered_file(ctx);
}

void add_menu_item(ConverterContext& ctx, std::string_view title) {
  const bool new_menu = ctx.menu_items >= menu_capacity;
  std::string item;
  if (new_menu) item = "!menu: ??\r\n";
  item.append("  ").append(title).append("\t").append(ctx.output_ngo_name).append("\r\n");
  if (ctx.menu_text.size() + item.size() > menu_text_capacity) return;
  ctx.menu_text += item;
  ctx.menu_items = new_menu ? 1 : ctx.menu_items + 1;
  if (new_menu) ++ctx.menus;
  // The linker takes the fixed menu and eight more.
  if (ctx.indexing && ctx.menus <= 8) ctx.links->file_linked(ctx.output_number);
}

// The last step: the numbered file still open is complete too.
Status write_link_file(ConverterContext& ctx) {
  if (failed(commit_numbered_file(ctx))) return Status::failed;
  Handle handle = -1;
  const std::string name = "zovo.lcf";
  if (failed(create_output(ctx, name, handle))) return Status::failed;
  Status status = write_whole(ctx, handle, link_file_text);
  if (succeeded(status)) status = write_whole(ctx, handle, ctx.menu_text);
  if (succeeded(status)) status = commit(ctx, handle, name);
  ctx.run.platform.close_file(handle);
  return status;
}

Status make_room(ConverterContext& ctx, std::size_t count) {
  if (ctx.indexing) return Status::ok;
  if (ctx.output.output_fill + count > ctx.run.staging_area.size()) return flush(ctx);
  return Status::ok;
}

Status stage(ConverterContext& ctx, ConstBytes bytes) {
  if (ctx.indexing) return Status::ok;
  return stage_bytes(ctx.run, ctx.output, bytes);
}

Status stage(ConverterContext& ctx, std::string_view text) { return stage(ctx, as_bytes(text)); }

Status flush(ConverterContext& ctx) { return ctx.indexing ? Status::ok : flush_output(ctx.run, ctx.output); }

Status finish_output(ConverterContext& ctx) {
  if (ctx.indexing) return Status::ok;
  if (failed(flush(ctx))) return Status::failed;
  return commit_numbered_file(ctx);
}

}  // namespace dbk
