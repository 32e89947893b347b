// dbkd decompile of a database: the object files linked into it are found
// again (from the menu items and the "!file:" targets), and each becomes a
// guide source, with the link file beside them. Every see-also name is
// written in the form whose rule leads where the database leads: internal
// (the compiler's rule) or file.ngo:name (the linker's). What dbkc and dbkl
// would build from the written files is then worked out record by record
// and compared with the database, so that every difference is told by
// offset and reason.
#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include "examiner.h"
#include "short_text.h"
#include "source_writing.h"
#include "text.h"

namespace dbk {

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);
// Never written, so that a see-also name into it resolves to nothing.
const std::string nowhere_stem = "nowhere";
// Names longer than this are refused by the linker's see-also parse.
constexpr std::size_t longest_name_part = 79;

enum class ShortKind : std::uint8_t { empty, own, file, lost };

// A short entry without its text, which is read again when needed, so
// that memory holds the index of the database and not its texts.
struct ShortEntry {
  std::uint32_t target = no_position;
  std::uint32_t target_field = 0;
  ShortKind kind = ShortKind::empty;
  std::size_t record = none;  // own: its long entry
  std::size_t part = none;    // file: the object file it links
};

// One object file as the database holds it: records [first, end).
struct Part {
  std::size_t first = none;
  std::size_t end = none;
  std::string stem;
  std::size_t reaches = 0;
  std::size_t menu = 0, item = 0;          // the menu item it hangs from
  std::size_t parent = none;               // the object whose "!file:" line links it
  std::uint16_t parent_short = 0xFFFF;
  std::vector<ShortEntry> shorts;
  bool placeholder() const { return first == none; }
};

// A see-also name as written, and what it gives in the rebuilt database.
struct NameChoice {
  std::string written;
  StoredText stored;
  std::uint32_t target = no_position;
};

// The short texts of one list: as stored, and as the compiler stores them
// again from the written source.
struct ShortTexts {
  std::vector<StoredText> stored;
  std::vector<StoredText> rebuilt;
};

struct MatchItem {
  std::string text;
  std::uint32_t target = no_position;
};

// The linker's look-up of an external name among the list's texts.
std::uint32_t linker_find(const std::vector<MatchItem>& items, std::string_view search) {
  const std::optional<std::size_t> found =
      find_external_match(items.size(), [&](std::size_t i) { return std::string_view(items[i].text); }, search);
  return found ? items[*found].target : no_position;
}

void put_u16(std::vector<Byte>& out, std::uint16_t value) {
  out.push_back(static_cast<Byte>(value & 0xFF));
  out.push_back(static_cast<Byte>(value >> 8));
}
void put_u32(std::vector<Byte>& out, std::uint32_t value) {
  put_u16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  put_u16(out, static_cast<std::uint16_t>(value >> 16));
}
void put_text(std::vector<Byte>& out, const StoredText& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}
// A record header as stored, into `bytes` (which it replaces).
void put_header(std::vector<Byte>& bytes, const BlockHeader& header) {
  bytes.resize(sizeof(BlockHeader));
  (void)write_record(Bytes(bytes), 0, header);
}
std::vector<Byte> header_bytes(const BlockHeader& header) {
  std::vector<Byte> bytes;
  put_header(bytes, header);
  return bytes;
}

const char* header_field(std::size_t at) {
  static constexpr struct {
    std::size_t end;
    const char* name;
  } fields[] = {{2, "kind"},          {4, "body size"},       {6, "count"},
                {8, "see-also offset"}, {10, "parent index"},  {14, "parent position"},
                {16, "menu index"},     {18, "item index"},    {22, "previous position"},
                {26, "next position"}};
  for (const auto& field : fields)
    if (at < field.end) return field.name;
  return "header";
}

class DatabaseDecompiler {
 public:
  DatabaseDecompiler(const Examination& examination, const ExaminerSettings& settings, const SourceWriter& writer)
      : examination_(examination), index_(examination.index), writer_(writer), settings_(settings) {}

  // The sources written, and the differences the rebuilt database would
  // have, as warnings.
  std::string link_stem_;

  bool run(std::vector<Finding>& differences) {
    find_parts();
    order_links();
    name_parts();
    if (!write_link_file()) return false;
    for (std::size_t p = 0; p < parts_.size(); ++p)
      if (!write_source(p)) return false;
    compare_header_and_menus();
    compare_layout();
    differences = std::move(differences_);
    std::stable_sort(differences.begin(), differences.end(),
                     [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
    return true;
  }

 private:
  const std::vector<RecordEntry>& records() const { return index_.records; }

  std::optional<std::size_t> entry_record_at(std::uint32_t position) const {
    const std::optional<std::size_t> record = index_.record_at(position);
    if (!record || *record < index_.menu_records) return std::nullopt;
    return record;
  }

  void differ(std::size_t offset, std::string why, std::size_t record = Finding::no_record) {
    if (!reported_.insert(offset).second) return;
    differences_.push_back({static_cast<std::uint32_t>(offset), Severity::warning,
                            "the rebuilt database differs: " + std::move(why), record});
  }

  std::string shown(const StoredText& text) const { return quoted_text(text, settings_); }

  // The object files begin at the menu items' targets, at every short list
  // and at every short entry's target that is not its own long entry.
  void find_parts() {
    const std::size_t first_entry = index_.menu_records;
    std::set<std::uint32_t> starts;
    if (first_entry < records().size()) starts.insert(records()[first_entry].offset);
    for (std::size_t m = 0; m < index_.menu_records; ++m) {
      menus_.push_back(decode_menu(examination_.file(), index_, m));
      for (const std::uint32_t position : menus_.back().item_positions)
        if (entry_record_at(position)) starts.insert(position);
    }
    for (std::size_t r = first_entry; r < records().size(); ++r) {
      if (records()[r].kind() != block_short_list) continue;
      starts.insert(records()[r].offset);
      const std::vector<ShortEntryView> list = decode_short_targets(examination_.file(), index_, r);
      for (std::size_t k = 0; k < list.size(); ++k) {
        const std::optional<std::size_t> target = entry_record_at(list[k].target);
        if (target && !owns(r, k, *target)) starts.insert(list[k].target);
      }
    }
    part_of_.assign(records().size(), none);
    rebuilt_size_.assign(records().size(), 0);
    for (const std::uint32_t start : starts) {
      Part part;
      part.first = *index_.record_at(start);
      if (!parts_.empty()) parts_.back().end = part.first;
      parts_.push_back(part);
    }
    if (!parts_.empty()) parts_.back().end = records().size();
    for (std::size_t p = 0; p < parts_.size(); ++p) {
      part_at_[parts_[p].first] = p;
      for (std::size_t r = parts_[p].first; r < parts_[p].end; ++r) part_of_[r] = p;
    }
    for (std::size_t r = first_entry; r < records().size(); ++r)
      if (records()[r].kind() == block_short_list) classify_shorts(part_of_[r], r);
  }

  bool owns(std::size_t list, std::size_t k, std::size_t entry) const {
    const BlockHeader& header = records()[entry].header;
    return header.kind == block_long_entry && header.parent_position == records()[list].offset &&
           header.parent_index == k;
  }

  void classify_shorts(std::size_t p, std::size_t list) {
    if (parts_[p].first != list) return;  // a short list is always the first record of its part
    // The texts are read again only for a message.
    const std::vector<ShortEntryView> entries = decode_short_targets(examination_.file(), index_, list);
    parts_[p].shorts.reserve(entries.size());  // kept to the end: no room to spare
    for (std::size_t k = 0; k < entries.size(); ++k) {
      ShortEntry entry;
      entry.target = entries[k].target;
      entry.target_field = entries[k].target_field;
      const std::optional<std::size_t> target = entry_record_at(entry.target);
      if (entry.target == no_position) {
        entry.kind = ShortKind::empty;
      } else if (target && owns(list, k, *target) && part_of_[*target] == p) {
        entry.kind = ShortKind::own;
        entry.record = *target;
      } else if (target && part_at_.count(*target) != 0) {
        entry.kind = ShortKind::file;
        entry.part = part_at_.at(*target);
      } else {
        entry.kind = ShortKind::lost;
        differ(entry.target_field,
               "short entry " + shown(short_text_of(examination_.file(), index_, list, k)) +
                   " leads neither to its own long entry nor to a linked object file; the rebuilt one leads "
                   "nowhere",
               list);
      }
      parts_[p].shorts.push_back(std::move(entry));
    }
  }

  // The order in which dbkl links: the menu items' files, then the files
  // that "!file:" lines name, in the order it meets them.
  void order_links() {
    for (std::size_t m = 0; m < menus_.size(); ++m) {
      for (std::size_t i = 0; i < menus_[m].item_positions.size(); ++i) {
        const std::optional<std::size_t> record = entry_record_at(menus_[m].item_positions[i]);
        std::size_t p = none;
        if (record && part_at_.count(*record) != 0) p = part_at_.at(*record);
        if (p == none || parts_[p].reaches != 0) {
          differ(menus_[m].item_fields[i],
                 p == none ? "this menu item leads to no entry record; the rebuilt one leads to an empty object file"
                           : "this menu item leads to an object file linked before; dbkl links a second copy",
                 m);
          Part placeholder;
          parts_.push_back(placeholder);
          p = parts_.size() - 1;
        }
        reach(p, m, i, none, 0xFFFF);
        item_parts_.push_back(p);
      }
    }
    for (std::size_t q = 0; q < order_.size(); ++q) {
      const std::size_t p = order_[q];
      for (std::size_t k = 0; k < parts_[p].shorts.size(); ++k) {
        ShortEntry& entry = parts_[p].shorts[k];
        if (entry.kind != ShortKind::file) continue;
        if (parts_[entry.part].reaches != 0) {
          // Another "!file:" line to it would link it again, or round in a
          // circle: the entry is written without one.
          differ(entry.target_field,
                 "short entry " + shown(short_texts(p).stored[k]) +
                     " leads to an object file linked before; the rebuilt one leads nowhere",
                 parts_[p].first);
          entry.kind = ShortKind::lost;
          continue;
        }
        reach(entry.part, parts_[p].menu, parts_[p].item, p, static_cast<std::uint16_t>(k));
      }
    }
    for (std::size_t p = 0; p < parts_.size(); ++p)
      if (parts_[p].reaches == 0)
        differ(records()[parts_[p].first].offset,
               "an object file linked from no menu item and no \"!file:\" line; its source is written, the "
               "rebuilt database leaves it out",
               parts_[p].first);
  }

  void reach(std::size_t p, std::size_t menu, std::size_t item, std::size_t parent, std::uint16_t parent_short) {
    Part& part = parts_[p];
    ++part.reaches;
    part.menu = menu;
    part.item = item;
    part.parent = parent;
    part.parent_short = parent_short;
    order_.push_back(p);
  }

  void name_parts() {
    std::set<std::string> used{nowhere_stem};
    const auto unique = [&](const std::string& stem) {
      std::string name = stem;
      for (std::size_t n = 2; !used.insert(name).second; ++n) name = stem + "-" + std::to_string(n);
      return name;
    };
    for (const std::size_t p : order_) {
      Part& part = parts_[p];
      if (part.placeholder()) {
        part.stem = unique("empty");
      } else if (part.parent == none) {
        part.stem = unique(file_stem(menus_[part.menu].prompts[part.item], "menu"));
      } else {
        part.stem = unique(file_stem(short_texts(part.parent).stored[part.parent_short], "part"));
      }
    }
    for (Part& part : parts_)
      if (part.stem.empty()) part.stem = unique("unlinked");
    // The link file is named after the database, without its folders and
    // its extension.
    std::string name = examination_.name.substr(examination_.name.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    link_stem_ = file_stem(name, "guide");
  }

  // ---- the link file ----

  bool write_link_file() {
    std::string out;
    const DatabaseHeader& header = index_.database_header;
    expected_header_ = make_database_header();
    expected_header_.menu_count = header.menu_count;
    const StoredText title = database_title(header);
    if (!title.empty()) {
      const std::string written = written_link_text(title);
      out += "!name: " + written + "\n";
      put_field(expected_header_.title, stored_title(written));
    }
    const std::vector<StoredText> credits = database_credits(header);
    std::size_t lines = credits.size();
    while (lines > 0 && credits[lines - 1].empty()) --lines;
    if (lines > 0) out += "!credits:\n";
    for (std::size_t k = 0; k < lines; ++k) {
      std::string written = written_link_text(credits[k]);
      // A comment or a keyword line would not be a credit line.
      const std::string lower = lowered(written);
      if ((written.starts_with("'") && !written.starts_with("''")) || lower.starts_with("!menu:") ||
          lower.starts_with("!name:") || lower.starts_with("!credits:"))
        written = " " + written;
      out += written + "\n";
      put_field(expected_header_.credits[k], stored_credit_line(written));
    }
    std::size_t item_number = 0;
    for (std::size_t m = 0; m < menus_.size(); ++m) {
      std::vector<std::string> texts;
      std::string title_written = written_menu_text(menus_[m].title);
      if (stored_menu_text(title_written).empty()) title_written = "-";
      out += "!menu: " + title_written + "\n";
      texts.push_back(stored_menu_text(title_written));
      for (std::size_t i = 0; i < menus_[m].prompts.size(); ++i) {
        std::string prompt = written_menu_text(menus_[m].prompts[i]);
        if (stored_menu_text(prompt).empty()) prompt = "-";
        // Indented, an item line is neither a comment nor a keyword line.
        out += "  " + prompt + "  " + parts_[item_parts_[item_number++]].stem + ".ngo\n";
        texts.push_back(stored_menu_text(prompt));
      }
      assemble_menu_record(expected_menus_, m + 1, texts);
    }
    return writer_(link_stem_ + ".lnk", out);
  }

  template <std::size_t N>
  static void put_field(std::array<Byte, N>& field, const StoredText& text) {
    field.fill(0);
    std::copy_n(text.begin(), std::min(text.size(), N - 1), field.begin());
  }

  // ---- the sources ----

  bool write_source(std::size_t p) {
    Part& part = parts_[p];
    // One buffer for every source, so that its memory is taken once.
    std::string& out = source_text_;
    out.clear();
    if (part.placeholder()) {
      out = "-\n";
    } else if (records()[part.first].kind() == block_long_entry) {
      written_records_[p].push_back(part.first);
      write_entry(p, part.first, 0xFFFF, out);
    } else {
      write_short_list_source(p, out);
    }
    return writer_(part.stem + ".txt", out);
  }

  // The records of a short-list source in the order it is written: the
  // list, the text in front of the first "!short:" line (a long entry of no
  // short entry), then each short entry's own.
  std::optional<std::size_t> plan_short_list_source(std::size_t p) {
    const Part& part = parts_[p];
    std::vector<std::size_t>& written = written_records_[p];
    written.reserve(part.end - part.first);
    written.push_back(part.first);
    std::optional<std::size_t> lead;
    for (std::size_t r = part.first + 1; r < part.end; ++r) {
      const BlockHeader& header = records()[r].header;
      if (header.kind == block_long_entry && header.parent_index == 0xFFFF &&
          header.parent_position == records()[part.first].offset) {
        lead = r;
        written.push_back(r);
        break;
      }
    }
    for (const ShortEntry& entry : part.shorts)
      if (entry.kind == ShortKind::own) written.push_back(entry.record);
    return lead;
  }

  void write_short_list_source(std::size_t p, std::string& out) {
    Part& part = parts_[p];
    const std::optional<std::size_t> lead = plan_short_list_source(p);
    const std::vector<std::size_t>& written = written_records_[p];
    if (lead) write_entry(p, *lead, 0xFFFF, out);
    for (std::size_t k = 0; k < part.shorts.size(); ++k) {
      const ShortEntry& entry = part.shorts[k];
      out += "!short:" + written_short_text(short_texts(p).stored[k]) + "\n";
      if (entry.kind == ShortKind::file) {
        out += "!file: " + parts_[entry.part].stem + ".ngo\n";
      } else if (entry.kind == ShortKind::own) {
        write_entry(p, entry.record, static_cast<std::uint16_t>(k), out);
      }
    }
    model_short_list(p);
    // What the source does not hold, the rebuilt database lacks; what it
    // holds in another order moves.
    std::vector<std::size_t> in_file(part.end - part.first);
    std::iota(in_file.begin(), in_file.end(), part.first);
    std::vector<std::size_t> sorted = written;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t r = part.first; r < part.end; ++r)
      if (!std::binary_search(sorted.begin(), sorted.end(), r))
        differ(records()[r].offset, "a long entry that no short entry leads to; the rebuilt database leaves it out",
               r);
    if (sorted == written) return;
    for (std::size_t k = 0; k < written.size(); ++k)
      if (written[k] != sorted[k]) {
        differ(records()[sorted[k]].offset,
               "long entries in another order than their short entries; the rebuilt database holds them in "
               "the order of the short entries",
               sorted[k]);
        break;
      }
  }

  void write_entry(std::size_t p, std::size_t record, std::uint16_t owner, std::string& out) {
    read_long_entry(examination_.file(), index_, record, entry_);
    const LongEntryBody& entry = entry_;
    // Empty lines at the start of a source are passed over; behind a
    // comment line they are text.
    if (out.empty() && !entry.lines.empty() && entry.lines.front().size == 0) out += "'\n";
    // Each line goes straight into the source. Nearly every line dbkc
    // stores again as it is; only from the first that it would store
    // otherwise are the rebuilt lines gathered apart, line by line.
    rebuilt_lines_.clear();
    bool as_stored = true;
    // An LF, which a written line cannot hold, looked for in the whole
    // text at once; the rest of what dbkc never stores, line by line.
    const std::string_view text(reinterpret_cast<const char*>(entry.body.data()),
                                entry.lines.empty() ? 0 : entry.lines.back().at + entry.lines.back().size);
    const bool line_feeds = text.find('\n') != std::string_view::npos;
    for (std::size_t k = 0; k < entry.lines.size(); ++k) {
      const std::size_t start = out.size();
      const bool same = append_entry_line_as_stored(entry.line(k), out, line_feeds);
      if (!same && as_stored) {
        rebuilt_lines_.append(ConstBytes(entry.body).first(entry.lines[k].at));
        as_stored = false;
      }
      if (!as_stored) {
        if (same) {
          rebuilt_lines_.append(ConstBytes(entry.body).subspan(entry.lines[k].at, entry.lines[k].size));
          rebuilt_lines_.append(1, Byte{0});
        } else {
          append_stored_entry_line(std::string_view(out).substr(start), rebuilt_lines_);
        }
      }
      out += '\n';
    }
    // The lines lie one behind the other from the body's start, each with
    // its zero byte, except the one empty line stored without a body.
    const std::size_t lines_end = entry.lines.empty() ? 0 : entry.lines.back().at + entry.lines.back().size + 1;
    if (as_stored && lines_end > entry.body.size()) {
      for (std::size_t k = 0; k < entry.lines.size(); ++k) {
        rebuilt_lines_.append(ConstBytes(entry.body).subspan(entry.lines[k].at, entry.lines[k].size));
        rebuilt_lines_.append(1, Byte{0});
      }
      as_stored = false;
    }
    const ConstBytes rebuilt_lines = as_stored ? ConstBytes(entry.body).first(lines_end) : rebuilt_lines_.bytes();
    std::vector<NameChoice> names;
    if (entry.see_also) {
      std::string line = "!seealso: ";
      for (std::size_t k = 0; k < entry.see_also->names.size(); ++k) {
        names.push_back(choose_name(p, record, entry.see_also->names[k], entry.see_also->targets[k],
                                    entry.see_also->target_fields[k]));
        line += (k ? " " : "") + names.back().written;
      }
      out += line + "\n";
    }
    if (entry.lines.empty() && !entry.see_also)
      differ(records()[record].offset, "a long entry without a line; the rebuilt database has none", record);
    model_long_entry(p, record, owner, entry.lines.size(), rebuilt_lines, entry.see_also ? &names : nullptr,
                     entry.body);
  }

  // ---- the rules of the two programs ----

  NameChoice choose_name(std::size_t p, std::size_t record, const StoredText& name, std::uint32_t target,
                         std::uint32_t field) {
    const std::optional<std::string> internal = written_internal_name(name);
    if (internal && compiler_lookup(p, name) == target) return {*internal, name, target};
    const std::optional<std::string> part_text = written_external_part(name);
    if (part_text && target != no_position)
      for (const std::size_t q : parts_leading_to(target))
        if (parts_[q].reaches != 0 && linker_lookup(q, name) == target)
          return {parts_[q].stem + ".ngo:" + *part_text, name, target};
    if (part_text && target == no_position) return {nowhere_stem + ".ngo:" + *part_text, name, no_position};
    NameChoice choice;
    if (internal) {
      choice = {*internal, name, compiler_lookup(p, name)};
    } else {
      StoredText plain = name;
      std::replace_if(plain.begin(), plain.end(), [](char c) { return c == '\r' || c == '\n' || c == '"'; }, '\'');
      choice = {nowhere_stem + ".ngo:" + *written_external_part(plain), plain, no_position};
    }
    differ(field,
           "see-also name " + shown(name) + " leads to " + position_text(target) +
               "; neither dbkc's rule nor dbkl's leads it there, the rebuilt one leads to " +
               position_text(choice.target),
           record);
    return choice;
  }

  // The short texts of a part, read again; the last few are kept, as are
  // the match lists below, so that memory does not grow with the file.
  static constexpr std::size_t kept_parts = 16;

  template <typename Value>
  static void bound(std::map<std::size_t, Value>& cache) {
    if (cache.size() >= kept_parts) cache.clear();
  }

  const ShortTexts& short_texts(std::size_t p) {
    if (const auto found = text_cache_.find(p); found != text_cache_.end()) return found->second;
    bound(text_cache_);
    ShortTexts& texts = text_cache_[p];
    if (parts_[p].placeholder() || parts_[p].shorts.empty()) return texts;
    for (ShortEntryView& entry : decode_short_list(examination_.file(), index_, parts_[p].first)) {
      if (short_text_stored_again(entry.text)) {
        texts.rebuilt.push_back(entry.text);
      } else {
        short_text_.clear();
        append_stored_short_text(written_short_text(entry.text), short_text_);
        const ConstBytes rebuilt = short_text_.bytes();
        texts.rebuilt.emplace_back(rebuilt.begin(), rebuilt.end() - 1);  // without its zero byte
      }
      texts.stored.push_back(std::move(entry.text));
    }
    texts.stored.resize(parts_[p].shorts.size());
    texts.rebuilt.resize(parts_[p].shorts.size());
    return texts;
  }

  // The object files in which dbkl may find a name that leads to
  // `target`: the one that holds it, and those with a short entry that
  // leads there (through a "!file:" line too).
  std::vector<std::size_t> parts_leading_to(std::uint32_t target) {
    if (leading_to_.empty()) {
      for (std::size_t q = 0; q < parts_.size(); ++q) {
        if (!parts_[q].placeholder()) leading_to_[records()[parts_[q].first].offset].push_back(q);
        for (const ShortEntry& entry : parts_[q].shorts)
          if (rebuilt_short_target(entry) != no_position) leading_to_[entry.target].push_back(q);
      }
    }
    std::vector<std::size_t> found;
    if (const std::optional<std::size_t> holder = entry_record_at(target)) found.push_back(part_of_[*holder]);
    if (const auto more = leading_to_.find(target); more != leading_to_.end())
      found.insert(found.end(), more->second.begin(), more->second.end());
    return found;
  }

  // The compiler: the first sorted short text that begins with the name;
  // the long entry of that short entry, if it has one in the file.
  std::uint32_t compiler_lookup(std::size_t p, const StoredText& name) {
    const Part& part = parts_[p];
    if (part.placeholder() || part.shorts.empty()) return no_position;
    if (compiler_items_.count(p) == 0) bound(compiler_items_);
    auto [cached, fresh] = compiler_items_.try_emplace(p);
    std::vector<MatchItem>& items = cached->second;
    if (fresh) {
      std::vector<Byte> texts;
      const std::vector<StoredText>& rebuilt = short_texts(p).rebuilt;
      for (std::size_t k = 0; k < part.shorts.size(); ++k) {
        const std::size_t at = texts.size();
        put_text(texts, rebuilt[k]);
        std::string buffer(rebuilt[k].size() + 1, '\0');
        char* end = put_internal_match_text(texts, internal_match_start(texts, at), buffer.data(),
                                            buffer.data() + buffer.size());
        buffer.resize(static_cast<std::size_t>(end - buffer.data()));
        items.push_back({buffer, part.shorts[k].kind == ShortKind::own ? part.shorts[k].target : no_position});
      }
      std::stable_sort(items.begin(), items.end(), [](const MatchItem& a, const MatchItem& b) { return a.text < b.text; });
    }
    const std::string lower = lowered(name);
    const auto first = std::lower_bound(items.begin(), items.end(), std::string_view(lower),
                                        [](const MatchItem& item, std::string_view wanted) {
                                          return std::string_view(item.text).substr(0, wanted.size()) < wanted;
                                        });
    if (first == items.end() || !first->text.starts_with(lower)) return no_position;
    return first->target;
  }

  // The linker: an object file of one entry is that entry; otherwise the
  // bisection over its sorted short texts.
  std::uint32_t linker_lookup(std::size_t q, const StoredText& name) {
    const Part& part = parts_[q];
    if (part.placeholder() || name.empty() || name.size() > longest_name_part) return no_position;
    if (records()[part.first].kind() == block_long_entry) return records()[part.first].offset;
    if (linker_items_.count(q) == 0) bound(linker_items_);
    auto [cached, fresh] = linker_items_.try_emplace(q);
    std::vector<MatchItem>& items = cached->second;
    if (fresh) {
      std::vector<Byte> body(sizeof(ShortRecord) * part.shorts.size());
      std::vector<std::size_t> starts;
      for (const StoredText& text : short_texts(q).rebuilt) {
        starts.push_back(body.size());
        put_text(body, text);
      }
      for (std::size_t k = 0; k < part.shorts.size(); ++k) {
        const std::size_t start = normalise_external_match_text(body, starts[k]);
        items.push_back({std::string(text_to_zero(body, start)), rebuilt_short_target(part.shorts[k])});
      }
      std::stable_sort(items.begin(), items.end(), [](const MatchItem& a, const MatchItem& b) { return a.text < b.text; });
    }
    return linker_find(items, lowered(name));
  }

  static std::uint32_t rebuilt_short_target(const ShortEntry& entry) {
    return entry.kind == ShortKind::own || entry.kind == ShortKind::file ? entry.target : no_position;
  }

  // ---- what dbkc and dbkl build from the sources ----

  std::uint32_t part_base(std::size_t p) const {
    return parts_[p].placeholder() ? no_position : records()[parts_[p].first].offset;
  }

  void model_short_list(std::size_t p) {
    const Part& part = parts_[p];
    std::vector<Byte> body;
    std::size_t text_at = sizeof(ShortRecord) * part.shorts.size();
    const std::vector<StoredText>& rebuilt = short_texts(p).rebuilt;
    for (std::size_t k = 0; k < part.shorts.size(); ++k) {
      put_u16(body, static_cast<std::uint16_t>(text_at));
      put_u32(body, rebuilt_short_target(part.shorts[k]));
      text_at += rebuilt[k].size() + 1;
    }
    for (const StoredText& text : rebuilt) put_text(body, text);
    BlockHeader header{};
    header.kind = block_short_list;
    header.body_size = static_cast<std::uint16_t>(body.size());
    header.count = static_cast<std::uint16_t>(part.shorts.size());
    header.see_also_offset = 0;
    header.parent_index = part.parent == none ? std::uint16_t{0xFFFF} : part.parent_short;
    header.parent_position = part.parent == none ? no_position : part_base(part.parent);
    header.menu_index = static_cast<std::uint16_t>(part.menu);
    header.item_index = static_cast<std::uint16_t>(part.item);
    header.previous_position = 0;
    header.next_position = 0;
    compare_record(part.first, header, body);
  }

  // `lines` holds the `count` lines as dbkc stores them, each with its
  // zero byte; `stored_body` is the record's body as the database holds it.
  void model_long_entry(std::size_t p, std::size_t record, std::uint16_t owner, std::size_t count,
                        ConstBytes lines, const std::vector<NameChoice>* names, const std::vector<Byte>& stored_body) {
    const Part& part = parts_[p];
    const bool single = records()[part.first].kind() == block_long_entry;
    std::vector<Byte>& body = rebuilt_body_;
    body.assign(lines.begin(), lines.end());
    const std::size_t lines_size = body.size();
    if (names) {
      put_u16(body, static_cast<std::uint16_t>(names->size()));
      for (const NameChoice& name : *names) put_u32(body, name.target);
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
    header.parent_index = single ? std::uint16_t{0xFFFF} : owner;
    header.parent_position = single ? no_position : part_base(p);
    header.menu_index = static_cast<std::uint16_t>(part.menu);
    header.item_index = static_cast<std::uint16_t>(part.item);
    // The long entries of a source form a chain in the order written; they
    // are modelled in that order, so the search begins behind the last.
    const std::vector<std::size_t>& chain = written_records_[p];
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
  void compare_record(std::size_t record, const BlockHeader& header, const std::vector<Byte>& body,
                      const std::vector<Byte>* stored_body = nullptr) {
    const RecordEntry& entry = records()[record];
    if (stored_body == nullptr) {
      read_record_body(examination_.file(), entry, actual_body_);
      stored_body = &actual_body_;
    }
    rebuilt_size_[record] = sizeof(BlockHeader) + body.size();
    // Most records are alike throughout.
    std::vector<Byte>& expected = expected_record_;
    std::vector<Byte>& actual = actual_record_;
    put_header(expected, header);
    put_header(actual, entry.header);
    if (expected == actual && body == *stored_body) return;
    expected.insert(expected.end(), body.begin(), body.end());
    actual.insert(actual.end(), stored_body->begin(), stored_body->end());
    const std::size_t common = std::min(expected.size(), actual.size());
    for (std::size_t at = 0; at < common; ++at) {
      // Most records are alike throughout: the first difference at once.
      at = static_cast<std::size_t>(
          std::mismatch(expected.begin() + static_cast<std::ptrdiff_t>(at),
                        expected.begin() + static_cast<std::ptrdiff_t>(common), actual.begin() + static_cast<std::ptrdiff_t>(at))
              .first -
          expected.begin());
      if (at >= common) break;
      const std::size_t offset = entry.offset + at;
      if (covered(offset)) continue;
      differ(offset,
             at < sizeof(BlockHeader) ? std::string("the ") + header_field(at) + " of the record"
                                      : std::string("the text of the record, as dbkc stores it from the source"),
             record);
      return;
    }
    if (expected.size() != actual.size())
      differ(entry.offset + common,
             "the rebuilt record has " + std::to_string(expected.size()) + " bytes, this one " +
                 std::to_string(actual.size()) + "; every position behind it moves",
             record);
  }

  // A target already told of covers its four bytes.
  bool covered(std::size_t offset) const {
    const auto after = reported_.upper_bound(offset);
    return after != reported_.begin() && offset - *std::prev(after) < 4;
  }

  void compare_header_and_menus() {
    std::array<Byte, sizeof(DatabaseHeader)> expected{}, actual{};
    (void)write_record(Bytes(expected), 0, expected_header_);
    (void)write_record(Bytes(actual), 0, index_.database_header);
    for (std::size_t at = 0; at < expected.size(); ++at) {
      if (expected[at] == actual[at]) continue;
      // dbkl writes the NG family alone; run_decompile_database says so.
      if (at < 2 && index_.family == DatabaseFamily::eh) continue;
      differ(at, at < 8 ? (at == 0 ? "the database is marked incomplete; the rebuilt one is complete"
                                   : "the fixed bytes of the header")
                        : at < 48 ? "the title, as dbkl stores it from the link file"
                                  : "the credit lines, as dbkl stores them from the link file");
      if (at < 8) continue;
      at = at < 48 ? 47 : 48 + ((at - 48) / 66 + 1) * 66 - 1;
    }
    std::size_t item_number = 0;
    for (std::size_t m = 0; m < menus_.size(); ++m) {
      for (std::size_t i = 0; i < menus_[m].item_positions.size(); ++i) {
        const std::size_t p = item_parts_[item_number++];
        set_menu_item_position(expected_menus_, m, i, part_base(p));
      }
      const ConstBytes rebuilt = menu_records(expected_menus_, m + 1).subspan(expected_menus_.menu_starts[m]);
      const RecordEntry& entry = records()[m];
      std::vector<Byte> actual_menu = header_bytes(entry.header);
      const std::vector<Byte> body = record_body(examination_.file(), entry);
      actual_menu.insert(actual_menu.end(), body.begin(), body.end());
      rebuilt_size_[m] = rebuilt.size();
      const std::size_t common = std::min(rebuilt.size(), actual_menu.size());
      for (std::size_t at = 0; at < common; ++at)
        if (rebuilt[at] != actual_menu[at] && !covered(entry.offset + at)) {
          differ(entry.offset + at, "the menu, as dbkl stores it from the link file", m);
          break;
        }
      if (rebuilt.size() != actual_menu.size())
        differ(entry.offset + common, "the rebuilt menu has " + std::to_string(rebuilt.size()) +
                                          " bytes, this one " + std::to_string(actual_menu.size()) +
                                          "; every position behind it moves", m);
    }
  }

  // The records at the places dbkl puts them: header, menus, then each
  // linked source's records in the order written.
  void compare_layout() {
    std::size_t at = sizeof(DatabaseHeader);
    std::vector<std::size_t> placed;
    for (std::size_t m = 0; m < menus_.size(); ++m) placed.push_back(m);
    for (const std::size_t p : order_)
      for (const std::size_t r : written_records_[p]) placed.push_back(r);
    for (const std::size_t r : placed) {
      if (records()[r].offset != at) {
        differ(records()[r].offset, "dbkl places this record at " + std::to_string(at) +
                                        "; every position from here on differs", r);
        return;
      }
      at += rebuilt_size_[r] != 0 ? rebuilt_size_[r] : sizeof(BlockHeader) + records()[r].header.body_size;
    }
    if (at != index_.file_size)
      differ(std::min(at, index_.file_size), "the rebuilt database has " + std::to_string(at) + " bytes, this one " +
                                                 std::to_string(index_.file_size));
  }

  const Examination& examination_;
  const GuideIndex& index_;
  const SourceWriter& writer_;
  const ExaminerSettings& settings_;
  std::vector<MenuView> menus_;
  std::vector<Part> parts_;
  std::vector<std::size_t> part_of_;           // record: its part
  std::map<std::size_t, std::size_t> part_at_;  // first record: its part
  std::vector<std::size_t> order_;             // parts in link order
  std::vector<std::size_t> item_parts_;        // menu item, in order: its part
  std::map<std::size_t, std::vector<std::size_t>> written_records_;
  std::vector<std::size_t> rebuilt_size_;  // record: its size in the rebuilt database, 0 unknown
  std::map<std::size_t, std::vector<MatchItem>> compiler_items_, linker_items_;
  std::map<std::uint32_t, std::vector<std::size_t>> leading_to_;
  std::map<std::size_t, ShortTexts> text_cache_;
  DatabaseHeader expected_header_{};
  MenuArea expected_menus_;
  std::vector<Finding> differences_;
  std::set<std::size_t> reported_;
  // The memory of one record at a time, used again for the next.
  LongEntryBody entry_;
  ByteBuffer rebuilt_lines_, short_text_;
  std::vector<Byte> rebuilt_body_, expected_record_, actual_record_, actual_body_;
  std::size_t chain_part_ = none, chain_at_ = 0;  // the last place found in a chain
  std::string source_text_;                        // the source being written
};

}  // namespace

Verdict run_decompile_database(const Examination& examination, const ExaminerSettings& settings,
                               const SourceWriter& writer, ExaminerOutput& output) {
  report_findings(examination, examination.index.findings, settings, output);
  if (examination.index.kind != GuideFileKind::database || examination.index.has_errors()) return Verdict::problems;
  DatabaseDecompiler decompiler(examination, settings, writer);
  std::vector<Finding> differences;
  if (!decompiler.run(differences)) return Verdict::problems;
  // The first differences tell what is wrong; the rest follow from them.
  constexpr std::size_t shown_differences = 50;
  for (std::size_t k = 0; k < differences.size() && k < shown_differences; ++k)
    output.err += diagnostic_line(examination, differences[k], settings);
  if (differences.size() > shown_differences)
    output.err += examination.name + ": warning: " + std::to_string(differences.size() - shown_differences) +
                  " more differences\n";
  output.out += "sources written; rebuild with: dbkc '*.txt' && dbkl " + decompiler.link_stem_ + ".lnk\n";
  if (examination.index.family == DatabaseFamily::eh)
    output.out += std::string("an EH database: the rebuilt one begins with 'NG', as dbkl writes") +
                  (differences.empty() ? ", and every other byte is as here\n" : "\n");
  return differences.empty() ? Verdict::clean : Verdict::problems;
}

}  // namespace dbk
