/*
 * Turns an ObjectSpec into the bytes of a guide object file: a six-byte file header, an optional
 * block of short entries, one block per long entry and, if needed, a block of references.
 * plain_object works out the position of each long entry before it writes a block, because blocks
 * point at one another by absolute file offset. Its result is unscrambled, so a test can change a
 * field with put16 or put32 and must then pass the bytes through scrambled before writing them to
 * disk.
 */
#include "object_builder.h"

namespace dbk::testing {
namespace {

// Stands in a position field that points nowhere, such as the previous link of the first long
// entry.
constexpr std::uint32_t none = 0xFFFFFFFFu;

void add16(std::string& bytes, std::uint16_t value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>(value >> 8);
}
void add32(std::string& bytes, std::uint32_t value) {
  add16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
  add16(bytes, static_cast<std::uint16_t>(value >> 16));
}

// Writes 26 bytes, the size that the position sums below rely on. Body size, count and see-also
// offset are narrowed to 16 bits, so they must stay below 65,536.
std::string block_header(std::uint16_t kind, std::size_t body, std::size_t count, std::size_t see_also,
                         std::uint16_t parent_index, std::uint32_t parent, std::uint32_t previous,
                         std::uint32_t next) {
  std::string h;
  add16(h, kind);
  add16(h, static_cast<std::uint16_t>(body));
  add16(h, static_cast<std::uint16_t>(count));
  add16(h, static_cast<std::uint16_t>(see_also));
  add16(h, parent_index);
  add32(h, parent);
  add16(h, 0);
  add16(h, 0);
  add32(h, previous);
  add32(h, next);
  return h;
}

struct EntryBody {
  std::string body;
  // Counted from the start of the body, not of the block; 0 means that there is no list.
  std::size_t see_also_offset = 0;
};

// Targets without a known position become `none` but still take four bytes, so the body has the
// same size with or without `positions`. A list with the one name "X" takes 2 + 4 + 2 + 1 = 9
// bytes: count, target, name and closing zero.
EntryBody entry_body(const EntrySpec& entry, const std::vector<std::uint32_t>& positions) {
  EntryBody out;
  for (const std::string& line : entry.lines) out.body += line + '\0';
  if (!entry.has_see_also) return out;
  out.see_also_offset = out.body.size();
  add16(out.body, static_cast<std::uint16_t>(entry.see_also.size()));
  for (const SeeAlsoSpec& s : entry.see_also)
    add32(out.body, s.target_entry >= 0 && static_cast<std::size_t>(s.target_entry) < positions.size()
                        ? positions[static_cast<std::size_t>(s.target_entry)]
                        : none);
  for (const SeeAlsoSpec& s : entry.see_also) out.body += s.name + '\0';
  out.body += '\0';
  return out;
}

}  // namespace

std::string plain_object(const ObjectSpec& plan) {
  std::string bytes = {'N', 'G', '\0', '\x01', '\x0A', '\0'};
  const bool list = !plan.shorts.empty();
  const std::size_t n = plan.shorts.size();
  std::string texts;
  for (const std::string& text : plan.shorts) texts += text + '\0';
  // A table row takes six bytes, a 16-bit text offset and a 32-bit target. Without short entries
  // the block is left out altogether.
  const std::size_t list_size = list ? 26 + 6 * n + texts.size() : 0;

  // Sizes first: every long entry's position.
  std::vector<std::uint32_t> positions;
  std::uint32_t at = static_cast<std::uint32_t>(6 + list_size);
  std::vector<EntryBody> bodies;
  for (const EntrySpec& entry : plan.entries) {
    positions.push_back(at);
    bodies.push_back(entry_body(entry, {}));
    at += static_cast<std::uint32_t>(26 + bodies.back().body.size());
  }
  // Built a second time because a see-also target may be a later entry, whose position was not yet
  // known in the first round.
  for (std::size_t i = 0; i < plan.entries.size(); ++i) bodies[i] = entry_body(plan.entries[i], positions);

  if (list) {
    bytes += block_header(0, 6 * n + texts.size(), n, 0, 0xFFFF, none, 0, 0);
    // Text offsets count from the start of the block's body, so the first text lies right behind
    // the table: at 12 for two short entries.
    std::size_t offset = 6 * n;
    for (std::size_t i = 0; i < n; ++i) {
      add16(bytes, static_cast<std::uint16_t>(offset));
      std::uint32_t target = none;
      // There is no break, so if several long entries name the same owner, the last one becomes
      // the target.
      for (std::size_t e = 0; e < plan.entries.size(); ++e)
        if (plan.entries[e].owner == static_cast<int>(i)) target = positions[e];
      add32(bytes, target);
      offset += plan.shorts[i].size() + 1;
    }
    bytes += texts;
  }
  for (std::size_t e = 0; e < plan.entries.size(); ++e) {
    const EntrySpec& entry = plan.entries[e];
    const bool chain = list;
    // Long entries are linked to their neighbours only when there is a short list; their parent is
    // then 6, the offset of the list block.
    const std::uint32_t previous = chain && e > 0 ? positions[e - 1] : none;
    const std::uint32_t next = chain && e + 1 < positions.size() ? positions[e + 1] : none;
    bytes += block_header(1, bodies[e].body.size(), entry.lines.size(), bodies[e].see_also_offset,
                          entry.owner >= 0 ? static_cast<std::uint16_t>(entry.owner) : 0xFFFF,
                          list ? 6 : none, previous, next);
    bytes += bodies[e].body;
  }

  // References: file references first, then the external see-also names.
  struct Ref {
    std::uint16_t kind;
    std::string name;
    // `target` is the file offset of the four-byte field that the reference is for, not of the
    // thing referred to.
    std::uint32_t target, parent;
    std::uint16_t short_index;
  };
  std::vector<Ref> refs;
  // 34 is 6 + 26 + 2: file header, block header and the text offset of the first row. Short entry
  // 1 thus has its target field at 40.
  for (const auto& [index, name] : plan.file_references)
    refs.push_back({11, name, static_cast<std::uint32_t>(34 + 6 * index), 6, static_cast<std::uint16_t>(index)});
  for (std::size_t e = 0; e < plan.entries.size(); ++e)
    for (std::size_t k = 0; k < plan.entries[e].see_also.size(); ++k)
      if (!plan.entries[e].see_also[k].external.empty())
        refs.push_back({12, plan.entries[e].see_also[k].external,
                        static_cast<std::uint32_t>(positions[e] + 26 + bodies[e].see_also_offset + 2 + 4 * k),
                        none, 0});
  if (refs.empty()) return bytes;
  std::string names;
  std::string records;
  for (const Ref& r : refs) {
    add16(records, r.kind);
    // Names follow the 14-byte records. With two references, the first being "b.ngo", the name
    // offsets are 28 and 34.
    add16(records, static_cast<std::uint16_t>(14 * refs.size() + names.size()));
    add32(records, r.target);
    add32(records, r.parent);
    add16(records, r.short_index);
    names += r.name + '\0';
  }
  bytes += block_header(10, records.size() + names.size(), refs.size(), 0, 0, 6, 0, 0);
  bytes += records + names;
  return bytes;
}

// Applying it twice gives the original bytes back, so it also unscrambles.
std::string scrambled(std::string bytes) {
  for (char& c : bytes) c = static_cast<char>(c ^ 0x1A);
  return bytes;
}

void put16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  put16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
  put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}
std::uint16_t get16(const std::string& bytes, std::size_t at) {
  // The casts to unsigned char matter where char is signed: a low byte of FFh would otherwise
  // widen to -1 and set the high byte too.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}
std::uint32_t get32(const std::string& bytes, std::size_t at) {
  return get16(bytes, at) | (std::uint32_t{get16(bytes, at + 2)} << 16);
}

// The list block takes 26 + 6 + 5 bytes and puts the long entry at 43; its 26 + 6 bytes bring the
// file to 75.
ObjectSpec one_short_hello() {
  ObjectSpec plan;
  plan.shorts = {" One"};
  plan.entries = {{0, {"Hello"}, false, {}}};
  return plan;
}

}  // namespace dbk::testing
