// Pass 3: writes the short records with the positions of their long
// entries, resolves the see-also names that point inside the source, and
// marks the object file complete.
#include <algorithm>
#include <numeric>

#include "compiler.h"
#include "messages.h"
#include "output_writers.h"
#include "text.h"

namespace dbk {
namespace {

constexpr Byte run_marker = 0xFF;
constexpr std::uint32_t short_records_position = first_block_position + sizeof(BlockHeader);

// A short text prepared for matching: leading blanks, space runs and
// attribute codes passed over, runs as two spaces, letters in lower case.
std::string normalised_text(ConstBytes texts, std::size_t offset) {
  std::size_t at = std::min(offset, texts.size());
  const auto byte_at = [&](std::size_t i) { return i < texts.size() ? texts[i] : Byte{0}; };
  for (;;) {
    const Byte c = byte_at(at);
    if (c == ' ') {
      ++at;
    } else if (c == run_marker && byte_at(at + 1) != 0) {
      at += 2;
    } else if (c == '^' && (to_lower(byte_at(at + 1)) == 'b' || to_lower(byte_at(at + 1)) == 'u' ||
                            to_lower(byte_at(at + 1)) == 'r')) {
      at += 2;
    } else {
      break;
    }
  }
  std::string text;
  for (; byte_at(at) != 0; ++at) {
    const Byte c = byte_at(at);
    if (c == run_marker) {
      // One run of blanks, however many pairs it was cut into, matches as two.
      text += "  ";
      while (byte_at(at) == run_marker || byte_at(at) == ' ') {
        if (byte_at(at) == run_marker && byte_at(at + 1) != 0) ++at;  // its count
        ++at;
      }
      --at;
    } else {
      text += static_cast<char>(to_lower(c));
    }
  }
  return text;
}

Status rewrite_short_records(CompilerContext& ctx) {
  if (failed(seek_output(ctx.run, *ctx.output_handle, short_records_position,
                         ctx.counters.source_errors)))
    return Status::failed;
  Bytes staging(ctx.run.staging_area);
  std::size_t at = 0;
  for (const ShortRecord& record : ctx.short_records) {
    if (!write_record(staging, at, record)) return Status::failed;
    at += sizeof(ShortRecord);
  }
  return write_scrambled(ctx.run, *ctx.output_handle, staging.first(at));
}

// The first record, in sorted order, whose text begins with the name.
std::optional<std::size_t> look_up(const std::vector<std::string>& texts,
                                   const std::vector<std::size_t>& order, std::string_view name) {
  for (std::size_t index : order) {
    const std::string& text = texts[index];
    const std::string_view start = std::string_view(text).substr(0, name.size());
    if (start == name) return index;
    // A shorter text compares as if its zero byte followed it.
    const int comparison = start.compare(name);
    if (comparison > 0) return std::nullopt;
  }
  return std::nullopt;
}

Status resolve_internal_see_also(CompilerContext& ctx) {
  if (ctx.internal_names.empty() || ctx.short_records.empty()) return Status::ok;
  const std::size_t names_start = sizeof(ShortRecord) * ctx.short_records.size();
  std::vector<std::string> texts;
  for (const ShortRecord& record : ctx.short_records)
    texts.push_back(normalised_text(ctx.short_texts, record.text_offset - names_start));

  std::vector<std::size_t> order(texts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Byte order as unsigned values; equal texts keep their source order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::lexicographical_compare(
        texts[a].begin(), texts[a].end(), texts[b].begin(), texts[b].end(),
        [](char x, char y) { return static_cast<Byte>(x) < static_cast<Byte>(y); });
  });

  for (const InternalName& name : ctx.internal_names) {
    std::string lowered = name.text;
    for (char& c : lowered) c = to_lower(c);
    if (std::optional<std::size_t> found = look_up(texts, order, lowered)) {
      if (failed(write_dword_at(ctx, name.slot_position, ctx.short_records[*found].target)))
        return Status::failed;
    } else {
      write_message(ctx.run, "Warning: cannot find !seealso: ");
      message_line(ctx.run, name.text);
      count_warning(ctx);
    }
  }
  return Status::ok;
}

}  // namespace

Status xref_pass(CompilerContext& ctx) {
  message_line(ctx.run, "  Pass #3 - xref'ing");
  if (ctx.source_kind == SourceKind::short_list) {
    if (failed(rewrite_short_records(ctx))) return Status::failed;
    if (failed(resolve_internal_see_also(ctx))) return Status::failed;
  }
  return finalise_object_file(ctx);
}

}  // namespace dbk
