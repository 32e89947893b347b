// The index of titles and the "!seealso:" lines made from it.
#include "see_also_links.h"

#include <algorithm>
#include <set>

#include "byte_scan.h"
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

std::string_view without_leading_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

std::string_view trimmed(std::string_view text) {
  text = without_leading_blanks(text);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

char upper_letter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool is_hex(char c) {
  const char lower = static_cast<char>(c | 0x20);
  return (c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'f');
}
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Hexadecimal digits at the start of the text, with an "h" behind them
// allowed; nothing when there are none.
std::optional<std::string_view> hex_value(std::string_view text, std::size_t& used) {
  std::size_t n = 0;
  while (n < text.size() && is_hex(text[n])) ++n;
  if (n == 0 || n > 8) return std::nullopt;
  used = n + (n < text.size() && (text[n] == 'h' || text[n] == 'H') ? 1 : 0);
  return text.substr(0, n);
}

std::uint32_t hex_number(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) value = value * 16 + static_cast<std::uint32_t>(is_letter(c) ? (c & 0x0F) + 9 : c - '0');
  return value;
}

// Whether the text begins with the keyword (lower case), its letters in
// any case.
bool starts_with_lowered(std::string_view text, std::string_view keyword) {
  if (text.size() < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i)
    if (to_lower(text[i]) != keyword[i]) return false;
  return true;
}

// Up to nine decimal digits.
std::uint32_t decimal_number(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value;
}

// Whether the text begins with the word (upper case), in any case, and a blank.
bool starts_with_word(std::string_view text, std::string_view word) {
  if (text.size() <= word.size() || (text[word.size()] != ' ' && text[word.size()] != '\t')) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (text[i] != word[i] && text[i] != static_cast<char>(word[i] + 32)) return false;
  return true;
}

// The registers of a reference ("AH=4Ch", "AX=1684h/BX=0021h"), its text
// trimmed at its end; false when a part is not of that shape.
bool read_registers(std::string_view text, Reference& reference) {
  while (!text.empty()) {
    if (text.front() == '/') text.remove_prefix(1);
    text = without_leading_blanks(text);
    if (text.size() < 4 || !is_letter(text[0]) || !is_letter(text[1]) || text[2] != '=') return false;
    const char name[] = {upper_letter(text[0]), upper_letter(text[1])};
    text.remove_prefix(3);
    std::size_t used = 0;
    const std::optional<std::string_view> value = hex_value(text, used);
    if (!value) return false;
    text.remove_prefix(used);
    if (!text.empty() && text.front() != '/') return false;
    const std::string_view register_name(name, 2);
    // Every value fits its field: two digits, four for AX, at most eight.
    if (register_name == "AX" && value->size() == 4) {
      reference.ah.assign_upper(value->substr(0, 2));
      reference.al.assign_upper(value->substr(2));
    } else if (register_name == "AH" && value->size() == 2) {
      reference.ah.assign_upper(*value);
    } else if (register_name == "AL" && value->size() == 2) {
      reference.al.assign_upper(*value);
    } else if (reference.extra.empty()) {
      reference.extra.assign_upper(register_name);
      reference.extra.append_upper(*value);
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
  const std::optional<std::string_view> low = hex_value(text, used);
  if (!low || low->size() < 2) return std::nullopt;
  std::uint32_t high = hex_number(*low);
  text.remove_prefix(used);
  if (!text.empty() && text.front() == '-') {
    std::size_t high_used = 0;
    const std::optional<std::string_view> top = hex_value(text.substr(1), high_used);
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

// Most titles hold nothing that storing or matching changes but their
// leading blanks and their letters' case: for those, the text behind the
// leading blanks, which every form is made of as it stands.
std::optional<std::string_view> plain_text(std::string_view text_after_colon) {
  // Tabs, zeros, run markers and runs of three blanks are what storing
  // changes; one pass tests every byte alike, with no branch that a
  // title's text decides.
  const ConstBytes bytes = as_bytes(text_after_colon);
  const std::size_t size = bytes.size();
  Byte changed = 0;
  for (std::size_t at = 0; at < size; ++at)
    changed |= flag(bytes[at] == '\t') | flag(bytes[at] == 0) | flag(bytes[at] == run_marker);
  for (std::size_t at = 0; at + 2 < size; ++at)
    changed |= flag(bytes[at] == ' ') & flag(bytes[at + 1] == ' ') & flag(bytes[at + 2] == ' ');
  const std::size_t first = std::min(text_after_colon.find_first_not_of(' '), size);
  const std::string_view rest = text_after_colon.substr(first);
  if (changed != 0 || rest.starts_with('^')) return std::nullopt;
  return rest;
}

// Every "(Table nnnnn)" mark in the text.
template <typename Found>
void each_table_mark(std::string_view text, Found found) {
  constexpr std::string_view mark = "(Table ";
  for (std::size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, at + 1)) {
    const std::size_t start = at + mark.size();
    std::size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == start || end - start > 9 || end >= text.size() || text[end] != ')') continue;
    found(decimal_number(text.substr(start, end - start)));
  }
}

// Sorts stably what comes nearly in order, as the list gives its titles
// and functions: the runs already in order are found in one pass and
// merged pairwise, so that a few runs cost a few passes, and any order
// costs no more than a merge sort.
template <typename Item, typename Less>
void sort_mostly_ordered(std::vector<Item>& items, Less less) {
  std::vector<std::size_t> ends;  // of the runs in order
  for (std::size_t at = 1; at <= items.size(); ++at)
    if (at == items.size() || less(items[at], items[at - 1])) ends.push_back(at);
  while (ends.size() > 1) {
    std::vector<std::size_t> merged;
    std::size_t start = 0;
    for (std::size_t run = 0; run < ends.size(); run += 2) {
      if (run + 1 == ends.size()) {
        merged.push_back(ends[run]);
        break;
      }
      const auto first = items.begin();
      std::inplace_merge(first + static_cast<std::ptrdiff_t>(start), first + static_cast<std::ptrdiff_t>(ends[run]),
                         first + static_cast<std::ptrdiff_t>(ends[run + 1]), less);
      start = ends[run + 1];
      merged.push_back(start);
    }
    ends = std::move(merged);
  }
}

enum KeyKind : std::uint64_t { function_key_kind = 1, ah_key_kind = 2, interrupt_key_kind = 3 };

// Two characters each of the interrupt, AH and AL, and the kind of key.
std::uint64_t packed_key(KeyKind kind, std::string_view interrupt, std::string_view ah = {},
                         std::string_view al = {}) {
  const auto pair = [](std::string_view part) {
    return std::uint64_t{part.empty() ? Byte{0} : static_cast<Byte>(part[0])} << 8 |
           (part.size() < 2 ? Byte{0} : static_cast<Byte>(part[1]));
  };
  return std::uint64_t{kind} << 48 | pair(interrupt) << 32 | pair(ah) << 16 | pair(al);
}

// Where a packed key's search begins in a table of `mask` + 1 slots.
std::size_t key_slot(std::uint64_t key, std::size_t mask) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 32) & mask;
}

}  // namespace

namespace {

// The most common stored text that is not plain, a side list's title such
// as "0060<tab>keyboard": behind its leading blanks (two at most, or they
// would be packed) it begins with no code, and each of its packed runs
// stands between two words, one marker alone.
// Both programs then match it as it shows: every run as two spaces, its
// letters lowered. False, with nothing made, for any other.
bool simple_forms(const std::vector<Byte>& stored, ShortTextForms& forms) {
  // The stored text ends at its zero byte, the only one in it.
  const std::size_t end = find_byte(stored, 0, stored.size(), 0);
  std::size_t at = 0;
  while (at < end && stored[at] == ' ') ++at;
  if (at >= end || stored[at] == run_marker || stored[at] == '^') return false;
  std::string& shown = forms.shown;
  shown.clear();
  const ConstBytes text(stored.data(), end);
  for (;;) {
    const std::size_t marker = find_byte(text, at, end, run_marker);
    shown.append(as_text(text.subspan(at, marker - at)));
    if (marker >= end) break;
    // The marker, its count, and then a word.
    if (marker + 2 >= end || text[marker + 2] == ' ' || text[marker + 2] == run_marker) return false;
    shown += "  ";
    at = marker + 2;
  }
  std::string& match = forms.match;
  match.resize(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) match[i] = to_lower(shown[i]);
  forms.internal = match;
  return true;
}

}  // namespace

// Any short text as the linker matches it: stored by the compiler
// (tabs expanded, runs of three blanks or more packed), then normalised as
// the linker does. `shown` keeps the letters' case; `match` is what the
// linker compares, lowered, and `internal` what the compiler compares. The
// buffers are kept from one text to the next.
void stored_forms(std::string_view text_after_colon, ShortTextForms& forms) {
  std::string& shown = forms.shown;
  std::string& match = forms.match;
  std::string& internal = forms.internal;
  std::string& expanded = forms.expanded;
  std::vector<Byte>& stored = forms.stored;
  expanded.clear();
  stored.clear();
  const ConstBytes line = as_bytes(text_after_colon);
  copy_line_expand_tabs(line, 0, expanded);
  compress_spaces(expanded, stored);
  if (simple_forms(stored, forms)) return;
  {
    const ConstBytes texts(stored);
    internal.assign(stored.size() + 2, '\0');
    char* end = put_internal_match_text(texts, internal_match_start(texts, 0), internal.data(),
                                        internal.data() + internal.size());
    internal.resize(static_cast<std::size_t>(end - internal.data()));
  }
  std::vector<Byte>& lowered_copy = forms.normalised;
  lowered_copy.assign(stored.begin(), stored.end());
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
  const auto shows = [&](std::string_view form) {
    return form.size() == shown.size() &&
           std::equal(shown.begin(), shown.end(), form.begin(), [](char a, char b) { return to_lower(a) == b; });
  };
  if (!shows(match) || !shows(internal)) shown.clear();
}

FunctionKey function_key(std::string_view separator, std::size_t mark, char filler) {
  const auto at = [&](std::size_t i) { return i < separator.size() ? separator[i] : filler; };
  const auto upper_at = [&](std::size_t i) {
    const char c = at(i);
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  };
  const auto pair = [&](std::size_t i) { return std::string{upper_at(i), upper_at(i + 1)}; };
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
  const auto found = [&](std::string_view part) {
    part = trimmed(part);
    if (!part.empty()) parts.emplace_back(part);
  };
  ReferenceSplitter splitter;
  splitter.line(text, 0, found);
  splitter.finish(found);
  return parts;
}

Reference parse_reference(std::string_view text) {
  Reference reference;
  text = trimmed(text);
  if (text.empty()) return reference;
  if (upper_letter(text.front()) == 'O' && starts_with_word(text, "OPCODE")) {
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
  if (text.empty()) return reference;
  // The first character tells which form can stand there, but a
  // register's, which any letter may begin.
  switch (upper_letter(text.front())) {
    case '#': {
      std::size_t end = 1;
      while (end < text.size() && end < 10 && text[end] >= '0' && text[end] <= '9') ++end;
      if (end == 1) return reference;
      reference.form = Reference::Form::table;
      reference.table = decimal_number(text.substr(1, end - 1));
      return reference;
    }
    case 'P':
      if (starts_with_word(text, "PORT")) {
        const std::string_view digits = trimmed(text.substr(4));
        std::size_t used = 0;
        const std::optional<std::string_view> port = hex_value(digits, used);
        if (port && digits.size() == used) {
          reference.form = Reference::Form::port;
          reference.port = hex_number(*port);
        }
        return reference;
      }
      break;
    case 'M':
    case 'C':
    case 'O':
      for (std::string_view word : side_words)
        if (starts_with_word(text, word)) {
          reference.form = Reference::Form::side_list;
          reference.side_key = std::string(word) + ' ' + side_token(text.substr(word.size()));
          return reference;
        }
      break;
    case 'I':
      if (starts_with_word(text, "INT")) {
        // The text is trimmed at its end already.
        const std::string_view rest = without_leading_blanks(text.substr(3));
        if (rest.size() < 2 || !is_hex(rest[0]) || !is_hex(rest[1])) return reference;
        reference.interrupt.assign_upper(rest.substr(0, 2));
        const std::string_view registers = without_leading_blanks(rest.substr(2));
        if (registers.empty()) {
          reference.form = Reference::Form::function;
        } else if (registers.front() == '/' && read_registers(registers, reference)) {
          reference.form = Reference::Form::function;
        }
        return reference;
      }
      break;
    default: break;
  }
  if (read_registers(text, reference)) reference.form = Reference::Form::function;
  return reference;
}

void SeeAlsoLinks::Texts::add(std::string_view text) {
  bytes_.append(text);
  starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
}

// The letters are changed by arithmetic on every byte, with no branch, so
// that the loop vectorises: titles are most of what the index copies.
void SeeAlsoLinks::Texts::add_upper(std::string_view text) {
  const std::size_t start = bytes_.size();
  add(text);
  Byte* const out = reinterpret_cast<Byte*>(bytes_.data() + start);
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<Byte>(out[i] - 32 * flag(static_cast<Byte>(out[i] - 'a') < 26));
}

void SeeAlsoLinks::Texts::add_lowered(std::string_view text) {
  const std::size_t start = bytes_.size();
  add(text);
  Byte* const out = reinterpret_cast<Byte*>(bytes_.data() + start);
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<Byte>(out[i] + 32 * flag(static_cast<Byte>(out[i] - 'A') < 26));
}

SeeAlsoLinks::NumberedFile& SeeAlsoLinks::file(std::uint32_t number) {
  while (number >= files_.size()) {
    files_.emplace_back();
    files_.back().link_prefix = "rb" + three_digits(static_cast<std::uint32_t>(files_.size() - 1)) + ".ngo:";
  }
  return files_[number];
}

void SeeAlsoLinks::file_opened(std::uint32_t number) {
  current_file_ = number;
  file(number).exists = true;
}

std::size_t SeeAlsoLinks::indexed_count(std::uint32_t number) const {
  return number < files_.size() ? files_[number].external.match.size() : 0;
}

std::string_view SeeAlsoLinks::indexed_text(std::uint32_t number, std::size_t record) const {
  return files_[number].external.match[record];
}

void SeeAlsoLinks::file_linked(std::uint32_t number) { file(number).linked = true; }

void SeeAlsoLinks::short_line(std::string_view text_after_colon, bool begins_entry) {
  note_short_line(text_after_colon, begins_entry, std::nullopt);
}

void SeeAlsoLinks::short_line(std::string_view text_after_colon, std::size_t short_entry_size) {
  note_short_line(text_after_colon, true, short_entry_size);
}

void SeeAlsoLinks::note_short_line(std::string_view text_after_colon, bool begins_entry,
                                   std::optional<std::size_t> short_entry_size) {
  NumberedFile& numbered = file(current_file_);
  if (const std::optional<std::string_view> plain = plain_text(text_after_colon)) {
    numbered.shown.add(*plain);
    numbered.external.match.add_lowered(*plain);
    if (numbered.internal_differs) numbered.internal.match.add_lowered(*plain);
    // A plain text is stored as it stands, with its zero, behind its record.
    numbered.short_block += sizeof(ShortRecord) + text_after_colon.size() + 1;
  } else {
    stored_forms(text_after_colon, forms_);
    // The compiler's forms are those of the linker in most files: they are
    // kept apart only from the first text where they differ.
    if (!numbered.internal_differs && forms_.internal != forms_.match) {
      for (std::size_t record = 0; record < numbered.external.match.size(); ++record)
        numbered.internal.match.add(numbered.external.match[record]);
      numbered.internal_differs = true;
    }
    numbered.shown.add(forms_.shown);
    numbered.external.match.add(forms_.match);
    if (numbered.internal_differs) numbered.internal.match.add(forms_.internal);
    numbered.short_block += short_entry_size ? *short_entry_size : compiled_short_entry_size(text_after_colon);
  }
  if (begins_entry) entry_place_ = Place{current_file_, static_cast<std::uint32_t>(numbered.shown.size() - 1)};
}

void SeeAlsoLinks::interrupt_entry(const FunctionKey& key, std::string_view first_line) {
  const std::optional<Place> place = entry_place_;
  if (!place) return;
  const auto at = static_cast<std::uint32_t>(interrupts_.size());
  interrupts_.push_back(*place);
  interrupt_titles_.add_upper(first_line);
  if (key.extra.empty())
    keys_of_kind_[function_key_kind - 1].emplace_back(packed_key(function_key_kind, key.interrupt, key.ah, key.al), at);
  else
    by_extra_.emplace_back(key.interrupt + key.ah + key.al + key.extra, at);
  keys_of_kind_[ah_key_kind - 1].emplace_back(packed_key(ah_key_kind, key.interrupt, key.ah), at);
  keys_of_kind_[interrupt_key_kind - 1].emplace_back(packed_key(interrupt_key_kind, key.interrupt), at);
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
  std::vector<std::string_view> texts(count);
  for (std::size_t i = 0; i < count; ++i) {
    order[i] = static_cast<std::uint32_t>(i);
    texts[i] = match[i];
  }
  // Both programs' insertion sorts keep equal texts in record order.
  sort_mostly_ordered(order, [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
  rank.resize(count);
  for (std::size_t i = 0; i < count; ++i) rank[order[i]] = static_cast<std::uint32_t>(i);
  name_lengths.assign(count, name_unknown);
}

void SeeAlsoLinks::finish_index(std::size_t reserved) {
  for (NumberedFile& numbered : files_) {
    numbered.external.sort();
    if (numbered.internal_differs) {
      numbered.internal.sort();
    } else {
      numbered.internal.order = numbered.external.order;
      numbered.internal.rank = numbered.external.rank;
      numbered.internal.name_lengths.assign(numbered.external.name_lengths.size(), name_unknown);
    }
  }
  const auto by_first = [](const auto& a, const auto& b) { return a.first < b.first; };
  // An entry is there once in each kind's table, so no two pairs are
  // equal there, and sorted pairs are in list order within a key.
  for (auto& keys : keys_of_kind_) {
    sort_mostly_ordered(keys, std::less<>{});
    for (std::size_t at = 0; at < keys.size(); ++at) {
      if (key_ranges_.empty() || key_ranges_.back().key != keys[at].first)
        key_ranges_.push_back({keys[at].first, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at)});
      key_ranges_.back().last = static_cast<std::uint32_t>(at + 1);
    }
  }
  std::stable_sort(by_extra_.begin(), by_extra_.end(), by_first);
  // The linker copies every object's reference block into its one area.
  reference_area_left_ = link_reference_area_size > reserved ? link_reference_area_size - reserved : 0;
  // The narrowest range that holds a port wins, the first of equal ones.
  std::stable_sort(ports_.begin(), ports_.end(),
                   [](const PortRange& a, const PortRange& b) { return a.high - a.low < b.high - b.low; });
  // Where ranges begin and end, in order of ports; between two such
  // places the same ranges hold every port, and the first of them wins.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> ends;  // port, range; a range's end one past its high
  for (std::uint32_t at = 0; at < ports_.size(); ++at) {
    ends.emplace_back(ports_[at].low, at);
    ends.emplace_back(std::uint64_t{ports_[at].high} + 1, at);
  }
  std::sort(ends.begin(), ends.end());
  std::set<std::uint32_t> holding;
  for (std::size_t at = 0; at < ends.size();) {
    const std::uint64_t port = ends[at].first;
    for (; at < ends.size() && ends[at].first == port; ++at) {
      const PortRange& range = ports_[ends[at].second];
      if (port == range.low) holding.insert(ends[at].second);
      if (port == std::uint64_t{range.high} + 1) holding.erase(ends[at].second);
    }
    std::optional<Place> place;
    if (!holding.empty()) place = ports_[*holding.begin()].place;
    port_stretches_.push_back({port, place});
  }
  index_key_ranges();
}

void SeeAlsoLinks::index_key_ranges() {
  std::size_t size = 16;
  while (size < 2 * key_ranges_.size()) size *= 2;
  key_slots_.assign(size, 0);
  for (std::size_t at = 0; at < key_ranges_.size(); ++at) {
    std::size_t slot = key_slot(key_ranges_[at].key, size - 1);
    while (key_slots_[slot] != 0) slot = (slot + 1) & (size - 1);
    key_slots_[slot] = static_cast<std::uint32_t>(at + 1);
  }
}

const SeeAlsoLinks::KeyRange* SeeAlsoLinks::key_range(std::uint64_t key) const {
  if (key_slots_.empty()) return nullptr;
  const std::size_t mask = key_slots_.size() - 1;
  for (std::size_t slot = key_slot(key, mask); key_slots_[slot] != 0; slot = (slot + 1) & mask) {
    const KeyRange& range = key_ranges_[key_slots_[slot] - 1];
    if (range.key == key) return &range;
  }
  return nullptr;
}

SeeAlsoLinks::Name SeeAlsoLinks::name_for(const Place& place) {
  NumberedFile& numbered = files_[place.file];
  const bool external = place.file != current_file_;
  MatchOrder& matching = external ? numbered.external : numbered.internal;
  const std::string_view shown = numbered.shown[place.record];
  std::uint16_t& cached = matching.name_lengths[place.record];
  if (cached == name_unknown) {
    cached = no_name;
    const Texts& texts = external || numbered.internal_differs ? matching.match : numbered.external.match;
    const std::string_view match = texts[place.record];
    const auto text_at = [&](std::size_t i) { return texts[matching.order[i]]; };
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
             shown.substr(0, length).find(' ') != std::string_view::npos;
    };
    // A start longer than what the record shares with the text before it
    // in order (for the linker's bisection, with the one after it too) is
    // found by it; shorter ones are tried at their shortest only, and the
    // whole text always.
    const auto shared = [&](std::size_t rank) {
      if (rank >= matching.order.size()) return std::size_t{0};
      const std::string_view other = texts[matching.order[rank]];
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
      bool lands_here = false;
      if (external) {
        const std::optional<std::size_t> found = find_external_match(matching.order.size(), text_at, search);
        lands_here = found && *found == rank;
      } else {
        // The compiler lands on the first text in order that begins so.
        // Those texts stand together, this record among them: it is the
        // first exactly where the text before it shares less than the start.
        lands_here = length >= own;
      }
      if (lands_here) {
        cached = static_cast<std::uint16_t>(length);
        break;
      }
    }
  }
  Name name;
  if (cached == no_name) return name;
  name.part = shown.substr(0, cached);
  name.quote = name.part.find('"') == std::string_view::npos ? '"' : '\'';
  if (external) name.prefix = numbered.link_prefix;
  return name;
}

bool SeeAlsoLinks::name_fits(const Name& name) const {
  const bool external = name.external();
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
  std::string_view interrupt = reference.interrupt.view();
  std::string_view ah = reference.ah.view();
  if (interrupt.empty() || (reference.al_only && entry_key_ && interrupt == entry_key_->interrupt.view())) {
    if (!entry_key_) return std::nullopt;
    if (interrupt.empty()) interrupt = entry_key_->interrupt.view();
    if (reference.al_only) ah = entry_key_->ah.view();
  }
  const char fillers[] = {filler_, filler_};
  const std::string_view none(fillers, 2);
  // The entries meant, best first: the function as named, then without its
  // further register, then its AH alone; the first key that has entries.
  std::optional<Place> chosen;
  // Of the entries from `first` to `last` in a table, the first, or the
  // first whose title holds the qualifier.
  const auto take_from = [&](const auto& table, std::size_t first, std::size_t last) {
    if (chosen || first == last) return;
    chosen = interrupts_[table[first].second];
    if (reference.qualifier.empty()) return;
    for (std::size_t at = first; at != last; ++at)
      if (interrupt_titles_[table[at].second].find(reference.qualifier) != std::string_view::npos) {
        chosen = interrupts_[table[at].second];
        return;
      }
  };
  const auto take = [&](std::uint64_t key) {
    if (chosen) return;
    if (const KeyRange* range = key_range(key)) take_from(keys_of_kind(key), range->first, range->last);
  };
  if (ah.empty() && reference.al.empty() && reference.extra.empty()) {
    take(packed_key(function_key_kind, interrupt, none, none));
    take(packed_key(interrupt_key_kind, interrupt));
  } else if (!ah.empty()) {
    const std::string_view al = reference.al.empty() ? none : reference.al.view();
    if (!reference.extra.empty()) {
      // The key as interrupt_entry makes it, put together in place: two
      // characters each of the interrupt, AH and AL, then the register.
      FixedText<16> key;
      for (std::string_view part : {interrupt, ah, al, reference.extra.view()}) key.append(part);
      const auto first = std::lower_bound(by_extra_.begin(), by_extra_.end(), key.view(),
                                          [](const auto& entry, std::string_view wanted) { return entry.first < wanted; });
      const auto last = std::upper_bound(first, by_extra_.end(), key.view(),
                                         [](std::string_view wanted, const auto& entry) { return wanted < entry.first; });
      take_from(by_extra_, static_cast<std::size_t>(first - by_extra_.begin()),
                static_cast<std::size_t>(last - by_extra_.begin()));
    }
    take(packed_key(function_key_kind, interrupt, ah, al));
    if (al != none) take(packed_key(function_key_kind, interrupt, ah, none));
    if (reference.al.empty()) take(packed_key(ah_key_kind, interrupt, ah));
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
    {
      const auto after = std::upper_bound(
          port_stretches_.begin(), port_stretches_.end(), std::uint64_t{reference.port},
          [](std::uint64_t port, const PortStretch& stretch) { return port < stretch.start; });
      if (after == port_stretches_.begin()) return std::nullopt;
      return std::prev(after)->place;
    }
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
  if (key != nullptr) {
    entry_key_.emplace();
    entry_key_->interrupt.append(key->interrupt);
    entry_key_->ah.append(key->ah);
  }
  splitter_.clear();
  targets_.clear();
  ends_line_ = true;  // the header's last line
  keyword_last_ = false;
}

void SeeAlsoLinks::entry_text(ConstBytes bytes) {
  constexpr std::string_view word = "SeeAlso:";
  constexpr std::size_t first_colon = 5;  // of "!file:", the shortest of the words
  const std::string_view text = as_text(bytes);
  if (text.empty()) return;
  // The compiler ends lines at CR alone; the line behind the text must be
  // a line of its own, and may not follow a keyword line.
  ends_line_ = text.back() == '\r' || (text.size() >= 2 && text.ends_with("\r\n"));
  keyword_last_ = false;
  const auto line_start = [&](std::size_t at) { return at == 0 || text[at - 1] == '\r' || text[at - 1] == '\n'; };
  // The words that matter all end in a colon, a byte far rarer in the
  // list's text than their first: each is found by it.
  for (std::size_t colon = text.find(':', first_colon), next = 0; colon != std::string_view::npos;
       colon = text.find(':', next)) {
    next = colon + 1;
    // A keyword line is the last one where only line ends follow its own.
    for (const Keyword& keyword : guide_keywords) {
      if (colon < keyword.text.size()) continue;
      const std::size_t at = colon - keyword.text.size();  // the '!'
      if (text[at] != '!' || !line_start(at) || !starts_with_lowered(text.substr(at + 1), keyword.text)) continue;
      const std::size_t end = line_end_at(text, colon);
      keyword_last_ = text.find_first_not_of("\r\n", end) == std::string_view::npos;
    }
    // Its last letter first: few colons of the text follow an 'o'. The
    // references are read as far as the line's end; no colon there ends a
    // word that matters, since none begins at a line start.
    if (colon + 1 >= word.size() && text[colon - 1] == 'o') {
      const std::size_t at = colon + 1 - word.size();
      if (text.compare(at, word.size(), word) == 0 && line_start(at))
        next = splitter_.line(text, colon + 1, [&](std::string_view part) { take_reference(part); });
    }
  }
}

void SeeAlsoLinks::take_reference(std::string_view text) {
  if (const std::optional<Place> place = resolve(parse_reference(text))) targets_.push_back(*place);
}

std::string_view SeeAlsoLinks::see_also_line(std::size_t room, std::size_t stored_room) {
  splitter_.finish([&](std::string_view part) { take_reference(part); });
  if (targets_.empty()) return {};
  NumberedFile& source = file(current_file_);
  // After a line the compiler does not see ended, the line begins with a
  // line end of its own, an empty text line.
  const std::string_view start = ends_line_ ? "" : "\r\n";
  room -= std::min(room, start.size());
  stored_room -= std::min(stored_room, start.size());
  if (keyword_last_) room = 0;  // names there would follow a keyword line: they stay text
  std::string& line = line_;
  line.assign("!seealso:");
  // The list stores a count, a target for each name, each name part with
  // a zero, and a zero at its end.
  std::size_t stored = 3;
  std::array<Place, max_names_per_entry> named;
  std::size_t named_count = 0;
  for (const Place& place : targets_) {
    if (!files_[place.file].exists || !files_[place.file].linked) continue;
    // Once the linker's area has no room for the shortest external name
    // ("rb012.ngo:" and one character in quotes), a target in another file
    // is passed over at once, as name_fits would pass its name over.
    constexpr std::size_t shortest_external = 13;
    if (place.file != current_file_ && reference_area_left_ < sizeof(ReferenceRecord) + shortest_external + 1)
      continue;
    if (std::find(named.begin(), named.begin() + named_count, place) != named.begin() + named_count) continue;
    const Name name = name_for(place);
    if (name.empty()) continue;
    const bool external = name.external();
    const std::size_t part = name.part.size();  // without its quotes
    // Full: no later reference is named.
    if (named_count >= max_names_per_entry || line.size() + 1 + name.size() > max_see_also_line ||
        line.size() + 1 + name.size() + 2 > room || stored + 4 + part + 1 > stored_room)
      break;
    // The limits of the source and of the linker may still take a shorter name.
    if (!name_fits(name)) continue;
    line.push_back(' ');
    line.append(name.prefix).push_back(name.quote);
    line.append(name.part).push_back(name.quote);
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
    named[named_count++] = place;
  }
  targets_.clear();
  if (named_count == 0) return {};
  if (!start.empty()) line.insert(0, start);
  line.append("\r\n");
  return line;
}

}  // namespace dbk
