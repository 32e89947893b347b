// The object files of a database found again: they begin at the menu
// items' targets, at every short list and at every short entry's target
// that is not its own long entry; dbkl links the menu items' files, then
// the files that "!file:" lines name, in the order it meets them.
#include "link_plan.h"

#include <set>

#include "rebuild_differences.h"
#include "short_texts.h"
#include "source_writing.h"

namespace dbk {

std::optional<std::size_t> entry_record_at(const GuideIndex& index, std::uint32_t position) {
  const std::optional<std::size_t> record = index.record_at(position);
  if (!record || *record < index.menu_records) return std::nullopt;
  return record;
}

namespace {

class PlanFinder {
 public:
  PlanFinder(const Examination& examination, const ExaminerSettings& settings, ShortTextCache& texts,
             RebuildDifferences& differences)
      : examination_(examination), index_(examination.index), settings_(settings), texts_(texts),
        differences_(differences) {}

  LinkPlan find() {
    find_parts();
    order_links();
    name_parts();
    for (Part& part : plan_.parts) plan_source(part);
    return std::move(plan_);
  }

 private:
  const std::vector<RecordEntry>& records() const { return index_.records; }
  std::string shown(const StoredText& text) const { return quoted_text(text, settings_); }

  void find_parts() {
    const std::size_t first_entry = index_.menu_records;
    std::set<std::uint32_t> starts;
    if (first_entry < records().size()) starts.insert(records()[first_entry].offset);
    for (std::size_t m = 0; m < index_.menu_records; ++m) {
      plan_.menus.push_back(decode_menu(examination_.file(), index_, m));
      for (const std::uint32_t position : plan_.menus.back().item_positions)
        if (entry_record_at(index_, position)) starts.insert(position);
    }
    for (std::size_t r = first_entry; r < records().size(); ++r) {
      if (records()[r].kind() != block_short_list) continue;
      starts.insert(records()[r].offset);
      const std::vector<ShortEntryView> list = decode_short_targets(examination_.file(), index_, r);
      for (std::size_t k = 0; k < list.size(); ++k) {
        const std::optional<std::size_t> target = entry_record_at(index_, list[k].target);
        if (target && !owns(r, k, *target)) starts.insert(list[k].target);
      }
    }
    std::vector<Part>& parts = plan_.parts;
    plan_.part_of.assign(records().size(), no_index);
    for (const std::uint32_t start : starts) {
      Part part;
      part.first = *index_.record_at(start);
      if (!parts.empty()) parts.back().end = part.first;
      parts.push_back(part);
    }
    if (!parts.empty()) parts.back().end = records().size();
    for (std::size_t p = 0; p < parts.size(); ++p) {
      plan_.part_at[parts[p].first] = p;
      for (std::size_t r = parts[p].first; r < parts[p].end; ++r) plan_.part_of[r] = p;
    }
    for (std::size_t r = first_entry; r < records().size(); ++r)
      if (records()[r].kind() == block_short_list) classify_shorts(plan_.part_of[r], r);
  }

  bool owns(std::size_t list, std::size_t k, std::size_t entry) const {
    const BlockHeader& header = records()[entry].header;
    return header.kind == block_long_entry && header.parent_position == records()[list].offset &&
           header.parent_index == k;
  }

  void classify_shorts(std::size_t p, std::size_t list) {
    Part& part = plan_.parts[p];
    if (part.first != list) return;  // a short list is always the first record of its part
    // The texts are read again only for a message.
    const std::vector<ShortEntryView> entries = decode_short_targets(examination_.file(), index_, list);
    part.shorts.reserve(entries.size());  // kept to the end: no room to spare
    for (std::size_t k = 0; k < entries.size(); ++k) {
      ShortEntry entry;
      entry.target = entries[k].target;
      entry.target_field = entries[k].target_field;
      const std::optional<std::size_t> target = entry_record_at(index_, entry.target);
      if (entry.target == no_position) {
        entry.kind = ShortKind::empty;
      } else if (target && owns(list, k, *target) && plan_.part_of[*target] == p) {
        entry.kind = ShortKind::own;
        entry.record = *target;
      } else if (target && plan_.part_at.count(*target) != 0) {
        entry.kind = ShortKind::file;
        entry.part = plan_.part_at.at(*target);
      } else {
        entry.kind = ShortKind::lost;
        differences_.add(entry.target_field,
                         "short entry " + shown(short_text_of(examination_.file(), index_, list, k)) +
                             " leads neither to its own long entry nor to a linked object file; the rebuilt one "
                             "leads nowhere",
                         list);
      }
      part.shorts.push_back(std::move(entry));
    }
  }

  void order_links() {
    std::vector<Part>& parts = plan_.parts;
    for (std::size_t m = 0; m < plan_.menus.size(); ++m) {
      const MenuView& menu = plan_.menus[m];
      for (std::size_t i = 0; i < menu.item_positions.size(); ++i) {
        const std::optional<std::size_t> record = entry_record_at(index_, menu.item_positions[i]);
        std::size_t p = no_index;
        if (record && plan_.part_at.count(*record) != 0) p = plan_.part_at.at(*record);
        if (p == no_index || parts[p].reaches != 0) {
          differences_.add(menu.item_fields[i],
                           p == no_index ? "this menu item leads to no entry record; the rebuilt one leads to an "
                                           "empty object file"
                                         : "this menu item leads to an object file linked before; dbkl links a "
                                           "second copy",
                           m);
          parts.emplace_back();
          p = parts.size() - 1;
        }
        reach(p, m, i, no_index, no_parent);
        plan_.item_parts.push_back(p);
      }
    }
    for (std::size_t q = 0; q < plan_.order.size(); ++q) {
      const std::size_t p = plan_.order[q];
      for (std::size_t k = 0; k < parts[p].shorts.size(); ++k) {
        ShortEntry& entry = parts[p].shorts[k];
        if (entry.kind != ShortKind::file) continue;
        if (parts[entry.part].reaches != 0) {
          // Another "!file:" line to it would link it again, or round in a
          // circle: the entry is written without one.
          differences_.add(entry.target_field,
                           "short entry " + shown(texts_.of(parts, p).stored[k]) +
                               " leads to an object file linked before; the rebuilt one leads nowhere",
                           parts[p].first);
          entry.kind = ShortKind::lost;
          continue;
        }
        reach(entry.part, parts[p].menu, parts[p].item, p, static_cast<std::uint16_t>(k));
      }
    }
    for (const Part& part : parts)
      if (part.reaches == 0)
        differences_.add(records()[part.first].offset,
                         "an object file linked from no menu item and no \"!file:\" line; its source is written, "
                         "the rebuilt database leaves it out",
                         part.first);
  }

  void reach(std::size_t p, std::size_t menu, std::size_t item, std::size_t parent, std::uint16_t parent_short) {
    Part& part = plan_.parts[p];
    ++part.reaches;
    part.menu = menu;
    part.item = item;
    part.parent = parent;
    part.parent_short = parent_short;
    plan_.order.push_back(p);
  }

  void name_parts() {
    std::set<std::string> used{nowhere_stem};
    const auto unique = [&](const std::string& stem) {
      std::string name = stem;
      for (std::size_t n = 2; !used.insert(name).second; ++n) name = stem + "-" + std::to_string(n);
      return name;
    };
    std::vector<Part>& parts = plan_.parts;
    for (const std::size_t p : plan_.order) {
      Part& part = parts[p];
      if (part.placeholder()) {
        part.stem = unique("empty");
      } else if (part.parent == no_index) {
        part.stem = unique(file_stem(plan_.menus[part.menu].prompts[part.item], "menu"));
      } else {
        part.stem = unique(file_stem(texts_.of(parts, part.parent).stored[part.parent_short], "part"));
      }
    }
    for (Part& part : parts)
      if (part.stem.empty()) part.stem = unique("unlinked");
    // The link file is named after the database, without its folders and
    // its extension.
    plan_.link_stem = file_stem(name_stem(examination_.name), "guide");
  }

  void plan_source(Part& part) {
    if (part.placeholder()) return;
    if (records()[part.first].kind() == block_long_entry) {
      part.written.push_back(part.first);
      return;
    }
    part.written.reserve(part.end - part.first);
    part.written.push_back(part.first);
    for (std::size_t r = part.first + 1; r < part.end; ++r) {
      const BlockHeader& header = records()[r].header;
      if (header.kind == block_long_entry && header.parent_index == no_parent &&
          header.parent_position == records()[part.first].offset) {
        part.lead = r;
        part.written.push_back(r);
        break;
      }
    }
    for (const ShortEntry& entry : part.shorts)
      if (entry.kind == ShortKind::own) part.written.push_back(entry.record);
  }

  const Examination& examination_;
  const GuideIndex& index_;
  const ExaminerSettings& settings_;
  ShortTextCache& texts_;
  RebuildDifferences& differences_;
  LinkPlan plan_;
};

}  // namespace

LinkPlan recover_link_plan(const Examination& examination, const ExaminerSettings& settings, ShortTextCache& texts,
                           RebuildDifferences& differences) {
  return PlanFinder(examination, settings, texts, differences).find();
}

}  // namespace dbk
