#include "rebuild_differences.h"

#include <algorithm>
#include <iterator>

namespace dbk {

void RebuildDifferences::add(std::size_t offset, std::string why, std::size_t record) {
  if (!reported_.insert(offset).second) return;
  differences_.push_back({static_cast<std::uint32_t>(offset), Severity::warning,
                          "the rebuilt database differs: " + std::move(why), record});
}

bool RebuildDifferences::covered(std::size_t offset) const {
  const auto after = reported_.upper_bound(offset);
  return after != reported_.begin() && offset - *std::prev(after) < sizeof(ul32);
}

std::vector<Finding> RebuildDifferences::in_file_order() && {
  std::vector<Finding> differences = std::move(differences_);
  std::stable_sort(differences.begin(), differences.end(),
                   [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
  return differences;
}

}  // namespace dbk
