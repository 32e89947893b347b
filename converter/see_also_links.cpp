// The index of titles and the "!seealso:" lines made from it.
#include "see_also_links.h"

#include <algorithm>

#include "guide_lines.h"
#include "object_records.h"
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

bool starts_with_word(std::string_view text, std::string_view word) {
  return text.size() > word.size() && upper(text.substr(0, word.size())) == word &&
         (text[word.size()] == ' ' || text[word.size()] == '\t');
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
void matched_text(std::string_view text_after_colon, std::string& shown, std::string& match) {
  std::string expanded;
  const ConstBytes line(reinterpret_cast<const Byte*>(text_after_colon.data()), text_after_colon.size());
  copy_line_expand_tabs(line, 0, expanded);
  std::vector<Byte> stored;
  compress_spaces(expanded, stored);
  std::vector<Byte> lowered_copy = stored;
  const std::size_t start = normalise_external_match_text(Bytes(lowered_copy), 0);
  match.assign(reinterpret_cast<const char*>(lowered_copy.data()) + start);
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
  if (lowered(shown) != match) shown.clear();  // never named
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

std::string function_text(std::string_view interrupt, std::string_view ah, std::string_view al,
                          std::string_view extra) {
  return std::string(interrupt) + ' ' + std::string(ah) + ' ' + std::string(al) + ' ' + std::string(extra);
}

std::string_view as_text(ConstBytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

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

const char* form_name(const Reference& reference) {
  switch (reference.form) {
    case Reference::Form::function:
      if (!reference.qualifier.empty()) return "qualified";
      return reference.interrupt.empty() ? "same interrupt" : "other interrupt";
    case Reference::Form::table: return "table";
    case Reference::Form::port: return "port";
    case Reference::Form::side_list: return "memory, CMOS, MSR, opcode";
    case Reference::Form::unknown: break;
  }
  return "other";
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
  std::string shown, match;
  matched_text(text_after_colon, shown, match);
  numbered.shown.push_back(std::move(shown));
  numbered.match.push_back(std::move(match));
  if (begins_entry) entry_place_ = Place{current_file_, static_cast<std::uint32_t>(numbered.match.size() - 1)};
}

void SeeAlsoLinks::interrupt_entry(const FunctionKey& key, std::string_view first_line) {
  const std::optional<Place> place = entry_place_;
  if (!place) return;
  const auto at = static_cast<std::uint32_t>(interrupts_.size());
  interrupts_.push_back({*place, upper(first_line)});
  by_function_[function_text(key.interrupt, key.ah, key.al, key.extra)].push_back(at);
  by_ah_[key.interrupt + ' ' + key.ah].push_back(at);
  by_interrupt_[key.interrupt].push_back(at);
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

void SeeAlsoLinks::finish_index() {
  for (NumberedFile& numbered : files_) {
    const std::size_t count = numbered.match.size();
    numbered.order.resize(count);
    for (std::size_t i = 0; i < count; ++i) numbered.order[i] = static_cast<std::uint32_t>(i);
    // The linker's insertion sort keeps equal texts in record order.
    std::stable_sort(numbered.order.begin(), numbered.order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return numbered.match[a] < numbered.match[b];
    });
    numbered.rank.resize(count);
    for (std::size_t i = 0; i < count; ++i) numbered.rank[numbered.order[i]] = static_cast<std::uint32_t>(i);
    numbered.names.assign(count, std::nullopt);
  }
  // The narrowest range that holds a port wins, the first of equal ones.
  std::stable_sort(ports_.begin(), ports_.end(),
                   [](const PortRange& a, const PortRange& b) { return a.high - a.low < b.high - b.low; });
}

const std::string& SeeAlsoLinks::name_for(const Place& place) {
  NumberedFile& numbered = files_[place.file];
  std::optional<std::string>& cached = numbered.names[place.record];
  if (cached) return *cached;
  cached = std::string();
  const std::string& shown = numbered.shown[place.record];
  const std::string& match = numbered.match[place.record];
  if (shown.empty()) return *cached;
  const auto text_at = [&](std::size_t i) { return std::string_view(numbered.match[numbered.order[i]]); };
  // The shortest start, from the label on and ending with a word, by
  // which the linker's search lands on this record and on no other.
  constexpr std::size_t shortest = 16;
  for (std::size_t length = std::min(shortest, match.size()); length <= match.size(); ++length) {
    if (length < match.size() && shown[length] != ' ') continue;
    const std::string_view part(shown.data(), length);
    if (part.find('"') != std::string_view::npos && part.find('\'') != std::string_view::npos) break;
    const std::optional<std::size_t> found =
        find_external_match(numbered.order.size(), text_at, std::string_view(match.data(), length));
    if (found && *found == numbered.rank[place.record]) {
      const char quote = part.find('"') == std::string_view::npos ? '"' : '\'';
      cached = "rb" + three_digits(place.file) + ".ngo:" + quote + std::string(part) + quote;
      break;
    }
  }
  return *cached;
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
  const auto list = [&](const std::unordered_map<std::string, std::vector<std::uint32_t>>& map,
                        const std::string& key) -> const std::vector<std::uint32_t>* {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
  };
  // The entries meant, best first: the function as named, then without its
  // further register, then its AH alone.
  std::vector<const std::vector<std::uint32_t>*> choices;
  if (ah.empty() && reference.al.empty() && reference.extra.empty()) {
    choices.push_back(list(by_function_, function_text(interrupt, none, none, "")));
    choices.push_back(list(by_interrupt_, interrupt));
  } else if (!ah.empty()) {
    const std::string al = reference.al.empty() ? none : reference.al;
    choices.push_back(list(by_function_, function_text(interrupt, ah, al, reference.extra)));
    if (!reference.extra.empty()) choices.push_back(list(by_function_, function_text(interrupt, ah, al, "")));
    if (al != none) choices.push_back(list(by_function_, function_text(interrupt, ah, none, "")));
    if (reference.al.empty()) choices.push_back(list(by_ah_, interrupt + ' ' + ah));
  }
  for (const std::vector<std::uint32_t>* candidates : choices) {
    if (candidates == nullptr || candidates->empty()) continue;
    if (!reference.qualifier.empty())
      for (std::uint32_t at : *candidates)
        if (interrupts_[at].title.find(reference.qualifier) != std::string::npos) return interrupts_[at].place;
    return interrupts_[candidates->front()].place;
  }
  return std::nullopt;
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
    const std::string keyword = lowered(last.substr(0, 9));
    keyword_last_ = keyword.starts_with("!short:") || keyword.starts_with("!seealso:") || keyword.starts_with("!file:");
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
    const Reference reference = parse_reference(text);
    FormCount& count = counts_[form_name(reference)];
    ++count.references;
    if (full) continue;
    const std::optional<Place> place = resolve(reference);
    if (!place || !files_[place->file].exists || !files_[place->file].linked) continue;
    if (std::find(named.begin(), named.end(), std::make_pair(place->file, place->record)) != named.end()) {
      ++count.links;  // the link is there already
      continue;
    }
    const std::string& name = name_for(*place);
    if (name.empty()) continue;
    const std::size_t part = name.size() - (name.find(':') + 1) - 2;  // without its quotes
    const bool fits = named.size() < max_names_per_entry && line.size() + 1 + name.size() <= max_see_also_line &&
                      line.size() + 1 + name.size() + 2 <= room && stored + 4 + part + 1 <= stored_room &&
                      source.references < max_references &&
                      source.name_bytes + name.size() + 1 < reference_name_area_size;
    if (!fits) {
      full = true;
      continue;
    }
    line.append(" ").append(name);
    stored += 4 + part + 1;
    ++source.references;
    source.name_bytes += name.size() + 1;
    named.emplace_back(place->file, place->record);
    ++count.links;
  }
  pending_.clear();
  if (named.empty()) return {};
  return start + line + "\r\n";
}

}  // namespace dbk
