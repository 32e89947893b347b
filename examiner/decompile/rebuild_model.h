// What dbkc and dbkl build from the decompiled files, worked out record by
// record from the format's own records and compared with the database as
// it is written: the header and menus from the link file, each source's
// records from its lines, then the places dbkl puts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link_plan.h"
#include "name_rules.h"
#include "rebuild_differences.h"
#include "short_texts.h"

namespace dbk {

class RebuildModel {
 public:
  RebuildModel(const Examination& examination, const LinkPlan& plan, ShortTextCache& texts,
               RebuildDifferences& differences);

  // The link file as dbkl stores it: the title, credit line `k`, and menu
  // `m` with its title and prompts, each as written.
  void expect_title(const std::string& written);
  void expect_credit_line(std::size_t k, const std::string& written);
  void expect_menu(std::size_t m, const std::vector<std::string>& texts);

  // The short list of part `p`.
  void model_short_list(std::size_t p);
  // Long entry `record` of part `p`, of short entry `owner`: `lines` holds
  // its `count` lines as dbkc stores them, each with its zero byte, `names`
  // its see-also names if it has a list, `stored_body` its body as the
  // database holds it.
  void model_long_entry(std::size_t p, std::size_t record, std::uint16_t owner, std::size_t count,
                        ConstBytes lines, const std::vector<NameChoice>* names, const std::vector<Byte>& stored_body);

  // Once every source is modelled: the header and the menus, then where
  // each record lies.
  void compare_header_and_menus();
  void compare_layout();

 private:
  const std::vector<RecordEntry>& records() const { return index_.records; }
  std::uint32_t part_base(std::size_t p) const;
  void compare_record(std::size_t record, const BlockHeader& header, const std::vector<Byte>& body,
                      const std::vector<Byte>* stored_body = nullptr);
  // The rebuilt record of `record` at `offset` is `rebuilt` bytes long,
  // the stored one `stored`.
  void size_differs(std::size_t offset, const char* what, std::size_t rebuilt, std::size_t stored,
                    std::size_t record);

  const Examination& examination_;
  const GuideIndex& index_;
  const LinkPlan& plan_;
  ShortTextCache& texts_;
  RebuildDifferences& differences_;
  DatabaseHeader expected_header_{};
  MenuArea expected_menus_;
  std::vector<std::size_t> rebuilt_size_;  // record: its size in the rebuilt database, 0 unknown
  // The memory of one record at a time, used again for the next.
  std::vector<Byte> rebuilt_body_, expected_record_, actual_record_, actual_body_;
  std::size_t chain_part_ = no_index, chain_at_ = 0;  // the last place found in a chain
};

}  // namespace dbk
