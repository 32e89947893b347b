// The index of titles and the "!seealso:" lines made from it.
#include "see_also_links.h"

#include <algorithm>

#include "guide_lines.h"
#include "compiled_size.h"
#include "object_records.h"
#include "run_context.h"
#include "short_text.h"
#include "text.h"
#include "text_lines.h"

namespace dbk {
namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Hexadecimal digits at the start of the text, with an "h" behind them
// allowed; nothing when there are none.
std::optional<std::string> hex_value(std::string_view text, std::size_t& used) {
  std::size_t n = 0;
  while (n < text.size() && is_hex(text[n])) ++n;
  if (n == 0 || n > 8) return std::nullopt;
  used = n + (n < text.size() && (text[n] == 'h' || text[n] == 'H') ? 1 : 0);
  return upper(text.substr(0, n));
}

std::uint32_t hex_number(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) value = value * 16 + static_cast<std::uint32_t>(is_letter(c) ? (c & 0x0F) + 9 : c - '0');
  return value;
}

// Whether the text begins with the word (upper case), in any case, and a blank.
bool starts_with_word(std::string_view text, std::string_view word) {
  if (text.size() <= word.size() || (text[word.size()] != ' ' && text[word.size()] != '\t')) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (text[i] != word[i] && text[i] != static_cast<char>(word[i] + 32)) return false;
  return true;
}

// The registers of a reference ("AH=4Ch", "AX=1684h/BX=0021h"); false
// when a part is not of that shape.
bool read_registers(std::string_view text, Reference& reference) {
  while (!text.empty()) {
    if (text.front() == '/') text.remove_prefix(1);
    text = trimmed(text);
    if (text.size() < 4 || !is_letter(text[0]) || !is_letter(text[1]) || text[2] != '=') return false;
    const std::string name = upper(text.substr(0, 2));
    std::size_t used = 0;
    const std::optional<std::string> value = hex_value(text.substr(3), used);
    if (!value) return false;
    text.remove_prefix(3 + used);
    if (!text.empty() && text.front() != '/') return false;
    if (name == "AX" && value->size() == 4) {
      reference.ah = value->substr(0, 2);
      reference.al = value->substr(2);
    } else if (name == "AH" && value->size() == 2) {
      reference.ah = *value;
    } else if (name == "AL" && value->size() == 2) {
      reference.al = *value;
    } else if (reference.extra.empty()) {
      reference.extra = name + *value;
    }
  }
  reference.al_only = reference.ah.empty() && !reference.al.empty();
  return !reference.ah.empty() || !reference.al.empty() || !reference.extra.empty();
}

// A side-list title's key and, for ports, its range.
struct SideTitle {
  std::string key;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> ports;
};

// The token behind a side list's word, up to a blank, upper case and its
// quotes left out.
std::string side_token(std::string_view text) {
  text = trimmed(text);
  const std::size_t end = std::min(text.find_first_of(" \t"), text.size());
  std::string token = upper(text.substr(0, end));
  token.erase(std::remove(token.begin(), token.end(), '"'), token.end());
  return token;
}

// "0060-006F", "0060h", "0060" at the start of a port title.
std::optional<std::pair<std::uint32_t, std::uint32_t>> port_range(std::string_view text) {
  std::size_t used = 0;
  const std::optional<std::string> low = hex_value(text, used);
  if (!low || low->size() < 2) return std::nullopt;
  std::uint32_t high = hex_number(*low);
  text.remove_prefix(used);
  if (!text.empty() && text.front() == '-') {
    std::size_t high_used = 0;
    const std::optional<std::string> top = hex_value(text.substr(1), high_used);
    if (!top) return std::nullopt;
    high = hex_number(*top);
    text.remove_prefix(1 + high_used);
  }
  if (!text.empty() && text.front() != ' ' && text.front() != '\t') return std::nullopt;
  return std::make_pair(hex_number(*low), high);
}

constexpr std::string_view side_words[] = {"MEM", "CMOS", "MSR", "OPCODE"};

SideTitle side_title(std::string_view title) {
  title = trimmed(title);
  SideTitle side;
  if (starts_with_word(title, "PORT")) {
    side.ports = port_range(trimmed(title.substr(4)));
    return side;
  }
  for (std::string_view word : side_words)
    if (starts_with_word(title, word)) {
      side.key = std::string(word) + ' ' + side_token(title.substr(word.size()));
      return side;
    }
  // The port lists also title their entries by the range alone.
  side.ports = port_range(title);
  return side;
}

// A short text as the linker matches it: stored by the compiler (tabs
// expanded, runs of three blanks or more packed), then normalised as the
// linker does. `shown` keeps the letters' case; `match` is what the linker
// compares, lowered.
// Gives whether the text was a plain one, stored as it stands.
bool matched_text(std::string_view text_after_colon, std::string& shown, std::string& match,
                  std::string& internal) {
  // Most titles hold nothing that storing or matching changes but their
  // leading blanks and their letters' case.
  bool plain = true;
  std::size_t blanks = 0;
  for (char c : text_after_colon) {
    blanks = c == ' ' ? blanks + 1 : 0;
    if (c == '\t' || c == '\0' || static_cast<Byte>(c) == run_marker || blanks == 3) {
      plain = false;
      break;
    }
  }
  const std::size_t first = std::min(text_after_colon.find_first_not_of(' '), text_after_colon.size());
  const std::string_view rest = text_after_colon.substr(first);
  if (plain && !rest.starts_with('^')) {
    shown.assign(rest);
    match = lowered(rest);
    internal = match;
    return true;
  }
  std::string expanded;
  copy_line_expand_tabs(as_bytes(text_after_colon), 0, expanded);
  std::vector<Byte> stored;
  compress_spaces(expanded, stored);
  {
    const ConstBytes texts(stored);
    std::string out(stored.size() + 2, '\0');
    char* end = put_internal_match_text(texts, internal_match_start(texts, 0), out.data(), out.data() + out.size());
    internal.assign(out.data(), end);
  }
  std::vector<Byte> lowered_copy = stored;
  const std::size_t start = normalise_external_match_text(Bytes(lowered_copy), 0);
  match.assign(text_to_zero(lowered_copy, start));
  // The same walk with the letters kept.
  shown.clear();
  std::size_t at = 0;
  while (at < stored.size() && stored[at] == ' ') ++at;
  if (at < stored.size() && stored[at] == run_marker) {
    ++at;
    if (at < stored.size() && stored[at] != 0) ++at;
  }
  for (; at < stored.size() && stored[at] != 0; ++at) {
    if (stored[at] == run_marker) {
      shown += ' ';
      if (at + 1 < stored.size() && stored[at + 1] != 0) {
        shown += ' ';
        ++at;
      }
    } else {
      shown += static_cast<char>(stored[at]);
    }
  }
  // A text whose matched forms differ from what a name would show is
  // never named.
  if (lowered(shown) != match || lowered(shown) != internal) shown.clear();
  return false;
}

// Every "(Table nnnnn)" mark in the text.
template <typename Found>
void each_table_mark(std::string_view text, Found found) {
  constexpr std::string_view mark = "(Table ";
  for (std::size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, at + 1)) {
    std::size_t end = at + mark.size();
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == at + mark.size() || end >= text.size() || text[end] != ')' || end - at - mark.size() > 9) continue;
    found(static_cast<std::uint32_t>(std::stoul(std::string(text.substr(at + mark.size(), end - at - mark.size())))));
  }
}

enum KeyKind : std::uint64_t { function_key_kind = 1, ah_key_kind = 2, interrupt_key_kind = 3 };

// Two characters each of the interrupt, AH and AL, and the kind of key.
std::uint64_t packed_key(KeyKind kind, std::string_view interrupt, std::string_view ah = {},
                         std::string_view al = {}) {
  std::uint64_t value = kind;
  for (std::string_view part : {interrupt, ah, al})
    for (std::size_t i = 0; i < 2; ++i) value = value << 8 | (i < part.size() ? static_cast<Byte>(part[i]) : 0u);
  return value;
}

}  // namespace

FunctionKey function_key(std::string_view separator, std::size_t mark, char filler) {
  const auto at = [&](std::size_t i) { return i < separator.size() ? separator[i] : filler; };
  const auto pair = [&](std::size_t i) { return upper(std::string{at(i), at(i + 1)}); };
  FunctionKey key{pair(mark + 2), pair(mark + 4), pair(mark + 6), {}};
  // A further register: its name and the hexadecimal digits behind it.
  std::size_t i = mark + 8;
  if (is_letter(at(i)) && is_letter(at(i + 1)) && is_hex(at(i + 2))) {
    std::size_t end = i + 2;
    while (end < separator.size() && end < i + 10 && is_hex(separator[end])) ++end;
    key.extra = upper(separator.substr(i, end - i));
  }
  return key;
}

std::vector<std::string> split_references(std::string_view text) {
  std::vector<std::string> parts;
  std::string part;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      parts.emplace_back(trimmed(part));
      part.clear();
    } else {
      part += c;
    }
  }
  parts.emplace_back(trimmed(part));
  std::erase_if(parts, [](const std::string& p) { return p.empty(); });
  return parts;
}

Reference parse_reference(std::string_view text) {
  Reference reference;
  text = trimmed(text);
  if (starts_with_word(text, "OPCODE")) {
    reference.form = Reference::Form::side_list;
    reference.side_key = "OPCODE " + side_token(text.substr(6));
    return reference;
  }
  // A quoted qualifier at the end.
  if (text.size() >= 2 && text.back() == '"') {
    const std::size_t open = text.rfind('"', text.size() - 2);
    if (open != std::string_view::npos) {
      reference.qualifier = upper(text.substr(open + 1, text.size() - open - 2));
      text = trimmed(text.substr(0, open));
    }
  }
  if (!text.empty() && text.front() == '#') {
    std::size_t end = 1;
    while (end < text.size() && end < 10 && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == 1) return reference;
    reference.form = Reference::Form::table;
    reference.table = static_cast<std::uint32_t>(std::stoul(std::string(text.substr(1, end - 1))));
    return reference;
  }
  if (starts_with_word(text, "PORT")) {
    std::size_t used = 0;
    const std::optional<std::string> port = hex_value(trimmed(text.substr(4)), used);
    if (port && trimmed(text.substr(4)).size() == used) {
      reference.form = Reference::Form::port;
      reference.port = hex_number(*port);
    }
    return reference;
  }
  for (std::string_view word : side_words)
    if (starts_with_word(text, word)) {
      reference.form = Reference::Form::side_list;
      reference.side_key = std::string(word) + ' ' + side_token(text.substr(word.size()));
      return reference;
    }
  if (starts_with_word(text, "INT")) {
    const std::string_view rest = trimmed(text.substr(3));
    if (rest.size() < 2 || !is_hex(rest[0]) || !is_hex(rest[1])) return reference;
    reference.interrupt = upper(rest.substr(0, 2));
    const std::string_view registers = trimmed(rest.substr(2));
    if (registers.empty()) {
      reference.form = Reference::Form::function;
    } else if (registers.front() == '/' && read_registers(registers, reference)) {
      reference.form = Reference::Form::function;
    }
    return reference;
  }
  if (read_registers(text, reference)) reference.form = Reference::Form::function;
  return reference;
}

SeeAlsoLinks::NumberedFile& SeeAlsoLinks::file(std::uint32_t number) {
  if (number >= files_.size()) files_.resize(number + 1);
  return files_[number];
}

void SeeAlsoLinks::file_opened(std::uint32_t number) {
  current_file_ = number;
  file(number).exists = true;
}

void SeeAlsoLinks::file_linked(std::uint32_t number) { file(number).linked = true; }

void SeeAlsoLinks::short_line(std::string_view text_after_colon, bool begins_entry) {
  NumberedFile& numbered = file(current_file_);
  std::string shown, match, internal;
  const bool plain = matched_text(text_after_colon, shown, match, internal);
  numbered.shown.push_back(std::move(shown));
  numbered.external.match.push_back(std::move(match));
  numbered.internal.match.push_back(std::move(internal));
  // A plain text is stored as it stands, with its zero, behind its record.
  numbered.short_block +=
      plain ? sizeof(ShortRecord) + std::max<std::size_t>(text_after_colon.size() + 1, 1)
            : compiled_short_entry_size(text_after_colon);
  if (begins_entry) entry_place_ = Place{current_file_, static_cast<std::uint32_t>(numbered.shown.size() - 1)};
}

void SeeAlsoLinks::interrupt_entry(const FunctionKey& key, std::string_view first_line) {
  const std::optional<Place> place = entry_place_;
  if (!place) return;
  const auto at = static_cast<std::uint32_t>(interrupts_.size());
  interrupts_.push_back({*place, upper(first_line)});
  if (key.extra.empty())
    by_key_.emplace_back(packed_key(function_key_kind, key.interrupt, key.ah, key.al), at);
  else
    by_extra_.emplace_back(key.interrupt + key.ah + key.al + key.extra, at);
  by_key_.emplace_back(packed_key(ah_key_kind, key.interrupt, key.ah), at);
  by_key_.emplace_back(packed_key(interrupt_key_kind, key.interrupt), at);
}

void SeeAlsoLinks::list_entry(std::string_view title) {
  const std::optional<Place> place = entry_place_;
  if (!place) return;
  const SideTitle side = side_title(title);
  if (side.ports) ports_.push_back({side.ports->first, side.ports->second, *place});
  if (!side.key.empty()) side_entries_.try_emplace(side.key, *place);
}

void SeeAlsoLinks::index_text(ConstBytes text) {
  const std::optional<Place> place = entry_place_;
  if (!place) return;
  each_table_mark(as_text(text), [&](std::uint32_t table) { tables_.try_emplace(table, *place); });
}

void SeeAlsoLinks::MatchOrder::sort() {
  const std::size_t count = match.size();
  order.resize(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
  // Both programs' insertion sorts keep equal texts in record order.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return match[a] < match[b]; });
  rank.resize(count);
  for (std::size_t i = 0; i < count; ++i) rank[order[i]] = static_cast<std::uint32_t>(i);
  names.assign(count, std::nullopt);
}

void SeeAlsoLinks::finish_index(std::size_t reserved) {
  for (NumberedFile& numbered : files_) {
    numbered.external.sort();
    numbered.internal.sort();
  }
  const auto by_first = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::stable_sort(by_key_.begin(), by_key_.end(), by_first);
  std::stable_sort(by_extra_.begin(), by_extra_.end(), by_first);
  // The linker copies every object's reference block into its one area.
  reference_area_left_ = link_reference_area_size > reserved ? link_reference_area_size - reserved : 0;
  // The narrowest range that holds a port wins, the first of equal ones.
  std::stable_sort(ports_.begin(), ports_.end(),
                   [](const PortRange& a, const PortRange& b) { return a.high - a.low < b.high - b.low; });
}

const std::string& SeeAlsoLinks::name_for(const Place& place) {
  NumberedFile& numbered = files_[place.file];
  const bool external = place.file != current_file_;
  MatchOrder& matching = external ? numbered.external : numbered.internal;
  std::optional<std::string>& cached = matching.names[place.record];
  if (!cached) {
    cached = std::string();
    const std::string& shown = numbered.shown[place.record];
    const std::string& match = matching.match[place.record];
    const auto text_at = [&](std::size_t i) { return std::string_view(matching.match[matching.order[i]]); };
    // The shortest start made of whole words, or the interrupt and
    // function of an entry's label ("Int 21 4C"), by which the program
    // that resolves it lands on this record and on no other: the linker by
    // its bisection, the compiler on the first text in order that begins so.
    constexpr std::string_view label = "Int ";
    constexpr std::size_t function_end = 9;
    const bool interrupt = shown.starts_with(label);
    // Two words at least, such as "MEM 0040h:0017h" or "CMOS 33h".
    const auto ends_name = [&](std::size_t length) {
      if (length == shown.size()) return true;
      if (interrupt && length == function_end) return shown.substr(7, 2) != "--";
      return shown[length] == ' ' && shown[length - 1] != ' ' &&
             std::string_view(shown).substr(0, length).find(' ') != std::string_view::npos;
    };
    // A start longer than what the record shares with the text before it
    // in order (for the linker's bisection, with the one after it too) is
    // found by it; shorter ones are tried at their shortest only, and the
    // whole text always.
    const auto shared = [&](std::size_t rank) {
      if (rank >= matching.order.size()) return std::size_t{0};
      const std::string& other = matching.match[matching.order[rank]];
      return static_cast<std::size_t>(std::mismatch(match.begin(), match.begin() + std::min(match.size(), other.size()),
                                                    other.begin()).first - match.begin());
    };
    const std::uint32_t rank = matching.rank[place.record];
    const std::size_t own = std::max(rank == 0 ? 0 : shared(rank - 1), external ? shared(rank + 1) : 0) + 1;
    const std::size_t shortest = interrupt ? function_end : 1;
    bool tried_shortest = false;
    for (std::size_t length = std::min(shortest, match.size()); !shown.empty() && length <= match.size(); ++length) {
      if (!ends_name(length)) continue;
      if (tried_shortest && length < own && length < match.size()) continue;
      tried_shortest = true;
      const std::string_view part(shown.data(), length), search(match.data(), length);
      if (part.find('"') != std::string_view::npos && part.find('\'') != std::string_view::npos) break;
      std::optional<std::size_t> found;
      if (external) {
        found = find_external_match(matching.order.size(), text_at, search);
      } else {
        const auto first = std::lower_bound(matching.order.begin(), matching.order.end(), search,
                                            [&](std::uint32_t r, std::string_view s) { return matching.match[r] < s; });
        if (first != matching.order.end() && std::string_view(matching.match[*first]).starts_with(search))
          found = static_cast<std::size_t>(first - matching.order.begin());
      }
      if (found && *found == matching.rank[place.record]) {
        const char quote = part.find('"') == std::string_view::npos ? '"' : '\'';
        cached = (external ? "rb" + three_digits(place.file) + ".ngo:" : std::string()) + quote + std::string(part) +
                 quote;
        break;
      }
    }
  }
  return *cached;
}

bool SeeAlsoLinks::name_fits(const std::string& name, bool external) const {
  const NumberedFile& source = files_[current_file_];
  std::size_t references = source.references, name_bytes = source.name_bytes;
  std::size_t internal_count = source.internal_count, internal_bytes = source.internal_bytes;
  if (external) {
    ++references;
    name_bytes += name.size() + 1;
  } else {
    ++internal_count;
    internal_bytes += name.size() - 2 + 1;  // stored without its quotes
  }
  const auto even = [](std::size_t n) { return n + (n & 1); };
  const std::size_t reference_block = references == 0 ? 0 : sizeof(BlockHeader) + sizeof(ReferenceRecord) * references + name_bytes;
  const std::size_t work_area_used = even(even(source.short_block + sizeof(BlockHeader)) + reference_block) +
                                     4 * internal_count + internal_bytes;
  if (work_area_used >= source_table_area_size) return false;
  if (!external) return true;
  const std::size_t added = sizeof(ReferenceRecord) + name.size() + 1 + (source.references == 0 ? sizeof(BlockHeader) : 0);
  return references <= max_references && name_bytes < reference_name_area_size && added <= reference_area_left_;
}

std::optional<SeeAlsoLinks::Place> SeeAlsoLinks::resolve_function(const Reference& reference) const {
  std::string interrupt = reference.interrupt;
  std::string ah = reference.ah;
  if (interrupt.empty() || (reference.al_only && entry_key_ && interrupt == entry_key_->interrupt)) {
    if (!entry_key_) return std::nullopt;
    if (interrupt.empty()) interrupt = entry_key_->interrupt;
    if (reference.al_only) ah = entry_key_->ah;
  }
  const std::string none(2, filler_);
  // The entries meant, best first: the function as named, then without its
  // further register, then its AH alone; the first key that has entries.
  std::optional<Place> chosen;
  const auto take = [&](const auto& table, const auto& key) {
    if (chosen) return;
    const auto range = std::equal_range(table.begin(), table.end(), std::make_pair(key, std::uint32_t{0}),
                                        [](const auto& a, const auto& b) { return a.first < b.first; });
    if (range.first == range.second) return;
    chosen = interrupts_[range.first->second].place;
    if (reference.qualifier.empty()) return;
    for (auto at = range.first; at != range.second; ++at)
      if (interrupts_[at->second].title.find(reference.qualifier) != std::string::npos) {
        chosen = interrupts_[at->second].place;
        return;
      }
  };
  if (ah.empty() && reference.al.empty() && reference.extra.empty()) {
    take(by_key_, packed_key(function_key_kind, interrupt, none, none));
    take(by_key_, packed_key(interrupt_key_kind, interrupt));
  } else if (!ah.empty()) {
    const std::string al = reference.al.empty() ? none : reference.al;
    if (!reference.extra.empty()) take(by_extra_, interrupt + ah + al + reference.extra);
    take(by_key_, packed_key(function_key_kind, interrupt, ah, al));
    if (al != none) take(by_key_, packed_key(function_key_kind, interrupt, ah, none));
    if (reference.al.empty()) take(by_key_, packed_key(ah_key_kind, interrupt, ah));
  }
  return chosen;
}

std::optional<SeeAlsoLinks::Place> SeeAlsoLinks::resolve(const Reference& reference) const {
  switch (reference.form) {
    case Reference::Form::function: return resolve_function(reference);
    case Reference::Form::table: {
      const auto found = tables_.find(reference.table);
      if (found != tables_.end()) return found->second;
      return std::nullopt;
    }
    case Reference::Form::port:
      for (const PortRange& range : ports_)
        if (range.low <= reference.port && reference.port <= range.high) return range.place;
      return std::nullopt;
    case Reference::Form::side_list: {
      const auto found = side_entries_.find(reference.side_key);
      if (found != side_entries_.end()) return found->second;
      return std::nullopt;
    }
    case Reference::Form::unknown: break;
  }
  return std::nullopt;
}

void SeeAlsoLinks::begin_entry(const FunctionKey* key) {
  entry_key_.reset();
  if (key != nullptr) entry_key_ = *key;
  pending_.clear();
  ends_line_ = true;  // the header's last line
  keyword_last_ = false;
}

void SeeAlsoLinks::entry_text(ConstBytes bytes) {
  constexpr std::string_view word = "SeeAlso:";
  const std::string_view text = as_text(bytes);
  if (!text.empty()) {
    // The compiler ends lines at CR alone; the line behind the text must
    // be a line of its own, and may not follow a keyword line.
    ends_line_ = text.back() == '\r' || (text.size() >= 2 && text.ends_with("\r\n"));
    std::string_view last = text;
    while (!last.empty() && (last.back() == '\r' || last.back() == '\n')) last.remove_suffix(1);
    const std::size_t line_end = last.find_last_of("\r\n");
    if (line_end != std::string_view::npos) last.remove_prefix(line_end + 1);
    keyword_last_ = match_keyword(as_bytes(last), 0, guide_keywords).has_value();
  }
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    if (at != 0 && text[at - 1] != '\r' && text[at - 1] != '\n') continue;
    const std::size_t start = at + word.size();
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    pending_.append(text.substr(start, end - start)).append(",");
  }
}

std::string SeeAlsoLinks::see_also_line(std::size_t room, std::size_t stored_room) {
  if (pending_.empty()) return {};
  NumberedFile& source = file(current_file_);
  // After a line the compiler does not see ended, the line begins with a
  // line end of its own, an empty text line.
  const std::string start = ends_line_ ? "" : "\r\n";
  room -= std::min(room, start.size());
  stored_room -= std::min(stored_room, start.size());
  if (keyword_last_) room = 0;  // names there would follow a keyword line: they stay text
  std::string line = "!seealso:";
  // The list stores a count, a target for each name, each name part with
  // a zero, and a zero at its end.
  std::size_t stored = 3;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> named;
  bool full = false;
  for (const std::string& text : split_references(pending_)) {
    if (full) break;
    const Reference reference = parse_reference(text);
    const std::optional<Place> place = resolve(reference);
    if (!place || !files_[place->file].exists || !files_[place->file].linked) continue;
    if (std::find(named.begin(), named.end(), std::make_pair(place->file, place->record)) != named.end()) continue;
    const std::string& name = name_for(*place);
    if (name.empty()) continue;
    const bool external = place->file != current_file_;
    const std::size_t part = name.size() - (external ? name.find(':') + 1 : 0) - 2;  // without its quotes
    if (named.size() >= max_names_per_entry || line.size() + 1 + name.size() > max_see_also_line ||
        line.size() + 1 + name.size() + 2 > room || stored + 4 + part + 1 > stored_room) {
      full = true;
      continue;
    }
    // The limits of the source and of the linker may still take a shorter name.
    if (!name_fits(name, external)) continue;
    line.append(" ").append(name);
    stored += 4 + part + 1;
    if (external) {
      if (source.references == 0) reference_area_left_ -= sizeof(BlockHeader);
      ++source.references;
      source.name_bytes += name.size() + 1;
      reference_area_left_ -= sizeof(ReferenceRecord) + name.size() + 1;
    } else {
      ++source.internal_count;
      source.internal_bytes += part + 1;
    }
    named.emplace_back(place->file, place->record);
  }
  pending_.clear();
  if (named.empty()) return {};
  return start + line + "\r\n";
}

}  // namespace dbk
