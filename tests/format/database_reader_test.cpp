// The reader of databases and object files in memory, on object files
// typed in by hand byte for byte and on the manual, cut and changed.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace dbk::testing
