// External see-also names and their records in the reference block: each
// name's occurrence gives its slot to the first record of the same bytes
// that has none yet, so the records get their slots in the order pass 1
// met the names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler_test_support.h"
#include "text.h"

namespace dbk::testing {
namespace {

struct Entry {
  std::vector<std::string> see_also;  // names as written; externals contain ".ngo:"
};

bool is_external(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = to_lower(c);
  return lower.find(".ngo:") != std::string::npos;
}

std::string source_of_entries(const std::vector<Entry>& entries, const std::string& tail) {
  std::string source;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    source += "!short: Entry " + std::to_string(i) + "\r\nText " + std::to_string(i) + "\r\n";
    if (entries[i].see_also.empty()) continue;
    source += "!seealso:";
    for (const std::string& name : entries[i].see_also) source += " " + name;
    source += "\r\n";
  }
  return source + tail;
}

// The targets of the reference records, in their order.
std::vector<std::uint32_t> reference_targets(const std::vector<Block>& blocks) {
  std::vector<std::uint32_t> targets;
  for (const Block& block : blocks) {
    if (block.header.kind != block_references) continue;
    for (std::size_t i = 0; i < block.header.count; ++i) {
      const std::optional<ReferenceRecord> record =
          read_record<ReferenceRecord>(bytes_of(block.body), sizeof(ReferenceRecord) * i);
      EXPECT_TRUE(record);
      if (record) targets.push_back(record->target);
    }
  }
  return targets;
}

// The slots of the external names, entry by entry, as the object file lays
// them out.
std::vector<std::uint32_t> external_slots(const std::vector<Block>& blocks, const std::vector<Entry>& entries) {
  std::vector<std::uint32_t> slots;
  std::size_t entry = 0;
  for (const Block& block : blocks) {
    if (block.header.kind != block_long_entry) continue;
    const std::vector<std::string>& names = entries.at(entry++).see_also;
    const std::size_t first_slot = block.position + sizeof(BlockHeader) + block.header.see_also_offset + 2;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (is_external(names[i])) slots.push_back(static_cast<std::uint32_t>(first_slot + 4 * i));
  }
  return slots;
}

std::vector<Entry> many_distinct_names() {
  std::vector<Entry> entries(100);
  for (std::size_t i = 0; i < entries.size(); ++i)
    for (std::size_t j = 0; j < 9; ++j)
      entries[i].see_also.push_back("f" + std::to_string(j) + ".ngo:n" + std::to_string(i * 9 + j));
  return entries;
}

std::vector<Entry> many_equal_names() {
  std::vector<Entry> entries(90);
  for (Entry& entry : entries) entry.see_also = {"x.ngo:Same", "x.ngo:Same", "Entry", "x.ngo:Other", "x.ngo:Same"};
  return entries;
}

TEST(ExternalReferences, EachRecordGetsTheSlotOfItsOwnName) {
  const struct {
    const char* name;
    std::vector<Entry> entries;
    std::string tail;       // behind the last entry's see-also line
    std::size_t unclaimed;  // records at the end that no entry claims
  } cases[] = {
      {"900 different names", many_distinct_names(), "", 0},
      {"the same name again and again", many_equal_names(), "", 0},
      {"names that differ only in case",
       {{{"x.ngo:Name", "x.ngo:NAME"}}, {{"x.ngo:name", "x.ngo:Name"}}, {{"X.NGO:name", "x.ngo:NAME"}}},
       "",
       0},
      {"a quoted name holding a zero byte",
       {{{"x.ngo:\"a\"", std::string("x.ngo:\"a\0b\"", 12)}}, {{std::string("x.ngo:\"a\0b\"", 12), "x.ngo:\"a\""}}},
       "",
       0},
      // Pass 2 ends with the last short entry's first long entry: the names
      // of the lines behind it keep their records without a target.
      {"names behind the last entry",
       {{{"x.ngo:Same"}}, {{"x.ngo:Same", "x.ngo:Other"}}},
       "more text\r\n!seealso: x.ngo:Same x.ngo:Other\r\n",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("a.txt", source_of_entries(c.entries, c.tail));
    const RunResult result = run_dbkc(dir, {"/S", "a.txt"});
    ASSERT_EQ(0, result.exit_code) << result.output;
    const std::vector<Block> blocks = blocks_of(unscrambled(dir.read("a.ngo")));
    std::vector<std::uint32_t> expected = external_slots(blocks, c.entries);
    expected.insert(expected.end(), c.unclaimed, no_position);
    EXPECT_EQ(expected, reference_targets(blocks));
  }
}

}  // namespace
}  // namespace dbk::testing
