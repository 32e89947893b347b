// The object files a database was linked from, found again in it: where
// each begins and ends, where its short entries lead, the order in which
// dbkl links them, the names they are written under and the records each
// source holds in the order written. A plain value, worked out once; the
// sources, the link file and the rebuild model are read off it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "database_reader.h"
#include "shown_text.h"

namespace dbk {

class RebuildDifferences;
class ShortTextCache;

// No record, no part.
constexpr std::size_t no_index = static_cast<std::size_t>(-1);
// Never written, so that a see-also name into it resolves to nothing.
inline const std::string nowhere_stem = "nowhere";

enum class ShortKind : std::uint8_t { empty, own, file, lost };

// A short entry without its text, which is read again when needed, so
// that memory holds the index of the database and not its texts.
struct ShortEntry {
  std::uint32_t target = no_position;
  std::uint32_t target_field = 0;
  ShortKind kind = ShortKind::empty;
  std::size_t record = no_index;  // own: its long entry
  std::size_t part = no_index;    // file: the object file it links

  // Where the entry leads in the rebuilt database.
  std::uint32_t rebuilt_target() const {
    return kind == ShortKind::own || kind == ShortKind::file ? target : no_position;
  }
};

// One object file as the database holds it: records [first, end).
struct Part {
  std::size_t first = no_index;
  std::size_t end = no_index;
  std::string stem;
  std::size_t reaches = 0;
  std::size_t menu = 0, item = 0;              // the menu item it hangs from
  std::size_t parent = no_index;               // the object whose "!file:" line links it
  std::uint16_t parent_short = no_parent;
  std::vector<ShortEntry> shorts;
  // The records of its source in the order written: a short list first,
  // then the long entry of no short entry (`lead`), then each short
  // entry's own; a single long entry alone.
  std::vector<std::size_t> written;
  std::optional<std::size_t> lead;

  bool placeholder() const { return first == no_index; }
};

struct LinkPlan {
  std::vector<MenuView> menus;
  std::vector<Part> parts;
  std::vector<std::size_t> part_of;            // record: its part
  std::map<std::size_t, std::size_t> part_at;  // first record: its part
  std::vector<std::size_t> order;              // parts in link order
  std::vector<std::size_t> item_parts;         // menu item, in order: its part
  std::string link_stem;                       // the link file's name without ".lnk"
};

// The entry record at a position: no menu record, nothing between records.
std::optional<std::size_t> entry_record_at(const GuideIndex& index, std::uint32_t position);

// The plan of a database that the reader found sound. What cannot be
// rebuilt as the database holds it goes to `differences`.
LinkPlan recover_link_plan(const Examination& examination, const ExaminerSettings& settings, ShortTextCache& texts,
                           RebuildDifferences& differences);

}  // namespace dbk
