#include "rebuild_model.h"

#include <algorithm>
#include <cstddef>

#include "source_writing.h"

namespace dbk {

namespace {

// The name of the field of a record header that holds byte `at`: each
// runs up to where the next begins.
const char* header_field(std::size_t at) {
  static constexpr struct {
    std::size_t end;
    const char* name;
  } fields[] = {{offsetof(BlockHeader, body_size), "kind"},
                {offsetof(BlockHeader, count), "body size"},
                {offsetof(BlockHeader, see_also_offset), "count"},
                {offsetof(BlockHeader, parent_index), "see-also offset"},
                {offsetof(BlockHeader, parent_position), "parent index"},
                {offsetof(BlockHeader, menu_index), "parent position"},
                {offsetof(BlockHeader, item_index), "menu index"},
                {offsetof(BlockHeader, previous_position), "item index"},
                {offsetof(BlockHeader, next_position), "previous position"},
                {sizeof(BlockHeader), "next position"}};
  for (const auto& field : fields)
    if (at < field.end) return field.name;
  return "header";
}

// The fixed bytes of the database header begin with the completion marker.
constexpr std::size_t marker_at = offsetof(DatabaseHeader, signature);
constexpr std::size_t family_end = marker_at + sizeof(DatabaseHeader::signature);

// A record header as stored, into `bytes` (which it replaces).
void put_header(std::vector<Byte>& bytes, const BlockHeader& header) {
  bytes.clear();
  append_record(bytes, header);
}

template <std::size_t N>
void put_field(std::array<Byte, N>& field, const StoredText& text) {
  field.fill(0);
  std::copy_n(text.begin(), std::min(text.size(), N - 1), field.begin());
}

}  // namespace

RebuildModel::RebuildModel(const Examination& examination, const LinkPlan& plan, ShortTextCache& texts,
                           RebuildDifferences& differences)
    : examination_(examination), index_(examination.index), plan_(plan), texts_(texts), differences_(differences),
      expected_header_(make_database_header()), rebuilt_size_(examination.index.records.size(), 0) {
  expected_header_.menu_count = index_.database_header.menu_count;
}

void RebuildModel::expect_title(const std::string& written) {
  put_field(expected_header_.title, stored_title(written));
}

void RebuildModel::expect_credit_line(std::size_t k, const std::string& written) {
  put_field(expected_header_.credits[k], stored_credit_line(written));
}

void RebuildModel::expect_menu(std::size_t m, const std::vector<std::string>& texts) {
  assemble_menu_record(expected_menus_, m + 1, texts);
}

std::uint32_t RebuildModel::part_base(std::size_t p) const {
  return plan_.parts[p].placeholder() ? no_position : records()[plan_.parts[p].first].offset;
}

void RebuildModel::model_short_list(std::size_t p) {
  const Part& part = plan_.parts[p];
  std::vector<Byte> body;
  std::size_t text_at = sizeof(ShortRecord) * part.shorts.size();
  const std::vector<StoredText>& rebuilt = texts_.of(plan_.parts, p).rebuilt;
  for (std::size_t k = 0; k < part.shorts.size(); ++k) {
    ShortRecord entry;
    entry.text_offset = static_cast<std::uint16_t>(text_at);
    entry.target = part.shorts[k].rebuilt_target();
    append_record(body, entry);
    text_at += rebuilt[k].size() + 1;
  }
  for (const StoredText& text : rebuilt) put_text(body, text);
  BlockHeader header{};
  header.kind = block_short_list;
  header.body_size = static_cast<std::uint16_t>(body.size());
  header.count = static_cast<std::uint16_t>(part.shorts.size());
  header.see_also_offset = 0;
  header.parent_index = part.parent == no_index ? no_parent : part.parent_short;
  header.parent_position = part.parent == no_index ? no_position : part_base(part.parent);
  header.menu_index = static_cast<std::uint16_t>(part.menu);
  header.item_index = static_cast<std::uint16_t>(part.item);
  header.previous_position = 0;
  header.next_position = 0;
  compare_record(part.first, header, body);
}

void RebuildModel::model_long_entry(std::size_t p, std::size_t record, std::uint16_t owner, std::size_t count,
                                    ConstBytes lines, const std::vector<NameChoice>* names,
                                    const std::vector<Byte>& stored_body) {
  const Part& part = plan_.parts[p];
  const bool single = records()[part.first].kind() == block_long_entry;
  std::vector<Byte>& body = rebuilt_body_;
  body.assign(lines.begin(), lines.end());
  const std::size_t lines_size = body.size();
  if (names) {
    append_record(body, ul16(static_cast<std::uint16_t>(names->size())));
    for (const NameChoice& name : *names) append_record(body, ul32(name.target));
    for (const NameChoice& name : *names) put_text(body, name.stored);
    body.push_back(0);
  }
  // One empty line is stored without a body.
  if (!names && count == 1 && lines.size() == 1) body.clear();
  BlockHeader header{};
  header.kind = block_long_entry;
  header.body_size = static_cast<std::uint16_t>(body.size());
  header.count = static_cast<std::uint16_t>(count);
  header.see_also_offset = static_cast<std::uint16_t>(names ? lines_size : 0);
  header.parent_index = single ? no_parent : owner;
  header.parent_position = single ? no_position : part_base(p);
  header.menu_index = static_cast<std::uint16_t>(part.menu);
  header.item_index = static_cast<std::uint16_t>(part.item);
  // The long entries of a source form a chain in the order written; they
  // are modelled in that order, so the search begins behind the last.
  const std::vector<std::size_t>& chain = part.written;
  if (chain_part_ != p || chain_at_ >= chain.size()) chain_at_ = 0;
  chain_part_ = p;
  auto here = std::find(chain.begin() + static_cast<std::ptrdiff_t>(chain_at_), chain.end(), record);
  if (here == chain.end()) here = std::find(chain.begin(), chain.end(), record);
  chain_at_ = static_cast<std::size_t>(here - chain.begin());
  const bool first = single || here == chain.begin() + 1;
  const bool last = single || here == chain.end() - 1;
  header.previous_position = first ? no_position : records()[*(here - 1)].offset;
  header.next_position = last ? no_position : records()[*(here + 1)].offset;
  compare_record(record, header, body, &stored_body);
}

// `stored_body` is the record's body when the caller has read it.
void RebuildModel::compare_record(std::size_t record, const BlockHeader& header, const std::vector<Byte>& body,
                                  const std::vector<Byte>* stored_body) {
  const RecordEntry& entry = records()[record];
  if (stored_body == nullptr) {
    read_record_body(examination_.file(), entry, actual_body_);
    stored_body = &actual_body_;
  }
  rebuilt_size_[record] = sizeof(BlockHeader) + body.size();
  std::vector<Byte>& expected = expected_record_;
  std::vector<Byte>& actual = actual_record_;
  put_header(expected, header);
  put_header(actual, entry.header);
  // Most records are alike throughout.
  if (expected == actual && body == *stored_body) return;
  expected.insert(expected.end(), body.begin(), body.end());
  actual.insert(actual.end(), stored_body->begin(), stored_body->end());
  const std::size_t common = std::min(expected.size(), actual.size());
  for (std::size_t at = 0; at < common; ++at) {
    // The first difference at once, and the next behind one told before.
    at = static_cast<std::size_t>(std::mismatch(expected.begin() + static_cast<std::ptrdiff_t>(at),
                                                expected.begin() + static_cast<std::ptrdiff_t>(common),
                                                actual.begin() + static_cast<std::ptrdiff_t>(at))
                                      .first -
                                  expected.begin());
    if (at >= common) break;
    const std::size_t offset = entry.offset + at;
    if (differences_.covered(offset)) continue;
    differences_.add(offset,
                     at < sizeof(BlockHeader) ? std::string("the ") + header_field(at) + " of the record"
                                              : "the text of the record, as dbkc stores it from the source",
                     record);
    return;
  }
  if (expected.size() != actual.size())
    size_differs(entry.offset + common, "record", expected.size(), actual.size(), record);
}

void RebuildModel::size_differs(std::size_t offset, const char* what, std::size_t rebuilt, std::size_t stored,
                                std::size_t record) {
  differences_.add(offset,
                   std::string("the rebuilt ") + what + " has " + std::to_string(rebuilt) + " bytes, this one " +
                       std::to_string(stored) + "; every position behind it moves",
                   record);
}

void RebuildModel::compare_header_and_menus() {
  std::vector<Byte> expected, actual;
  append_record(expected, expected_header_);
  append_record(actual, index_.database_header);
  for (std::size_t at = 0; at < expected.size(); ++at) {
    if (expected[at] == actual[at]) continue;
    // dbkl writes the NG family alone; run_decompile_database says so.
    if (at < family_end && index_.family == DatabaseFamily::eh) continue;
    const char* why = at == marker_at            ? "the database is marked incomplete; the rebuilt one is complete"
                      : at < database_title_at   ? "the fixed bytes of the header"
                      : at < database_credits_at ? "the title, as dbkl stores it from the link file"
                                                 : "the credit lines, as dbkl stores them from the link file";
    differences_.add(at, why);
    if (at < database_title_at) continue;
    // One difference for the title and for each credit line.
    at = at < database_credits_at ? database_credits_at - 1
                                  : database_credit_at((at - database_credits_at) / credit_line_size + 1) - 1;
  }
  std::size_t item_number = 0;
  for (std::size_t m = 0; m < plan_.menus.size(); ++m) {
    for (std::size_t i = 0; i < plan_.menus[m].item_positions.size(); ++i)
      set_menu_item_position(expected_menus_, m, i, part_base(plan_.item_parts[item_number++]));
    const ConstBytes rebuilt = menu_records(expected_menus_, m + 1).subspan(expected_menus_.menu_starts[m]);
    const RecordEntry& entry = records()[m];
    std::vector<Byte> actual_menu;
    put_header(actual_menu, entry.header);
    const std::vector<Byte> body = record_body(examination_.file(), entry);
    actual_menu.insert(actual_menu.end(), body.begin(), body.end());
    rebuilt_size_[m] = rebuilt.size();
    const std::size_t common = std::min(rebuilt.size(), actual_menu.size());
    for (std::size_t at = 0; at < common; ++at)
      if (rebuilt[at] != actual_menu[at] && !differences_.covered(entry.offset + at)) {
        differences_.add(entry.offset + at, "the menu, as dbkl stores it from the link file", m);
        break;
      }
    if (rebuilt.size() != actual_menu.size())
      size_differs(entry.offset + common, "menu", rebuilt.size(), actual_menu.size(), m);
  }
}

// The records at the places dbkl puts them: header, menus, then each
// linked source's records in the order written.
void RebuildModel::compare_layout() {
  std::size_t at = sizeof(DatabaseHeader);
  std::vector<std::size_t> placed;
  for (std::size_t m = 0; m < plan_.menus.size(); ++m) placed.push_back(m);
  for (const std::size_t p : plan_.order)
    for (const std::size_t r : plan_.parts[p].written) placed.push_back(r);
  for (const std::size_t r : placed) {
    if (records()[r].offset != at) {
      differences_.add(records()[r].offset,
                       "dbkl places this record at " + std::to_string(at) + "; every position from here on differs", r);
      return;
    }
    at += rebuilt_size_[r] != 0 ? rebuilt_size_[r] : sizeof(BlockHeader) + records()[r].header.body_size;
  }
  if (at != index_.file_size)
    differences_.add(std::min(at, index_.file_size),
                     "the rebuilt database has " + std::to_string(at) + " bytes, this one " +
                         std::to_string(index_.file_size));
}

}  // namespace dbk
