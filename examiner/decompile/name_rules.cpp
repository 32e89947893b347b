#include "name_rules.h"

#include <algorithm>

#include "short_text.h"
#include "source_writing.h"
#include "text.h"

namespace dbk {

namespace {

// Names longer than this are refused by the linker's see-also parse.
constexpr std::size_t longest_name_part = 79;

}  // namespace

void NameRules::sort_by_text(std::vector<MatchItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const MatchItem& a, const MatchItem& b) { return a.text < b.text; });
}

NameChoice NameRules::choose(std::size_t p, std::size_t record, const StoredText& name, std::uint32_t target,
                             std::uint32_t field) {
  const std::optional<std::string> internal = written_internal_name(name);
  if (internal && compiler_lookup(p, name) == target) return {*internal, name, target};
  const std::optional<std::string> part_text = written_external_part(name);
  if (part_text && target != no_position)
    for (const std::size_t q : parts_leading_to(target))
      if (plan_.parts[q].reaches != 0 && linker_lookup(q, name) == target)
        return {plan_.parts[q].stem + ".ngo:" + *part_text, name, target};
  if (part_text && target == no_position) return {nowhere_stem + ".ngo:" + *part_text, name, no_position};
  NameChoice choice;
  if (internal) {
    choice = {*internal, name, compiler_lookup(p, name)};
  } else {
    StoredText plain = name;
    std::replace_if(plain.begin(), plain.end(), [](char c) { return c == '\r' || c == '\n' || c == '"'; }, '\'');
    choice = {nowhere_stem + ".ngo:" + *written_external_part(plain), plain, no_position};
  }
  differences_.add(field,
                   "see-also name " + quoted_text(name, settings_) + " leads to " + position_text(target) +
                       "; neither dbkc's rule nor dbkl's leads it there, the rebuilt one leads to " +
                       position_text(choice.target),
                   record);
  return choice;
}

// The object files in which dbkl may find a name that leads to `target`:
// the one that holds it, and those with a short entry that leads there
// (through a "!file:" line too).
std::vector<std::size_t> NameRules::parts_leading_to(std::uint32_t target) {
  if (leading_to_.empty()) {
    for (std::size_t q = 0; q < plan_.parts.size(); ++q) {
      const Part& part = plan_.parts[q];
      if (!part.placeholder()) leading_to_[index_.records[part.first].offset].push_back(q);
      for (const ShortEntry& entry : part.shorts)
        if (entry.rebuilt_target() != no_position) leading_to_[entry.target].push_back(q);
    }
  }
  std::vector<std::size_t> found;
  if (const std::optional<std::size_t> holder = entry_record_at(index_, target))
    found.push_back(plan_.part_of[*holder]);
  if (const auto more = leading_to_.find(target); more != leading_to_.end())
    found.insert(found.end(), more->second.begin(), more->second.end());
  return found;
}

// The compiler: the first sorted short text that begins with the name;
// the long entry of that short entry, if it has one in the file.
std::uint32_t NameRules::compiler_lookup(std::size_t p, const StoredText& name) {
  const Part& part = plan_.parts[p];
  if (part.placeholder() || part.shorts.empty()) return no_position;
  if (compiler_items_.count(p) == 0) keep_few(compiler_items_);
  auto [cached, fresh] = compiler_items_.try_emplace(p);
  std::vector<MatchItem>& items = cached->second;
  if (fresh) {
    std::vector<Byte> texts;
    const std::vector<StoredText>& rebuilt = texts_.of(plan_.parts, p).rebuilt;
    for (std::size_t k = 0; k < part.shorts.size(); ++k) {
      const std::size_t at = texts.size();
      put_text(texts, rebuilt[k]);
      std::string buffer(rebuilt[k].size() + 1, '\0');
      char* end = put_internal_match_text(texts, internal_match_start(texts, at), buffer.data(),
                                          buffer.data() + buffer.size());
      buffer.resize(static_cast<std::size_t>(end - buffer.data()));
      items.push_back({buffer, part.shorts[k].kind == ShortKind::own ? part.shorts[k].target : no_position});
    }
    sort_by_text(items);
  }
  const std::optional<std::size_t> found =
      find_internal_match(items, [](const MatchItem& item) -> const std::string& { return item.text; }, lowered(name));
  return found ? items[*found].target : no_position;
}

// The linker: an object file of one entry is that entry; otherwise its
// bisection over the sorted short texts.
std::uint32_t NameRules::linker_lookup(std::size_t q, const StoredText& name) {
  const Part& part = plan_.parts[q];
  if (part.placeholder() || name.empty() || name.size() > longest_name_part) return no_position;
  if (index_.records[part.first].kind() == block_long_entry) return index_.records[part.first].offset;
  if (linker_items_.count(q) == 0) keep_few(linker_items_);
  auto [cached, fresh] = linker_items_.try_emplace(q);
  std::vector<MatchItem>& items = cached->second;
  if (fresh) {
    std::vector<Byte> body(sizeof(ShortRecord) * part.shorts.size());
    std::vector<std::size_t> starts;
    for (const StoredText& text : texts_.of(plan_.parts, q).rebuilt) {
      starts.push_back(body.size());
      put_text(body, text);
    }
    for (std::size_t k = 0; k < part.shorts.size(); ++k) {
      const std::size_t start = normalise_external_match_text(body, starts[k]);
      items.push_back({std::string(text_to_zero(body, start)), part.shorts[k].rebuilt_target()});
    }
    sort_by_text(items);
  }
  const std::optional<std::size_t> found = find_external_match(
      items.size(), [&](std::size_t i) { return std::string_view(items[i].text); }, lowered(name));
  return found ? items[*found].target : no_position;
}

}  // namespace dbk
