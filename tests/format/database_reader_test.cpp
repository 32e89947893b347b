// The reader of databases and object files in memory, on object files
// typed in by hand byte for byte and on the manual, cut and changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "database_reader.h"
#include "typed_objects.h"

namespace dbk::testing {
namespace {

std::vector<Byte> manual_database() { return file_bytes(DBK_MANUAL_DATABASE); }

std::string findings_text(const GuideIndex& index) {
  std::string text;
  for (const Finding& finding : index.findings) text += std::to_string(finding.offset) + ": " + finding.text + "\n";
  return text;
}

TEST(DatabaseReader, IndexesAndDecodesAnObjectFile) {
  const std::vector<Byte> bytes = scrambled(hello_object);
  ASSERT_EQ(75u, bytes.size());
  const MemoryBytes file(bytes);
  const GuideIndex index = read_guide_file(file);
  EXPECT_EQ(GuideFileKind::object, index.kind);
  EXPECT_TRUE(index.complete);
  EXPECT_EQ("", findings_text(index));
  ASSERT_EQ(2u, index.records.size());
  EXPECT_EQ(6u, index.records[0].offset);
  EXPECT_EQ(block_short_list, index.records[0].kind());
  EXPECT_EQ(43u, index.records[1].offset);
  EXPECT_EQ(6u, index.records[1].header.body_size);

  const std::vector<ShortEntryView> entries = decode_short_list(file, index, 0);
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(" One", entries[0].text);
  EXPECT_EQ(43u, entries[0].target);
  EXPECT_EQ(34u, entries[0].target_field);
  EXPECT_EQ(38u, entries[0].text_field);
  const LongEntryView entry = decode_long_entry(file, index, 1);
  EXPECT_EQ(std::vector<StoredText>{"Hello"}, entry.lines);
  EXPECT_FALSE(entry.see_also);
}

TEST(DatabaseReader, DecodesSeeAlsoListsAndReferences) {
  const std::vector<Byte> bytes = scrambled(reference_object);
  ASSERT_EQ(135u, bytes.size());
  const MemoryBytes file(bytes);
  const GuideIndex index = read_guide_file(file);
  EXPECT_EQ("", findings_text(index));
  ASSERT_EQ(3u, index.records.size());
  const LongEntryView entry = decode_long_entry(file, index, 1);
  ASSERT_TRUE(entry.see_also);
  EXPECT_EQ((std::vector<StoredText>{"A", "B"}), entry.see_also->names);
  EXPECT_EQ((std::vector<std::uint32_t>{41, no_position}), entry.see_also->targets);
  EXPECT_EQ((std::vector<std::uint32_t>{74, 78}), entry.see_also->target_fields);
  const std::vector<ReferenceView> references = decode_references(file, index, 2);
  ASSERT_EQ(1u, references.size());
  EXPECT_EQ(reference_see_also, references[0].kind);
  EXPECT_EQ("x.ngo:B", references[0].name);
  EXPECT_EQ(78u, references[0].target);
}

// The entries a reader shows are the whole short lists and long entries
// (not a reference block, not a record cut off by the end of the file),
// found by the position they begin at; a long entry's owner is the short
// list its parent position names.
TEST(DatabaseReader, TellsTheEntriesAReaderShowsAndTheListThatOwnsOne) {
  const std::vector<Byte> bytes = scrambled(reference_object);
  const MemoryBytes file(bytes);
  const GuideIndex index = read_guide_file(file);
  ASSERT_EQ(3u, index.records.size());
  EXPECT_EQ(std::optional<std::size_t>(0), index.entry_at(6));
  EXPECT_EQ(std::optional<std::size_t>(1), index.entry_at(41));
  EXPECT_FALSE(index.entry_at(87));  // the reference block
  EXPECT_FALSE(index.entry_at(42));  // inside a record
  EXPECT_FALSE(index.entry_at(no_position));
  EXPECT_FALSE(index.is_entry(2));
  EXPECT_FALSE(index.is_entry(3));
  EXPECT_EQ(std::optional<std::size_t>(0), index.owning_list(1));
  EXPECT_FALSE(index.owning_list(0));  // a short list without a parent
  EXPECT_FALSE(index.owning_list(3));

  const MemoryBytes cut(ConstBytes(bytes).first(75));
  const GuideIndex cut_index = read_guide_file(cut);
  ASSERT_EQ(2u, cut_index.records.size());
  EXPECT_FALSE(cut_index.records[1].whole);
  EXPECT_FALSE(cut_index.entry_at(41));
}

// A file cut inside its first two bytes is taken for what it begins as.
TEST(DatabaseReader, TellsTheKindOfAFileByItsFirstTwoBytes) {
  const struct {
    const char* name;
    std::vector<Byte> start;
    GuideFileKind kind;
  } cases[] = {
      {"a complete database", {'N', 'G', 0x00}, GuideFileKind::database},
      {"an incomplete database", {'X', 'G'}, GuideFileKind::database},
      {"a database of the EH family", {'E', 'H'}, GuideFileKind::database},
      {"an object file", scrambled({'N', 'G'}), GuideFileKind::object},
      {"scrambled bytes of no object file", scrambled({'X', 'G'}), GuideFileKind::unknown},
      {"other bytes", {'G', 'N'}, GuideFileKind::unknown},
      {"the first byte of a database", {'E'}, GuideFileKind::database},
      {"the first byte of an object file", scrambled({'N'}), GuideFileKind::object},
      {"one other byte", {'G'}, GuideFileKind::unknown},
      {"nothing", {}, GuideFileKind::unknown},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(test.kind, guide_file_kind(MemoryBytes(test.start)));
  }
}

std::string finding_text(const Finding& finding) {
  return std::to_string(finding.offset) + " #" + std::to_string(finding.record) +
         (finding.severity == Severity::error ? " error: " : " warning: ") + finding.text;
}

std::vector<std::string> finding_texts(const std::vector<Finding>& findings) {
  std::vector<std::string> texts;
  for (const Finding& finding : findings) texts.push_back(finding_text(finding));
  return texts;
}

// The files the readers of single records are compared on: the two
// objects cut at every length and with every byte changed, and the manual
// with bytes changed at random places.
std::vector<std::vector<Byte>> damaged_files() {
  std::vector<std::vector<Byte>> files;
  for (const std::vector<Byte>* values : {&hello_object, &reference_object}) {
    const std::vector<Byte> file = scrambled(*values);
    for (std::size_t size = 0; size <= file.size(); ++size) files.emplace_back(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    for (std::size_t at = 0; at < file.size(); ++at) {
      for (const Byte value : {Byte{0x00}, Byte{0x01}, Byte{0x7F}, Byte{0xFF}, Byte{'^'}}) {
        files.push_back(file);
        files.back()[at] = static_cast<Byte>(value ^ 0x1A);
      }
    }
  }
  const std::vector<Byte> manual = manual_database();
  files.push_back(manual);
  std::mt19937 random(13);
  for (int k = 0; k < 200 && !manual.empty(); ++k) {
    std::vector<Byte> changed = manual;
    for (int n = 0; n < 8; ++n) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, changed.size() - 1)(random);
      changed[at] = static_cast<Byte>(std::uniform_int_distribution<int>(0, 255)(random));
    }
    files.push_back(std::move(changed));
  }
  return files;
}

// The readers that keep no copy of a text, or read only part of a record,
// and the look-up by a near record, give what the whole decoders and the
// plain look-up give, findings included, however the file is damaged; the
// walk, which only counts a long entry's lines, finds what placing them
// finds.
TEST(DatabaseReader, PartialReadersAgreeWithTheWholeDecoders) {
  const std::vector<std::vector<Byte>> files = damaged_files();
  ASSERT_GT(files.size(), 1400u);
  ASSERT_GT(files[files.size() - 201].size(), 10000u) << "the manual is missing";
  for (std::size_t f = 0; f < files.size(); ++f) {
    SCOPED_TRACE("file " + std::to_string(f));
    const MemoryBytes file(files[f]);
    const GuideIndex index = read_guide_file(file);
    const std::vector<std::string> walk_findings = finding_texts(index.findings);
    LongEntryBody body;  // used again for every record, as its callers do
    for (std::size_t r = 0; r < index.records.size(); ++r) {
      SCOPED_TRACE("record " + std::to_string(r));
      const RecordEntry& record = index.records[r];
      std::vector<Finding> whole_problems, partial_problems;
      if (r >= index.menu_records && record.kind() == block_long_entry) {
        const LongEntryView whole = decode_long_entry(file, index, r, &whole_problems);
        read_long_entry(file, index, r, body, &partial_problems);
        ASSERT_EQ(whole.lines.size(), body.lines.size());
        for (std::size_t k = 0; k < whole.lines.size(); ++k) {
          EXPECT_EQ(whole.lines[k], body.line(k));
          EXPECT_EQ(whole.line_fields[k], body.line_field(k));
        }
        EXPECT_EQ(whole.see_also.has_value(), body.see_also.has_value());
        const std::optional<SeeAlsoView> alone = read_see_also(file, index, r);
        EXPECT_EQ(whole.see_also.has_value(), alone.has_value());
        if (whole.see_also && alone) {
          EXPECT_EQ(whole.see_also->offset, alone->offset);
          EXPECT_EQ(whole.see_also->names, alone->names);
          EXPECT_EQ(whole.see_also->targets, alone->targets);
          EXPECT_EQ(whole.see_also->target_fields, alone->target_fields);
        }
        if (record.whole) {
          for (const std::string& found : finding_texts(partial_problems)) {
            EXPECT_NE(walk_findings.end(), std::find(walk_findings.begin(), walk_findings.end(), found)) << found;
          }
        }
      } else if (r >= index.menu_records && record.kind() == block_short_list) {
        const std::vector<ShortEntryView> whole = decode_short_list(file, index, r, &whole_problems);
        const std::vector<ShortEntryView> targets = decode_short_targets(file, index, r, &partial_problems);
        ASSERT_EQ(whole.size(), targets.size());
        for (std::size_t k = 0; k < whole.size(); ++k) {
          EXPECT_EQ(whole[k].target, targets[k].target);
          EXPECT_EQ(whole[k].target_field, targets[k].target_field);
          EXPECT_EQ(whole[k].text_field, targets[k].text_field);
          EXPECT_EQ("", targets[k].text);
          EXPECT_EQ(whole[k].text, short_text_of(file, index, r, k));
        }
      }
      EXPECT_EQ(finding_texts(whole_problems), finding_texts(partial_problems));
      for (const std::uint32_t offset : {record.offset, record.offset + 1, record.offset - 1}) {
        for (std::size_t near = 0; near <= index.records.size() + 1; near += (near + 8 < r || near > r + 8) ? 7 : 1)
          EXPECT_EQ(index.record_at(offset), index.record_at(offset, near)) << offset << " near " << near;
        EXPECT_EQ(index.record_at(offset), index.record_at(offset, Finding::no_record));
      }
    }
  }
}

// The texts of a file as other readers of the format take them: every
// record's texts one after another from where the first one begins, a
// long entry's see-also list behind its counted lines. Written apart from
// the reader, so that it can tell where the reader follows a field the
// others do not.
struct SequentialRecord {
  std::vector<std::string> texts;  // a menu's title and prompts, a list's short texts, an entry's lines
  std::vector<std::string> names;  // a long entry's see-also names
  std::vector<std::uint32_t> targets;
};

std::vector<SequentialRecord> read_in_order(const std::vector<Byte>& stored) {
  const bool object = stored.size() >= 2 && (stored[0] ^ 0x1A) == 'N' && (stored[1] ^ 0x1A) == 'G';
  const std::size_t plain = object ? 0 : 378;
  std::vector<Byte> bytes = stored;
  for (std::size_t at = plain; at < bytes.size(); ++at) bytes[at] ^= 0x1A;
  const auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(bytes[at] | (bytes[at + 1] << 8)); };
  const auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | (u16(at + 2) << 16)); };
  // A zero-terminated text from `at`, which moves behind it.
  const auto text = [&](std::size_t& at, std::size_t end) {
    std::string out;
    while (at < end && bytes[at] != 0) out += static_cast<char>(bytes[at++]);
    ++at;
    return out;
  };
  std::vector<SequentialRecord> records;
  std::size_t menus = object ? 0 : u16(6);
  for (std::size_t at = object ? 6 : 378; at + 26 <= bytes.size();) {
    const std::size_t kind = u16(at), size = u16(at + 2), count = u16(at + 4), fourth = u16(at + 6);
    const std::size_t body = at + 26, end = body + size;
    SequentialRecord record;
    if (records.size() < menus) {
      std::size_t from = body + 12 * (fourth / 4) + 8;
      for (std::size_t k = 0; k <= fourth / 4; ++k) record.texts.push_back(text(from, end));
    } else if (kind == 0) {
      std::size_t from = body + 6 * count;
      for (std::size_t k = 0; k < count; ++k) record.texts.push_back(text(from, end));
    } else if (kind == 1) {
      std::size_t from = body;
      if (size > 0 || count != 1)
        for (std::size_t k = 0; k < count; ++k) record.texts.push_back(text(from, end));
      else
        record.texts.emplace_back();
      if (fourth != 0) {
        const std::size_t names = u16(from);
        for (std::size_t k = 0; k < names; ++k) record.targets.push_back(u32(from + 2 + 4 * k));
        from += 2 + 4 * names;
        for (std::size_t k = 0; k < names; ++k) record.names.push_back(text(from, end));
      }
    }
    records.push_back(std::move(record));
    at = end;
  }
  return records;
}

// The damaged files, and the manual changed at every byte of its header,
// its menus and its first records and at random bytes everywhere.
std::vector<std::vector<Byte>> damaged_databases() {
  std::vector<std::vector<Byte>> files = damaged_files();
  const std::vector<Byte> manual = manual_database();
  // Up to its first long entry every byte, then every third, each given
  // 00h, 01h or FFh in turn.
  constexpr std::array<Byte, 3> values = {0x00, 0x01, 0xFF};
  for (std::size_t at = 0; at < manual.size() && at < 2226; at += at < 1207 ? 1 : 3) {
    files.push_back(manual);
    const Byte value = values[at % values.size()];
    files.back()[at] = static_cast<Byte>(at < 378 ? value : value ^ 0x1A);
  }
  std::mt19937 random(21);
  for (int k = 0; k < 300 && !manual.empty(); ++k) {
    files.push_back(manual);
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, manual.size() - 1)(random);
    files.back()[at] = static_cast<Byte>(std::uniform_int_distribution<int>(0, 255)(random));
  }
  return files;
}

// A file that the structure checks call clean is one that other readers,
// reading the texts one after another, read to the same records.
TEST(DatabaseReader, CleanMeansReadInOrderToTheSameRecords) {
  const std::vector<std::vector<Byte>> files = damaged_databases();
  std::size_t clean = 0;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const MemoryBytes file(files[f]);
    const GuideIndex index = read_guide_file(file);
    if (index.kind == GuideFileKind::unknown || index.has_errors()) continue;
    SCOPED_TRACE("file " + std::to_string(f));
    ++clean;
    const std::vector<SequentialRecord> in_order = read_in_order(files[f]);
    ASSERT_EQ(index.records.size(), in_order.size());
    for (std::size_t r = 0; r < index.records.size(); ++r) {
      SCOPED_TRACE("record " + std::to_string(r));
      const SequentialRecord& expected = in_order[r];
      if (r < index.menu_records) {
        const MenuView menu = decode_menu(file, index, r);
        std::vector<std::string> texts = {menu.title};
        texts.insert(texts.end(), menu.prompts.begin(), menu.prompts.end());
        EXPECT_EQ(expected.texts, texts);
      } else if (index.records[r].kind() == block_short_list) {
        std::vector<std::string> texts;
        for (const ShortEntryView& entry : decode_short_list(file, index, r)) texts.push_back(entry.text);
        EXPECT_EQ(expected.texts, texts);
      } else if (index.records[r].kind() == block_long_entry) {
        const LongEntryView entry = decode_long_entry(file, index, r);
        EXPECT_EQ(expected.texts, entry.lines);
        EXPECT_EQ(expected.names, entry.see_also ? entry.see_also->names : std::vector<StoredText>());
        EXPECT_EQ(expected.targets, entry.see_also ? entry.see_also->targets : std::vector<std::uint32_t>());
      }
    }
  }
  EXPECT_GT(clean, 500u);
}

}  // namespace
}  // namespace dbk::testing
