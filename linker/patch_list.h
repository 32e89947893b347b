// Pass 3's patches: double words of the finished database that are
// gathered first and written together, so that patches close to each other
// cost one write instead of one each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "linker.h"

namespace dbk {

// A double word of the database to be written, and when it was asked for:
// of two patches of one place, the later one stands.
struct Patch {
  std::uint32_t position = 0;
  std::uint32_t value = 0;
  std::size_t order = 0;

  std::uint64_t end() const { return std::uint64_t{position} + sizeof(ul32); }
};

// The patches of a stage of pass 3, written together once it has gathered
// them all. Patches that lie close together are written as one piece; where
// the piece has gaps, its bytes are read back first.
class PatchList {
 public:
  void add(std::uint32_t position, std::uint32_t value) {
    if (position != no_position) patches_.push_back({position, value, patches_.size()});
  }
  Status write(LinkerContext& ctx);

 private:
  Status write_piece(LinkerContext& ctx, std::span<const Patch> piece, bool with_gaps);
  std::vector<Patch> patches_;
};

}  // namespace dbk
