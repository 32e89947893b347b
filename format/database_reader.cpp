// The reader of databases and object files: the walk that builds the
// index, the decoders of single records and the checks of every position.
#include "database_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "byte_scan.h"
#include "scramble.h"
#include "short_text.h"
#include "text.h"

namespace dbk {

namespace {

constexpr std::size_t short_record_size = sizeof(ShortRecord);
constexpr std::size_t reference_record_size = sizeof(ReferenceRecord);

std::string number(std::size_t value) { return std::to_string(value); }

// Bytes of the file from `offset`, unscrambled, at most `size` of them,
// into `out`, whose memory is used again.
void unscrambled_into(const GuideBytes& file, std::size_t offset, std::size_t size, std::vector<Byte>& out) {
  // Must come before the subtraction below, which would wrap for an offset past the end. Clearing
  // keeps bytes of an earlier read from passing as this one's.
  if (offset >= file.size()) {
    out.clear();
    return;
  }
  // Resized, not cleared first: the bytes it holds are read over, and only
  // room it did not have is filled before.
  out.resize(std::min(size, file.size() - offset));
  // Cuts the buffer to what the read delivered, so a short read shows as a smaller size instead of
  // as stale bytes at the end.
  out.resize(file.read(offset, out));
  scramble(out);
}

std::vector<Byte> unscrambled(const GuideBytes& file, std::size_t offset, std::size_t size) {
  std::vector<Byte> bytes;
  unscrambled_into(file, offset, size, bytes);
  return bytes;
}

// A zero-terminated text inside a body; nothing when it has no zero byte
// there.
std::optional<StoredText> text_in(ConstBytes body, std::size_t offset) {
  if (offset >= body.size()) return std::nullopt;
  const ConstBytes rest = body.subspan(offset);
  const void* zero = std::memchr(rest.data(), 0, rest.size());
  if (zero == nullptr) return std::nullopt;
  return StoredText(as_text(rest.first(static_cast<std::size_t>(static_cast<const Byte*>(zero) - rest.data()))));
}

// The text that a reading in order finds at `offset`: up to its zero
// byte, or up to the end of the body when it has none.
StoredText text_or_rest(ConstBytes body, std::size_t offset) {
  if (offset >= body.size()) return {};
  return StoredText(text_to_zero(body, offset));
}

// Where the reading in order goes on behind the text at `offset`.
std::size_t behind_text(ConstBytes body, std::size_t offset) {
  if (offset >= body.size()) return offset + 1;
  const void* zero = std::memchr(body.data() + offset, 0, body.size() - offset);
  return zero == nullptr ? body.size() + 1 : static_cast<std::size_t>(static_cast<const Byte*>(zero) - body.data()) + 1;
}

StoredText field_text(ConstBytes field) {
  return StoredText(text_to_zero(field, 0));
}

bool has_zero(ConstBytes field) { return std::find(field.begin(), field.end(), Byte{0}) != field.end(); }

class Reporter {
 public:
  Reporter(std::vector<Finding>* problems, std::size_t record) : problems_(problems), record_(record) {}
  void error(std::size_t offset, std::string text) const {
    if (problems_ != nullptr)
      problems_->push_back({static_cast<std::uint32_t>(offset), Severity::error, std::move(text), record_});
  }
  // A text that its offset field and the reading in order give apart.
  void two_readings(std::size_t offset, std::string text, StoredText by_offset, StoredText in_order) const {
    if (problems_ != nullptr)
      problems_->push_back({static_cast<std::uint32_t>(offset), Severity::error, std::move(text), record_,
                            TwoReadings{std::move(by_offset), std::move(in_order)}});
  }

 private:
  std::vector<Finding>* problems_;
  std::size_t record_;
};

// The see-also list that fills `body` from its first byte; `base` is the
// file offset of that byte.
std::optional<SeeAlsoView> decode_see_also(ConstBytes body, std::size_t base, const Reporter& report) {
  constexpr std::size_t at = 0;
  SeeAlsoView list;
  list.offset = static_cast<std::uint32_t>(base + at);
  if (body.size() - at < sizeof(ul16)) {
    report.error(base + at, "see-also list cut short by the end of its record");
    return list;
  }
  std::size_t count = load_u16(body, at);
  // The count, a position per name, then the names.
  std::size_t names = at + sizeof(ul16) + sizeof(ul32) * count;
  if (names > body.size()) {
    report.error(base + at, "see-also count " + number(count) + " needs " +
                                number(sizeof(ul16) + sizeof(ul32) * count) + " bytes, the record has " +
                                number(body.size() - at) + " left");
    return list;
  }
  for (std::size_t k = 0; k < count; ++k) {
    list.targets.push_back(load_u32(body, at + sizeof(ul16) + sizeof(ul32) * k));
    list.target_fields.push_back(static_cast<std::uint32_t>(base + at + sizeof(ul16) + sizeof(ul32) * k));
  }
  for (std::size_t k = 0; k < count; ++k) {
    const std::optional<StoredText> name = text_in(body, names);
    if (!name) {
      report.error(base + std::min(names, body.size()), "see-also name " + number(k + 1) + " of " +
                                                            number(count) + " runs past the end of its record");
      list.names.resize(count);
      return list;
    }
    list.names.push_back(*name);
    names += name->size() + 1;
  }
  if (names >= body.size() || body[names] != 0)
    report.error(base + std::min(names, body.size()), "the see-also list lacks its closing zero byte");
  return list;
}


// Where a long entry's lines end in its body: at its see-also list, if
// the offset of that lies inside the body.
std::size_t lines_end_of(const RecordEntry& entry, ConstBytes body, const Reporter& report) {
  const std::size_t see_also = entry.header.see_also_offset;
  if (see_also == 0) return body.size();
  if (see_also < body.size()) return see_also;
  report.error(entry.offset + offsetof(BlockHeader, see_also_offset),
               "see-also offset " + number(see_also) + " lies outside the body of " + number(body.size()) + " bytes");
  return body.size();
}

// An offset outside the body yields nothing and no finding: lines_end_of, which the callers run
// first on the same body, has reported it already.
std::optional<SeeAlsoView> see_also_in(const RecordEntry& entry, ConstBytes body, const Reporter& report) {
  const std::size_t see_also = entry.header.see_also_offset;
  if (see_also == 0 || see_also >= body.size()) return std::nullopt;
  return decode_see_also(body.subspan(see_also), entry.body_offset() + see_also, report);
}

// An entry of one empty line is stored without a body.
bool one_empty_line(const RecordEntry& entry, ConstBytes body) { return body.empty() && entry.header.count == 1; }

void report_missing_lines(const RecordEntry& entry, std::size_t found, const Reporter& report) {
  report.error(entry.offset + offsetof(BlockHeader, count),
               "count " + number(entry.header.count) + " lines, the text holds " + number(found));
}

// What kinds of record a position may lead to.
enum KindMask : unsigned {
  // Bit k stands for record kind k, so leads_to can test a record against several permitted kinds
  // with one shift and one AND.
  to_short_list = 1u << block_short_list,
  to_long_entry = 1u << block_long_entry,
  to_entry = to_short_list | to_long_entry,
};

std::string kinds_text(unsigned mask) {
  if (mask == to_short_list) return "a short list";
  if (mask == to_long_entry) return "a long entry";
  return "an entry record";
}

// The walk over the file and the checks behind it. The records are walked
// once for the index, and each long entry's text is checked on the way (its
// lines counted, its see-also list read), as its bytes are then at hand;
// check_records then checks every position against the whole index,
// reading only the records that hold positions.
class Walk {
 public:
  Walk(const GuideBytes& file, GuideIndex& index) : file_(file), index_(index) {}

  void run() {
    index_.file_size = file_.size();
    index_.kind = guide_file_kind(file_);
    // The family by the first byte, so that a file cut inside its magic is
    // named for what it begins as.
    const std::vector<Byte> first = stored_bytes(file_, 0, 1);
    if (index_.kind == GuideFileKind::database && first[0] == 'E') index_.family = DatabaseFamily::eh;
    // Every offset in the file is a double word.
    if (file_.size() > no_position) {
      error(0, "larger than 4 GiB, the most a position can reach");
      return;
    }
    if (index_.kind == GuideFileKind::database) {
      if (!read_database_header()) return;
      walk_records(database_header_size, index_.database_header.menu_count);
    } else if (index_.kind == GuideFileKind::object) {
      if (!read_object_header()) return;
      walk_records(first_block_position, 0);
    } else {
      error(0, "neither a database nor an object file: it begins with neither 'NG', 'XG' nor 'EH', "
               "nor with 'NG' scrambled");
      return;
    }
    check_records();
    std::stable_sort(index_.findings.begin(), index_.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
  }

 private:
  void error(std::size_t offset, std::string text, std::size_t record = Finding::no_record) {
    index_.findings.push_back({static_cast<std::uint32_t>(offset), Severity::error, std::move(text), record});
  }
  void warning(std::size_t offset, std::string text, std::size_t record = Finding::no_record) {
    index_.findings.push_back({static_cast<std::uint32_t>(offset), Severity::warning, std::move(text), record});
  }

  template <std::size_t size>
  static std::string hex_bytes(const std::array<Byte, size>& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const Byte b : bytes) {
      if (!out.empty()) out += ' ';
      out += digits[b >> 4];
      out += digits[b & 0x0F];
    }
    return out;
  }

  bool read_database_header() {
    const std::optional<DatabaseHeader> header =
        read_record<DatabaseHeader>(stored_bytes(file_, 0, sizeof(DatabaseHeader)), 0);
    if (!header) {
      error(0, "database header cut short: the file has " + number(file_.size()) + " bytes, the header needs " +
                   number(database_header_size));
      return false;
    }
    index_.database_header = *header;
    index_.complete = header->signature[0] != database_incomplete_marker;
    // What readers read past is told as a warning: the reading goes on.
    if (header->fixed_version != std::array<Byte, 2>{0x00, 0x01} ||
        header->fixed_reserved != std::array<Byte, 2>{0x00, 0x00})
      warning(offsetof(DatabaseHeader, fixed_version),
              "the fixed bytes of the header are " + hex_bytes(header->fixed_version) + " " +
                  hex_bytes(header->fixed_reserved) + ", not 00 01 00 00; readers read on");
    if (header->menu_count == 0 || header->menu_count > max_menus) {
      error(offsetof(DatabaseHeader, menu_count),
            "menu count " + number(header->menu_count) + " is not from 1 to " + number(max_menus));
      if (header->menu_count > max_menus) return false;
    }
    if (!has_zero(header->title))
      warning(database_title_at, "the title fills its 40 bytes with no zero byte; readers show all 40");
    for (std::size_t line = 0; line < credit_line_count; ++line) {
      if (!has_zero(header->credits[line]))
        warning(database_credit_at(line),
                "credit line " + number(line + 1) + " fills its 66 bytes with no zero byte; readers show all 66");
    }
    return true;
  }

  bool read_object_header() {
    std::optional<ObjectHeader> header = read_record<ObjectHeader>(stored_bytes(file_, 0, sizeof(ObjectHeader)), 0);
    if (!header) {
      error(0, "object header cut short: the file has " + number(file_.size()) + " bytes, the header needs " +
                   number(sizeof(ObjectHeader)));
      return false;
    }
    std::vector<Byte> plain = unscrambled(file_, 0, sizeof(ObjectHeader));
    header = read_record<ObjectHeader>(plain, 0);
    index_.object_header = *header;
    const Byte marker = header->signature[object_marker_offset];
    index_.complete = marker == object_complete_marker;
    if (marker != object_complete_marker && marker != object_incomplete_marker)
      error(object_marker_offset,
            "the marker byte is " + number(marker) + ", neither 0 (complete) nor 88 ('X', incomplete)");
    if (header->signature[3] != 0x01 || header->version != 0x000A)
      error(object_version_at, "the version bytes of the header are not 01 0A 00");
    return true;
  }

  void walk_records(std::uint32_t start, std::size_t menus) {
    std::size_t at = start;
    bool references_seen = false;
    while (at < file_.size()) {
      const bool menu = index_.records.size() < menus;
      const std::size_t left = file_.size() - at;
      if (left < sizeof(BlockHeader)) {
        error(at, number(left) + " bytes behind the last record, too few for a record header of 26");
        return;
      }
      unscrambled_into(file_, at, sizeof(BlockHeader), header_bytes_);
      RecordEntry record;
      record.offset = static_cast<std::uint32_t>(at);
      record.header = *read_record<BlockHeader>(header_bytes_, 0);
      const std::size_t number_of_record = index_.records.size();
      if (!kind_allowed(record.kind(), menu)) {
        error(at, unknown_kind_text(record.kind(), menu));
        return;
      }
      if (references_seen) error(at, "a record behind the reference block, which must be the last");
      references_seen = references_seen || record.kind() == block_references;
      record.whole = left - sizeof(BlockHeader) >= record.header.body_size;
      index_.records.push_back(record);
      if (menu) index_.menu_records = index_.records.size();
      if (!record.whole) {
        error(at + offsetof(BlockHeader, body_size),
              "body of " + number(record.header.body_size) + " bytes runs past the end of the file (" +
                  number(left - sizeof(BlockHeader)) + " bytes left)",
              number_of_record);
        return;
      }
      // A long entry's lines are read while its bytes are at hand; its
      // positions wait for the whole index (check_records).
      if (!menu && record.kind() == block_long_entry) check_long_entry_text(number_of_record);
      at = record.end();
    }
    if (index_.records.size() < menus) {
      error(file_.size(), "the file ends after " + number(index_.records.size()) + " of " + number(menus) +
                              " menu records");
    } else if (index_.records.size() == menus) {
      error(file_.size(), "no entry record behind the header" + std::string(menus > 0 ? " and the menus" : ""));
    }
  }

  // What read_long_entry finds, without placing each line: every line
  // ends in a zero byte, so the lines the text holds are its zero bytes.
  void check_long_entry_text(std::size_t record) {
    const RecordEntry& entry = index_.records[record];
    const Reporter report(&index_.findings, record);
    read_record_body(file_, entry, body_);
    const ConstBytes body(body_);
    const ConstBytes lines = body.first(lines_end_of(entry, body, report));
    if (!one_empty_line(entry, body)) {
      const std::size_t found = count_byte(lines, 0);
      // Too few lines stored, and the reader stops short; too many, and
      // readers that take the see-also list to begin behind the counted
      // lines read it from the text.
      if (found != entry.header.count) {
        report_missing_lines(entry, found, report);
      } else if (lines.size() < body.size() && !lines.empty() && lines.back() != 0) {
        const auto last_zero = std::find(lines.rbegin(), lines.rend(), Byte{0});
        report.error(entry.offset + offsetof(BlockHeader, see_also_offset),
                     "see-also offset " + number(lines.size()) + ", where the lines read in order end at " +
                         number(static_cast<std::size_t>(lines.rend() - last_zero)));
      }
    }
    (void)see_also_in(entry, body, report);
  }

  // The place of a record decides as much as its number: among the leading menus only the menu
  // type passes, behind them only entries and, in an object file, the reference block.
  bool kind_allowed(std::uint16_t kind, bool menu) const {
    if (menu) return kind == menu_record_type;
    if (kind == block_short_list || kind == block_long_entry) return true;
    return kind == block_references && index_.kind == GuideFileKind::object;
  }

  std::string unknown_kind_text(std::uint16_t kind, bool menu) const {
    // Names the record by the number it would have had, so this must be called before anything is
    // added to the index.
    if (menu) return "menu record " + number(index_.records.size() + 1) + " has type " + number(kind) + ", not 2";
    if (kind == block_references) return "a reference block (kind 10), which belongs in object files only";
    return "record of unknown kind " + number(kind);
  }

  void check_records() {
    menus_.clear();
    for (std::size_t k = 0; k < index_.records.size(); ++k) {
      const RecordEntry& record = index_.records[k];
      // The walk stops at a record that is not whole, so this can only be the last one, and
      // skipping it leaves no gap in menus_.
      if (!record.whole) continue;
      if (k < index_.menu_records) {
        // Menus lead the index, so menus_ is complete by the time the first entry record looks up
        // its menu and item numbers.
        menus_.push_back(decode_menu(file_, index_, k, &index_.findings));
        check_menu(k, menus_.back());
      } else if (record.kind() == block_short_list) {
        // The decoder adds its own findings about the texts; the list it returns is needed here
        // only for the targets.
        check_short_list(k, decode_short_targets(file_, index_, k, &index_.findings));
      } else if (record.kind() == block_long_entry) {
        check_long_entry(k);
      } else if (record.kind() == block_references) {
        check_references(k, decode_references(file_, index_, k, &index_.findings));
      }
    }
  }

  // A position that is not FFFFFFFFh must lead to the start of a record of
  // one of the kinds asked for. `what` names the field; it is called only
  // to report one that does not, so that a sound file builds no names.
  // `near` is the record it most likely leads to, looked at first.
  template <typename Name>
  void check_position(std::uint32_t value, std::size_t field, std::size_t record, unsigned kinds, const Name& what,
                      std::size_t near = Finding::no_record) {
    if (!leads_to(value, kinds, near)) report_position(value, field, record, kinds, what());
  }

  bool leads_to(std::uint32_t value, unsigned kinds, std::size_t near) const {
    // no_position means that the field leads nowhere, which is allowed in every field checked this
    // way.
    if (value == no_position) return true;
    const std::optional<std::size_t> target = index_.record_at(value, near);
    if (!target) return false;
    const RecordEntry& found = index_.records[*target];
    const bool menu = *target < index_.menu_records;
    // A menu record is never a permitted goal, whatever its kind number. The limit of 16 comes
    // before the shift, because shifting by the width of the type or more is undefined.
    return !menu && found.kind() < 16 && (kinds & (1u << found.kind())) != 0;
  }

  void report_position(std::uint32_t value, std::size_t field, std::size_t record, unsigned kinds,
                       const std::string& what) {
    // Looks up the value again to name the cause: a record of the wrong kind, a place past the end
    // of the file, the middle of a record, or none of these. Position 100 of a database is the
    // last case, as it lies in the file header before the first record.
    const std::optional<std::size_t> target = index_.record_at(value);
    if (target) {
      const RecordEntry& found = index_.records[*target];
      const bool menu = *target < index_.menu_records;
      error(field, what + " " + number(value) + " leads to " + record_kind_name(found.kind(), menu) +
                       ", not to " + kinds_text(kinds), record);
      return;
    }
    if (value >= file_.size()) {
      error(field, what + " " + number(value) + " lies past the end of the file (" + number(file_.size()) +
                       " bytes)", record);
    } else if (const std::optional<std::size_t> inside = index_.record_holding(value)) {
      error(field, what + " " + number(value) + " points into the middle of the record at " +
                       number(index_.records[*inside].offset), record);
    } else {
      error(field, what + " " + number(value) + " leads to no record", record);
    }
  }

  void check_menu(std::size_t record, const MenuView& menu) {
    for (std::size_t item = 0; item < menu.item_positions.size(); ++item)
      check_position(menu.item_positions[item], menu.item_fields[item], record, to_entry,
                     [&] { return "item " + number(item + 1) + " position"; });
  }

  // A database's entry records name the menu item their object file hangs
  // below; an object file's hold zeros there.
  void check_menu_numbers(std::size_t record) {
    const RecordEntry& entry = index_.records[record];
    const std::uint16_t menu = entry.header.menu_index, item = entry.header.item_index;
    if (index_.kind == GuideFileKind::object) {
      if (menu != 0 || item != 0)
        error(entry.offset + offsetof(BlockHeader, menu_index), "menu and item numbers in an object file", record);
      return;
    }
    if (menu == no_menu) {
      warning(entry.offset + offsetof(BlockHeader, menu_index),
              "menu number FFFFh: the entry hangs below no menu; readers read on", record);
    } else if (menu >= menus_.size()) {
      error(entry.offset + offsetof(BlockHeader, menu_index),
            "menu number " + number(menu) + " of " + number(menus_.size()) + " menus", record);
    } else if (item >= menus_[menu].item_positions.size()) {
      error(entry.offset + offsetof(BlockHeader, item_index),
            "item number " + number(item) + " of a menu of " + number(menus_[menu].item_positions.size()) + " items",
            record);
    }
  }

  void check_parent(std::size_t record) {
    const RecordEntry& entry = index_.records[record];
    const std::uint32_t parent = entry.header.parent_position;
    if (parent == no_position) return;
    // The entries of a list follow one another: their parent is the last one's.
    const std::optional<std::size_t> owner = index_.record_at(parent, last_parent_);
    if (owner) last_parent_ = *owner;
    check_position(
        parent, entry.offset + offsetof(BlockHeader, parent_position), record, to_short_list,
        [] { return std::string("parent position"); }, last_parent_);
    if (!owner || index_.records[*owner].kind() != block_short_list) return;
    const std::uint16_t short_index = entry.header.parent_index;
    const RecordEntry& list = index_.records[*owner];
    if (short_index != no_parent && short_index >= list.header.count)
      error(entry.offset + offsetof(BlockHeader, parent_index),
            "parent index " + number(short_index) + " of a short list of " + number(list.header.count) + " entries",
            record);
  }

  void check_short_list(std::size_t record, const std::vector<ShortEntryView>& entries) {
    // In an object file a short entry may lead to a long entry only; in a database it may lead to
    // another short list too.
    const unsigned kinds = index_.kind == GuideFileKind::database ? unsigned{to_entry} : unsigned{to_long_entry};
    // A list's own long entries follow it in the order of its entries.
    std::size_t near = record + 1;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const std::optional<std::size_t> target = index_.record_at(entries[k].target, near);
      // For a list at record 4 whose entries lead to records 5, 6 and 7, near moves along with
      // them and each target is met without a search. An entry that leads nowhere leaves near
      // where it was.
      if (target) near = *target;
      check_position(entries[k].target, entries[k].target_field, record, kinds,
                     [&] { return "short entry " + number(k + 1) + " target"; }, near);
      if (target) ++near;
    }
    check_parent(record);
    check_menu_numbers(record);
  }

  void check_long_entry(std::size_t record) {
    const RecordEntry& header = index_.records[record];
    check_parent(record);
    check_position(
        header.header.previous_position, header.offset + offsetof(BlockHeader, previous_position), record,
        to_long_entry, [] { return std::string("previous position"); }, record - 1);
    check_position(
        header.header.next_position, header.offset + offsetof(BlockHeader, next_position), record, to_long_entry,
        [] { return std::string("next position"); }, record + 1);
    check_menu_numbers(record);
    // The see-also list alone: the walk has read the lines.
    const std::optional<SeeAlsoView> see_also = read_see_also(file_, index_, record);
    if (!see_also) return;
    const unsigned kinds = index_.kind == GuideFileKind::database ? unsigned{to_entry} : unsigned{to_long_entry};
    for (std::size_t k = 0; k < see_also->targets.size(); ++k)
      check_position(see_also->targets[k], see_also->target_fields[k], record, kinds,
                     [&] { return "see-also " + number(k + 1) + " target"; });
  }

  void check_references(std::size_t record, const std::vector<ReferenceView>& references) {
    for (std::size_t k = 0; k < references.size(); ++k) {
      const ReferenceView& reference = references[k];
      const std::string what = "reference " + number(k + 1);
      if (reference.target != no_position) {
        const std::optional<std::size_t> holder = index_.record_holding(reference.target);
        const bool inside = holder && *holder >= index_.menu_records &&
                            index_.records[*holder].kind() != block_references &&
                            reference.target >= index_.records[*holder].body_offset() &&
                            index_.records[*holder].end() - reference.target >= sizeof(ul32);
        if (!inside)
          error(reference.field + offsetof(ReferenceRecord, target),
                what + ": the patched position " + number(reference.target) +
                    " is not inside the body of an entry record",
                record);
      }
      check_position(reference.parent, reference.field + offsetof(ReferenceRecord, parent), record, to_short_list,
                     [&] { return what + ": parent"; });
      if (reference.kind == reference_file && reference.parent != no_position) {
        const std::optional<std::size_t> list = index_.record_at(reference.parent);
        if (list && index_.records[*list].kind() == block_short_list &&
            reference.short_index >= index_.records[*list].header.count)
          error(reference.field + offsetof(ReferenceRecord, short_index),
                what + ": short index " + number(reference.short_index) + " of a short list of " +
                    number(index_.records[*list].header.count) + " entries",
                record);
      }
    }
  }

  // Both are borrowed and must outlive the Walk; the index is filled in place while the file is
  // read.
  const GuideBytes& file_;
  GuideIndex& index_;
  // Decoded in index order by check_records, so menus_[k] belongs to the menu number k that entry
  // headers carry.
  std::vector<MenuView> menus_;
  std::vector<Byte> body_;          // the body being read; its memory serves the next
  std::vector<Byte> header_bytes_;  // likewise for the header being read
  std::size_t last_parent_ = 0;     // the short list that the last parent position led to
};

}  // namespace

// Delivers fewer bytes near the end, and none from the end on: of 10 bytes, a read of 4 at offset
// 8 copies two, returns 2 and leaves the rest of `out` untouched.
std::size_t MemoryBytes::read(std::size_t offset, Bytes out) const {
  if (offset >= bytes_.size()) return 0;
  const std::size_t count = std::min(out.size(), bytes_.size() - offset);
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, out.begin());
  return count;
}

// The counterpart of unscrambled for bytes wanted as they lie in the file. The result may be
// shorter than `size`, so callers must look at its length.
std::vector<Byte> stored_bytes(const GuideBytes& file, std::size_t offset, std::size_t size) {
  if (offset >= file.size()) return {};
  std::vector<Byte> bytes(std::min(size, file.size() - offset));
  bytes.resize(file.read(offset, bytes));
  return bytes;
}

bool GuideIndex::has_errors() const {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& finding) { return finding.severity == Severity::error; });
}

std::size_t GuideIndex::error_count() const {
  return static_cast<std::size_t>(std::count_if(findings.begin(), findings.end(),
                                                [](const Finding& finding) { return finding.severity == Severity::error; }));
}

// The binary search relies on the records being in rising order of offset, which the walk ensures
// by adding them as it moves forward. Only the first byte of a record counts as a match.
std::optional<std::size_t> GuideIndex::record_at(std::uint32_t offset) const {
  const auto found = std::lower_bound(records.begin(), records.end(), offset,
                                      [](const RecordEntry& record, std::uint32_t at) { return record.offset < at; });
  if (found == records.end() || found->offset != offset) return std::nullopt;
  return static_cast<std::size_t>(found - records.begin());
}

std::optional<std::size_t> GuideIndex::record_at(std::uint32_t offset, std::size_t near) const {
  // The hint cannot change the result, only the cost: the record at `near` and the one behind it
  // are compared, and any miss falls back to the search. A hint past the end skips the loop.
  for (std::size_t k = near; k < records.size() && k <= near + 1; ++k)
    if (records[k].offset == offset) return k;
  return record_at(offset);
}

std::optional<std::size_t> GuideIndex::record_holding(std::uint32_t offset) const {
  // Finds the first record that begins behind the offset; the one before it is then the only one
  // that can hold the offset.
  const auto after = std::upper_bound(records.begin(), records.end(), offset,
                                      [](std::uint32_t at, const RecordEntry& record) { return at < record.offset; });
  if (after == records.begin()) return std::nullopt;
  const RecordEntry& record = *(after - 1);
  // A record cut off by the end of the file claims more bytes than there are, so its end is taken
  // no further than the file. The bytes of a record's header count as held by it.
  if (offset >= std::min<std::uint64_t>(record.end(), file_size)) return std::nullopt;
  return static_cast<std::size_t>(after - 1 - records.begin());
}

bool GuideIndex::is_entry(std::size_t record) const {
  if (record < menu_records || record >= records.size()) return false;
  const RecordEntry& entry = records[record];
  return entry.whole && (entry.kind() == block_short_list || entry.kind() == block_long_entry);
}

std::optional<std::size_t> GuideIndex::entry_at(std::uint32_t position) const {
  if (position == no_position) return std::nullopt;
  const std::optional<std::size_t> record = record_at(position);
  if (!record || !is_entry(*record)) return std::nullopt;
  return record;
}

std::optional<std::size_t> GuideIndex::owning_list(std::size_t record) const {
  if (record >= records.size()) return std::nullopt;
  const std::uint32_t parent = records[record].header.parent_position;
  if (parent == no_position) return std::nullopt;
  const std::optional<std::size_t> owner = record_at(parent);
  if (!owner || records[*owner].kind() != block_short_list) return std::nullopt;
  return owner;
}

GuideFileKind guide_file_kind(const GuideBytes& file) {
  const std::vector<Byte> start = stored_bytes(file, 0, 2);
  // A file cut inside the magic is taken for what it begins as, and is
  // then told to be cut.
  if (start.size() == 1) {
    if ((start[0] ^ scramble_key) == 'N') return GuideFileKind::object;
    return begins_database_magic(start) ? GuideFileKind::database : GuideFileKind::unknown;
  }
  if (start.size() < 2) return GuideFileKind::unknown;
  const Byte first = start[0], second = start[1];
  if ((first ^ scramble_key) == 'N' && (second ^ scramble_key) == 'G') return GuideFileKind::object;
  if (database_family(first, second)) return GuideFileKind::database;
  return GuideFileKind::unknown;
}

// An index comes back however broken the file is; what went wrong stands in its findings, and
// has_errors sums that up.
GuideIndex read_guide_file(const GuideBytes& file) {
  GuideIndex index;
  Walk(file, index).run();
  return index;
}

// The result is shorter than body_size when the file ends first, so the decoders measure the bytes
// they got and not the size in the header.
std::vector<Byte> record_body(const GuideBytes& file, const RecordEntry& record) {
  return unscrambled(file, record.body_offset(), record.header.body_size);
}

void read_record_body(const GuideBytes& file, const RecordEntry& record, std::vector<Byte>& out) {
  unscrambled_into(file, record.body_offset(), record.header.body_size, out);
}

MenuView decode_menu(const GuideBytes& file, const GuideIndex& index, std::size_t record,
                     std::vector<Finding>* problems) {
  MenuView menu;
  if (record >= index.records.size()) return menu;
  const RecordEntry& entry = index.records[record];
  const Reporter report(problems, record);
  const std::vector<Byte> body_bytes = record_body(file, entry);
  const ConstBytes body(body_bytes);
  const std::size_t base = entry.body_offset();
  const std::size_t text_count = entry.header.count;
  const std::size_t table_size = entry.header.see_also_offset;
  const std::size_t table_at = entry.offset + offsetof(MenuRecordHeader, position_table_size);
  if (table_size % sizeof(ul32) != 0)
    report.error(table_at, "position table size " + number(table_size) + " is not a multiple of 4");
  std::size_t items = table_size / sizeof(ul32);
  if (text_count != items + 1)
    report.error(entry.offset + offsetof(MenuRecordHeader, text_count),
                 "text count " + number(text_count) + " for " + number(items) + " items");
  if (items > max_menu_items) report.error(table_at, number(items) + " items, more than 8");
  if (menu_texts_at(items) > body.size()) {
    report.error(entry.offset + offsetof(MenuRecordHeader, body_size),
                 "body of " + number(body.size()) + " bytes too small for the table of " + number(items) + " items");
    items = 0;
  }
  const std::size_t slots = menu_positions_size(items);
  const std::size_t texts = menu_texts_at(items);
  if (const std::optional<StoredText> title = text_in(body, texts)) {
    menu.title = *title;
  } else if (texts <= body.size()) {
    report.error(base + texts, "the menu title runs past the end of its record");
  }
  // Other readers take the texts one after another behind the title; the
  // slots must lead to the same places.
  std::size_t in_order = behind_text(body, texts);
  for (std::size_t item = 0; item < items; ++item) {
    menu.item_positions.push_back(load_u32(body, sizeof(ul32) * item));
    menu.item_fields.push_back(static_cast<std::uint32_t>(base + sizeof(ul32) * item));
    const std::size_t slot = slots + sizeof(TextSlot) * item;
    const std::size_t text = load_u16(body, slot);
    if (const std::optional<StoredText> prompt = text_in(body, text)) {
      menu.prompts.push_back(*prompt);
      if (text != in_order)
        report.two_readings(base + slot, "prompt " + number(item + 1) + " at body offset " + number(text) +
                                             ", where the texts read in order put it at " + number(in_order),
                            *prompt, text_or_rest(body, in_order));
    } else {
      menu.prompts.emplace_back();
      report.error(base + slot, "prompt " + number(item + 1) + " at body offset " + number(text) +
                                    " lies outside its record or has no zero byte");
    }
    in_order = behind_text(body, in_order);
  }
  if (items > 0) {
    const std::size_t slot = slots + sizeof(TextSlot) * items;
    const std::size_t closing = load_u16(body, slot);
    if (closing != in_order)
      report.error(base + slot, "the closing zero at body offset " + number(closing) +
                                    ", where the texts read in order end at " + number(in_order));
  }
  return menu;
}

namespace {

// The record count of the header, or none when the records it counts do
// not fit the body: what follows them could not be told apart.
std::size_t records_that_fit(const RecordEntry& entry, std::size_t body_size, std::size_t record_size,
                             std::string_view kind, const Reporter& report) {
  const std::size_t count = entry.header.count;
  if (record_size * count <= body_size) return count;
  report.error(entry.offset + offsetof(BlockHeader, count), "count " + number(count) + " " + std::string(kind) +
                                                                " records need " + number(record_size * count) +
                                                                " bytes, the body has " + number(body_size));
  return 0;
}

}  // namespace

namespace {

// The short entries of a list, their texts copied only when `with_texts`;
// found without, each text is looked for all the same.
std::vector<ShortEntryView> short_entries(const GuideBytes& file, const GuideIndex& index, std::size_t record,
                                          std::vector<Finding>* problems, bool with_texts) {
  std::vector<ShortEntryView> entries;
  if (record >= index.records.size()) return entries;
  const RecordEntry& entry = index.records[record];
  const Reporter report(problems, record);
  const std::vector<Byte> body_bytes = record_body(file, entry);
  const ConstBytes body(body_bytes);
  const std::size_t base = entry.body_offset();
  const std::size_t count = records_that_fit(entry, body.size(), short_record_size, "short", report);
  entries.reserve(count);
  // Other readers take the texts one after another behind the records.
  std::size_t in_order = short_record_size * count;
  for (std::size_t k = 0; k < count; ++k) {
    const ShortRecord short_record = *read_record<ShortRecord>(body, short_record_size * k);
    ShortEntryView view;
    view.target = short_record.target;
    view.text_field = static_cast<std::uint32_t>(base + short_record.text_offset);
    view.target_field = static_cast<std::uint32_t>(base + short_record_size * k + offsetof(ShortRecord, target));
    const std::size_t text = short_record.text_offset;
    const bool has_zero = text < body.size() && std::memchr(body.data() + text, 0, body.size() - text) != nullptr;
    if (has_zero && text >= short_record_size * count) {
      if (with_texts || (text != in_order && problems != nullptr)) view.text = *text_in(body, text);
      if (text != in_order)
        report.two_readings(base + short_record_size * k,
                            "short entry " + number(k + 1) + " text at body offset " + number(text) +
                                ", where the texts read in order put it at " + number(in_order),
                            view.text, text_or_rest(body, in_order));
      if (!with_texts) view.text.clear();
    } else {
      report.error(base + short_record_size * k,
                   "text of short entry " + number(k + 1) + " at body offset " + number(text) +
                       (text < short_record_size * count && text < body.size()
                            ? std::string(" lies among the short records")
                            : std::string(" lies outside its record or has no zero byte")));
    }
    in_order = behind_text(body, in_order);
    entries.push_back(std::move(view));
  }
  return entries;
}

}  // namespace

std::vector<ShortEntryView> decode_short_list(const GuideBytes& file, const GuideIndex& index, std::size_t record,
                                              std::vector<Finding>* problems) {
  return short_entries(file, index, record, problems, true);
}

// Gives the same findings as decode_short_list but leaves the texts empty, which is enough for
// checking positions.
std::vector<ShortEntryView> decode_short_targets(const GuideBytes& file, const GuideIndex& index, std::size_t record,
                                                 std::vector<Finding>* problems) {
  return short_entries(file, index, record, problems, false);
}

StoredText short_text_of(const GuideBytes& file, const GuideIndex& index, std::size_t record, std::size_t k) {
  if (record >= index.records.size()) return {};
  const RecordEntry& entry = index.records[record];
  const std::size_t count = entry.header.count;
  const std::size_t body_size = entry.header.body_size;
  // Looks up a single text without loading the whole list, so the tests that short_entries makes
  // on the body are made here on the header's numbers. Anything out of order gives an empty text
  // and no finding.
  if (entry.kind() != block_short_list || k >= count || short_record_size * count > body_size) return {};
  const std::vector<Byte> slot = unscrambled(file, entry.body_offset() + short_record_size * k, short_record_size);
  const std::optional<ShortRecord> short_record = read_record<ShortRecord>(slot, 0);
  if (!short_record) return {};
  const std::size_t text = short_record->text_offset;
  // The same bounds as in short_entries: behind the table of records and inside the body.
  if (text < short_record_size * count || text >= body_size) return {};
  // The text in pieces up to its zero byte, which must lie in the body.
  StoredText out;
  constexpr std::size_t piece = 256;
  // A text of 300 characters takes two rounds: the first adds 256 and finds no zero, the second
  // adds 44 and stops at it. The last piece is cut so that bytes of the next record are never
  // searched.
  for (std::size_t at = text; at < body_size; at += piece) {
    const std::vector<Byte> bytes = unscrambled(file, entry.body_offset() + at, std::min(piece, body_size - at));
    const auto zero = std::find(bytes.begin(), bytes.end(), Byte{0});
    out.append(bytes.begin(), zero);
    if (zero != bytes.end()) return out;
    // Fewer bytes than asked for mean that the file ended, so further pieces could bring nothing.
    if (bytes.size() < std::min(piece, body_size - at)) break;
  }
  // No zero byte turned up in the body: the part gathered so far is dropped and the text counts as
  // missing.
  return {};
}



void read_long_entry(const GuideBytes& file, const GuideIndex& index, std::size_t record, LongEntryBody& out,
                     std::vector<Finding>* problems) {
  // `out` may still hold the entry read before. Emptying it first means that a record number out
  // of range leaves no old lines or see-also list behind, while the vectors keep their memory.
  out.body.clear();
  out.lines.clear();
  out.see_also.reset();
  if (record >= index.records.size()) return;
  const RecordEntry& entry = index.records[record];
  const Reporter report(problems, record);
  read_record_body(file, entry, out.body);
  const ConstBytes body(out.body);
  out.base = static_cast<std::uint32_t>(entry.body_offset());
  // Lines are searched only up to the see-also list, so a last line without its zero cannot run on
  // into the list.
  const ConstBytes lines = body.first(lines_end_of(entry, body, report));
  const std::size_t count = entry.header.count;
  if (one_empty_line(entry, body)) {
    // The body is empty, so the one line is written down as offset 0 with length 0 instead of
    // being searched for.
    out.lines.push_back({0, 0});
  } else {
    std::size_t at = 0;
    for (std::size_t k = 0; k < count; ++k) {
      // Lines are kept as offset and length within out.body. For "Hi", zero, zero and a count of 2
      // they are {0, 2} and {3, 0}. The test of `at` comes first, since nothing is left to search
      // once the last zero has been passed.
      const void* zero = at < lines.size() ? std::memchr(lines.data() + at, 0, lines.size() - at) : nullptr;
      if (zero == nullptr) {
        // The lines before k were found, so k is also the number the finding gives; they stay in
        // `out`.
        report_missing_lines(entry, k, report);
        break;
      }
      const std::size_t size = static_cast<std::size_t>(static_cast<const Byte*>(zero) - (lines.data() + at));
      out.lines.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size)});
      at += size + 1;
    }
  }
  out.see_also = see_also_in(entry, body, report);
}

// Goes through read_long_entry and gathers each line and its place in the file under the same
// index, so its lines and findings are those of that function.
LongEntryView decode_long_entry(const GuideBytes& file, const GuideIndex& index, std::size_t record,
                                std::vector<Finding>* problems) {
  LongEntryBody decoded;
  read_long_entry(file, index, record, decoded, problems);
  LongEntryView view;
  for (std::size_t k = 0; k < decoded.lines.size(); ++k) {
    view.lines.emplace_back(decoded.line(k));
    view.line_fields.push_back(decoded.line_field(k));
  }
  view.see_also = std::move(decoded.see_also);
  return view;
}

std::optional<SeeAlsoView> read_see_also(const GuideBytes& file, const GuideIndex& index, std::size_t record) {
  if (record >= index.records.size()) return std::nullopt;
  const RecordEntry& entry = index.records[record];
  const std::size_t see_also = entry.header.see_also_offset;
  // The offset is tested against the file's size before the subtraction below, which would
  // otherwise wrap.
  if (see_also == 0 || entry.body_offset() >= file.size()) return std::nullopt;
  // The body as record_body cuts it at the end of the file.
  const std::size_t body_size = std::min<std::size_t>(entry.header.body_size, file.size() - entry.body_offset());
  if (see_also >= body_size) return std::nullopt;
  const std::vector<Byte> tail = unscrambled(file, entry.body_offset() + see_also, body_size - see_also);
  // A read that falls short gives no list at all, so a part of one is never taken for the whole.
  if (tail.size() != body_size - see_also) return std::nullopt;
  // Only the tail of the body is read, and without a list for findings: the walk has decoded this
  // same list already and reported its faults, which would otherwise appear twice.
  return decode_see_also(tail, entry.body_offset() + see_also, Reporter(nullptr, record));
}

std::vector<ReferenceView> decode_references(const GuideBytes& file, const GuideIndex& index, std::size_t record,
                                             std::vector<Finding>* problems) {
  std::vector<ReferenceView> references;
  if (record >= index.records.size()) return references;
  const RecordEntry& entry = index.records[record];
  const Reporter report(problems, record);
  const std::vector<Byte> body_bytes = record_body(file, entry);
  const ConstBytes body(body_bytes);
  const std::size_t base = entry.body_offset();
  const std::size_t count = records_that_fit(entry, body.size(), reference_record_size, "reference", report);
  for (std::size_t k = 0; k < count; ++k) {
    const ReferenceRecord stored = *read_record<ReferenceRecord>(body, reference_record_size * k);
    ReferenceView view;
    view.kind = stored.kind;
    view.target = stored.target;
    view.parent = stored.parent;
    view.short_index = stored.short_index;
    view.field = static_cast<std::uint32_t>(base + reference_record_size * k);
    if (view.kind != reference_file && view.kind != reference_see_also)
      report.error(view.field, "reference " + number(k + 1) + " of unknown kind " + number(view.kind));
    const std::size_t name = stored.name_offset;
    if (const std::optional<StoredText> text = text_in(body, name); text && name >= reference_record_size * count) {
      view.name = *text;
    } else {
      report.error(view.field + offsetof(ReferenceRecord, name_offset),
                   "name of reference " + number(k + 1) + " at body offset " + number(name) +
                       " lies outside its record or has no zero byte");
    }
    references.push_back(std::move(view));
  }
  return references;
}

StoredText database_title(const DatabaseHeader& header) { return field_text(header.title); }

std::vector<StoredText> database_credits(const DatabaseHeader& header) {
  std::vector<StoredText> lines;
  // Each credit line gives one text, an empty line included, so the index in the result is the
  // line's number in the header.
  for (const auto& line : header.credits) lines.push_back(field_text(line));
  return lines;
}

std::string expand_space_runs(const StoredText& text) {
  std::string out;
  // Only a lower guess at the room needed, as a run of two bytes can grow into many spaces.
  out.reserve(text.size());
  append_expanded_space_runs(text, out);
  return out;
}

void append_expanded_space_runs(std::string_view text, std::string& out) {
  // Text up to the next marker goes in bulk.
  const char marker = static_cast<char>(run_marker);
  for (std::size_t at = 0; at < text.size();) {
    // When no marker is left, find returns the largest size and min turns that into the end of the
    // text, so the rest is copied in one go.
    const std::size_t next = std::min(text.find(marker, at), text.size());
    out.append(text, at, next - at);
    // A run is the marker and a byte with its length: "a", marker, 5, "b" becomes "a", five
    // spaces, "b". The cast to Byte keeps a length above 127 from turning negative. A marker that
    // is the very last byte has no length and is dropped.
    if (next + 1 < text.size()) out.append(static_cast<Byte>(text[next + 1]), ' ');
    // Steps over marker and length; at the end of the text this lands past its size, which ends
    // the loop.
    at = next + 2;
  }
}

std::string record_kind_name(std::uint16_t kind, bool menu) {
  if (menu) return "a menu record";
  switch (kind) {
    case block_short_list: return "a short list";
    case block_long_entry: return "a long entry";
    case block_references: return "a reference block";
    default: return "a record of kind " + number(kind);
  }
}

}  // namespace dbk
