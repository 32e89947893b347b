/*
 * Checks that a database's bytes are sound in themselves and returns the first problem as text, or
 * nothing. Walk decodes a copy and reads it in a fixed order, each step resting on the one before:
 * the header gives the number of menus, the menus give the item positions and the place where
 * entries start, and the entries are gathered by position. Links are followed only after that,
 * because a record may point forward to one not yet read. Counts go into the caller's summary
 * along the way.
 */
#include "db_walker.h"

#include <map>
#include <sstream>

namespace dbk::testing {
namespace {

// An 8-byte start, a 40-byte title and five 66-byte credit lines: 8 + 40 + 330 = 378.
constexpr std::size_t header_size = 378;
constexpr std::size_t entry_header_size = 26;
constexpr std::uint32_t none = 0xFFFFFFFFu;

// One record's header, decoded; kind 0 is a short list and kind 1 a long entry. Positions count
// from the start of the database, and the body follows the header at once.
struct Entry {
  std::uint32_t position = 0;
  std::uint16_t kind = 0;
  std::uint16_t body_size = 0;
  std::uint16_t count = 0;
  std::uint16_t see_also_offset = 0;
  std::uint16_t parent_index = 0;
  std::uint32_t parent_position = 0;
  std::uint16_t menu_index = 0;
  std::uint16_t item_index = 0;
  std::uint32_t previous_position = 0;
  std::uint32_t next_position = 0;
  std::uint32_t body() const { return position + entry_header_size; }
};

class Walk {
 public:
  explicit Walk(std::span<const std::uint8_t> bytes) : plain_(bytes.begin(), bytes.end()) {
    // The header is stored plain. Input shorter than it skips this loop and is refused by
    // header().
    for (std::size_t i = header_size; i < plain_.size(); ++i) plain_[i] ^= 0x1A;
  }

  // Counts are added to what summary already holds, so one used before gives sums; after a failure
  // it holds only what was met so far.
  std::optional<std::string> run(DatabaseSummary& summary, bool allow_incomplete) {
    summary_ = &summary;
    if (!header(allow_incomplete) || !menus() || !entries()) return error_;
    for (const auto& [position, entry] : entries_)
      if (!(entry.kind == 0 ? short_list(entry) : long_entry(entry))) return error_;
    for (std::size_t m = 0; m < items_.size(); ++m)
      for (std::size_t i = 0; i < items_[m].size(); ++i)
        if (!menu_item(m, i)) return error_;
    return std::nullopt;
  }

 private:
  bool fail(std::uint32_t at, const std::string& what) {
    std::ostringstream text;
    text << "at " << at << ": " << what;
    error_ = text.str();
    return false;
  }
  bool fits(std::size_t at, std::size_t length) const {
    // The first test keeps the subtraction from wrapping, and subtracting avoids an overflow in at
    // + length.
    return at <= plain_.size() && plain_.size() - at >= length;
  }
  // No bounds check here or in u32: callers test the range first. The low byte comes first, so D2
  // 01 gives 0x01D2 = 466.
  std::uint16_t u16(std::size_t at) const {
    return static_cast<std::uint16_t>(plain_[at] | (plain_[at + 1] << 8));
  }
  std::uint32_t u32(std::size_t at) const {
    return std::uint32_t{plain_[at]} | (std::uint32_t{plain_[at + 1]} << 8) |
           (std::uint32_t{plain_[at + 2]} << 16) | (std::uint32_t{plain_[at + 3]} << 24);
  }
  // Length of the zero-terminated text at `at` that must end before `end`.
  std::optional<std::size_t> text_length(std::size_t at, std::size_t end) const {
    for (std::size_t i = at; i < end && i < plain_.size(); ++i)
      if (plain_[i] == 0) return i - at;
    return std::nullopt;
  }
  // Only the start of a record counts; a position inside one gives null. The pointers stay good
  // because entries_ does not change once entries() is done.
  const Entry* entry_at(std::uint32_t position) const {
    auto found = entries_.find(position);
    return found == entries_.end() ? nullptr : &found->second;
  }

  bool text_field(std::size_t at, std::size_t size, const char* name) {
    const std::optional<std::size_t> length = text_length(at, at + size);
    if (!length) return fail(static_cast<std::uint32_t>(at), std::string(name) + " is not zero-terminated");
    for (std::size_t i = at + *length; i < at + size; ++i)
      if (plain_[i] != 0) return fail(static_cast<std::uint32_t>(i), std::string(name) + " has bytes behind its end");
    return true;
  }

  bool header(bool allow_incomplete) {
    if (plain_.size() < header_size) return fail(0, "shorter than the 378-byte header");
    const std::uint8_t marker = plain_[0];
    if (marker != 'N' && !(allow_incomplete && marker == 'X'))
      return fail(0, marker == 'X' ? "incomplete database ('X')" : "bad signature");
    if (plain_[1] != 'G' || plain_[2] != 0 || plain_[3] != 1 || plain_[4] != 0 || plain_[5] != 0)
      return fail(1, "bad fixed header bytes");
    summary_->complete = marker == 'N';
    menu_count_ = u16(6);
    if (menu_count_ < 1 || menu_count_ > 9) return fail(6, "menu count not 1 to 9");
    if (!text_field(8, 40, "title")) return false;
    summary_->title.assign(reinterpret_cast<const char*>(&plain_[8]), *text_length(8, 48));
    for (std::size_t line = 0; line < 5; ++line)
      if (!text_field(48 + 66 * line, 66, "credit line")) return false;
    summary_->menus = menu_count_;
    return true;
  }

  // Moves at to the next record, but only on success.
  bool menu(std::size_t& at) {
    const std::uint32_t start = static_cast<std::uint32_t>(at);
    if (!fits(at, entry_header_size)) return fail(start, "menu record header past the end");
    const std::size_t body_size = u16(at + 2);
    const std::size_t texts = u16(at + 4);
    // The first text is the menu's own, the others are its items'. With texts = 0 this wraps
    // around, but the test for texts < 2 refuses the record before items is used.
    const std::size_t items = texts - 1;
    if (u16(at) != 2) return fail(start, "menu record type not 2");
    if (texts < 2 || texts > 9 || u16(at + 6) != 4 * items) return fail(start, "bad item count");
    for (std::size_t i = 8; i < entry_header_size; ++i)
      if (plain_[at + i] != 0) return fail(start, "reserved menu bytes not zero");
    const std::size_t body = at + entry_header_size;
    // Each item needs a 4-byte position and an 8-byte slot, the menu's own text 8 more, and at
    // least 3 zeros follow: two text ends and the closing one. One item thus needs 23 bytes. The
    // reads of positions and slots below rely on this.
    if (!fits(body, body_size) || body_size < 12 * items + 8 + 3) return fail(start, "menu body past the end");
    std::vector<std::uint32_t> positions;
    for (std::size_t i = 0; i < items; ++i) positions.push_back(u32(body + 4 * i));
    const std::size_t slots = body + 4 * items;
    std::size_t text = slots + 8 * texts;
    for (std::size_t k = 0; k < texts; ++k) {
      const std::optional<std::size_t> length = text_length(text, body + body_size);
      if (!length || *length > 41) return fail(start, "menu text unterminated or too long");
      text += *length + 1;
      // text has already moved on, so the slot must hold the offset just behind the text's zero:
      // with one item the texts start at 4 + 16 = 20, and a one-letter menu name gives 22.
      if (u16(slots + 8 * k) != text - body) return fail(start, "menu text slot does not match");
      for (std::size_t i = 2; i < 8; ++i)
        if (plain_[slots + 8 * k + i] != 0) return fail(start, "menu slot reserved bytes not zero");
    }
    if (text + 1 != body + body_size || plain_[text] != 0) return fail(start, "menu body does not end with its zero");
    items_.push_back(positions);
    summary_->menu_items += items;
    at = body + body_size;
    return true;
  }

  bool menus() {
    std::size_t at = header_size;
    for (std::size_t m = 0; m < menu_count_; ++m)
      if (!menu(at)) return false;
    entries_start_ = at;
    return true;
  }

  bool entries() {
    std::size_t at = entries_start_;
    // Records lie back to back up to the end, with no gap allowed. Each step moves on by at least
    // 26 bytes, so the loop ends even when bodies are empty.
    while (at < plain_.size()) {
      const std::uint32_t position = static_cast<std::uint32_t>(at);
      if (!fits(at, entry_header_size)) return fail(position, "partial entry header at the end");
      Entry e;
      e.position = position;
      e.kind = u16(at);
      e.body_size = u16(at + 2);
      e.count = u16(at + 4);
      e.see_also_offset = u16(at + 6);
      e.parent_index = u16(at + 8);
      e.parent_position = u32(at + 10);
      e.menu_index = u16(at + 14);
      e.item_index = u16(at + 16);
      e.previous_position = u32(at + 18);
      e.next_position = u32(at + 22);
      if (e.kind != 0 && e.kind != 1) return fail(position, "entry record of kind " + std::to_string(e.kind));
      if (!fits(e.body(), e.body_size)) return fail(position, "entry body past the end");
      entries_[position] = e;
      summary_->record_positions.push_back(position);
      ++(e.kind == 0 ? summary_->short_lists : summary_->long_entries);
      at = e.body() + e.body_size;
    }
    return true;
  }

  bool menu_indices(const Entry& e) {
    if (e.menu_index >= items_.size() || e.item_index >= items_[e.menu_index].size())
      return fail(e.position, "menu or item index outside the menus");
    return true;
  }

  // A short record leads to a long entry, or to the first record of a file
  // named by a file reference, which then hangs below that short entry.
  bool short_target(const Entry& list, std::size_t k, std::uint32_t target) {
    if (target == none) {
      ++summary_->unresolved_targets;
      return true;
    }
    const Entry* to = entry_at(target);
    if (!to) return fail(list.position, "short record " + std::to_string(k) + " leads nowhere");
    // A list must name this very entry as its parent, so two short entries cannot share one list.
    // A long entry is accepted whatever its parent fields say, as a referenced file may begin with
    // one.
    if (to->kind == 0 && (to->parent_position != list.position || to->parent_index != k))
      return fail(list.position, "short record " + std::to_string(k) + " leads to a list not below it");
    return true;
  }

  bool short_list(const Entry& e) {
    if (!menu_indices(e)) return false;
    // A short record is a 2-byte text offset, counted from the body's start, and a 4-byte target;
    // with one record the text can start at 6.
    if (std::size_t{e.count} * 6 > e.body_size) return fail(e.position, "short records past the body");
    for (std::size_t k = 0; k < e.count; ++k) {
      const std::size_t record = e.body() + 6 * k;
      const std::size_t text = e.body() + u16(record);
      if (u16(record) >= e.body_size || !text_length(text, e.body() + e.body_size))
        return fail(e.position, "short text outside the body");
      if (!short_target(e, k, u32(record + 2))) return false;
    }
    summary_->short_entries += e.count;
    if (e.parent_position == none) return true;
    const Entry* parent = entry_at(e.parent_position);
    if (!parent || parent->kind != 0 || e.parent_index >= parent->count)
      return fail(e.position, "parent of a short list is not a short entry");
    if (parent->menu_index != e.menu_index || parent->item_index != e.item_index)
      return fail(e.position, "menu indices differ from the parent's");
    return true;
  }

  bool link_to_entry(const Entry& e, std::uint32_t target, const char* what) {
    if (target == none) return true;
    const Entry* to = entry_at(target);
    if (!to || to->kind != 1) return fail(e.position, std::string(what) + " is not a long entry");
    return true;
  }

  // Called only when the offset is not 0. The list is a 2-byte count and 4 bytes for each target,
  // so two targets need 10 bytes from the offset on.
  bool see_also(const Entry& e) {
    const std::size_t list = e.body() + e.see_also_offset;
    if (std::size_t{e.see_also_offset} + 2 > e.body_size) return fail(e.position, "see-also list past the body");
    const std::size_t m = u16(list);
    if (e.see_also_offset + 2 + 4 * m > e.body_size) return fail(e.position, "see-also targets past the body");
    for (std::size_t k = 0; k < m; ++k) {
      const std::uint32_t target = u32(list + 2 + 4 * k);
      // A see-also without a target is counted, not refused.
      if (target == none) {
        ++summary_->unresolved_targets;
        continue;
      }
      if (!entry_at(target)) return fail(e.position, "see-also target " + std::to_string(k) + " leads nowhere");
      ++summary_->see_also_targets;
    }
    return true;
  }

  bool long_entry(const Entry& e) {
    if (!menu_indices(e)) return false;
    if (e.parent_position != none) {
      const Entry* parent = entry_at(e.parent_position);
      if (!parent || parent->kind != 0) return fail(e.position, "parent is not a short list");
      // 0xFFFF is let through: the entry then hangs below the list as a whole, not below one of
      // its short entries.
      if (e.parent_index != 0xFFFF && e.parent_index >= parent->count)
        return fail(e.position, "parent index past the parent's short entries");
    }
    if (!link_to_entry(e, e.previous_position, "previous") || !link_to_entry(e, e.next_position, "next"))
      return false;
    return e.see_also_offset == 0 || see_also(e);
  }

  // An item leads to the first record of its file, which carries the item.
  bool menu_item(std::size_t m, std::size_t i) {
    const std::uint32_t position = items_[m][i];
    const Entry* to = entry_at(position);
    const std::string item = "menu " + std::to_string(m) + " item " + std::to_string(i);
    if (!to) return fail(position, item + " leads nowhere");
    // The record must carry m and i itself, so two items cannot share one record; a file named by
    // both needs two copies.
    if (to->menu_index != m || to->item_index != i) return fail(position, item + " leads to another item's record");
    if (to->kind == 0 && to->parent_position != none) return fail(position, item + " leads to a list with a parent");
    return true;
  }

  std::vector<std::uint8_t> plain_;
  std::size_t menu_count_ = 0;
  std::size_t entries_start_ = 0;
  std::vector<std::vector<std::uint32_t>> items_;
  std::map<std::uint32_t, Entry> entries_;
  // Belongs to the caller; run() sets it before the checks that write to it.
  DatabaseSummary* summary_ = nullptr;
  std::string error_;
};

}  // namespace

std::optional<std::string> walk_database(std::span<const std::uint8_t> bytes, DatabaseSummary* summary,
                                         bool allow_incomplete) {
  // Takes the counts when the caller passes no summary, so that Walk can write them without
  // testing for null.
  DatabaseSummary local;
  Walk walk(bytes);
  return walk.run(summary ? *summary : local, allow_incomplete);
}

std::optional<std::string> walk_database_file(const std::string& bytes, DatabaseSummary* summary,
                                              bool allow_incomplete) {
  return walk_database(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      summary, allow_incomplete);
}

}  // namespace dbk::testing
