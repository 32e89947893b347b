// The places where the database that dbkc and dbkl would build from the
// decompiled files differs from the one decompiled, gathered as the
// decompiler meets them: one message for each offset, the first.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "database_reader.h"

namespace dbk {

class RebuildDifferences {
 public:
  void add(std::size_t offset, std::string why, std::size_t record = Finding::no_record);
  // Whether a target already told of covers the offset: it does its four
  // bytes.
  bool covered(std::size_t offset) const;
  // The differences in file order.
  std::vector<Finding> in_file_order() &&;

 private:
  std::vector<Finding> differences_;
  std::set<std::size_t> reported_;
};

}  // namespace dbk
