// The see-also names of a decompiled database: each is written in the form
// whose rule leads where the database leads, internal (the compiler's
// look-up in one source) or file.ngo:name (the linker's in another object
// file), both worked out over the texts as dbkc stores them again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "link_plan.h"
#include "rebuild_differences.h"
#include "short_texts.h"

namespace dbk {

// A see-also name as written, and what it gives in the rebuilt database.
struct NameChoice {
  std::string written;
  StoredText stored;
  std::uint32_t target = no_position;
};

class NameRules {
 public:
  NameRules(const Examination& examination, const ExaminerSettings& settings, const LinkPlan& plan,
            ShortTextCache& texts, RebuildDifferences& differences)
      : index_(examination.index), settings_(settings), plan_(plan), texts_(texts),
        differences_(differences) {}

  // The name of a see-also list of record `record` in part `p`, which
  // leads to `target` from the field at `field`. Where neither rule leads
  // there, a name as near as may be, and the difference told.
  NameChoice choose(std::size_t p, std::size_t record, const StoredText& name, std::uint32_t target,
                    std::uint32_t field);

 private:
  struct MatchItem {
    std::string text;
    std::uint32_t target = no_position;
  };

  // In the order both programs search, equal texts as they come.
  static void sort_by_text(std::vector<MatchItem>& items);
  std::vector<std::size_t> parts_leading_to(std::uint32_t target);
  std::uint32_t compiler_lookup(std::size_t p, const StoredText& name);
  std::uint32_t linker_lookup(std::size_t q, const StoredText& name);

  const GuideIndex& index_;
  const ExaminerSettings& settings_;
  const LinkPlan& plan_;
  ShortTextCache& texts_;
  RebuildDifferences& differences_;
  std::map<std::size_t, std::vector<MatchItem>> compiler_items_, linker_items_;
  std::map<std::uint32_t, std::vector<std::size_t>> leading_to_;
};

}  // namespace dbk
