#include "setup_file.h"

#include <algorithm>

#include "text.h"

namespace dbk {
namespace {

bool ends_value(char c) { return c == ' ' || c == '\t'; }

// The value behind "=", up to the first blank or tab; the line has no line end.
std::string_view value_word(std::string_view value) {
  const auto end = std::find_if(value.begin(), value.end(), ends_value);
  return value.substr(0, static_cast<std::size_t>(end - value.begin()));
}

// One zero is counted behind each name, so "a.lst" uses 6 bytes of the area; an empty value is
// stored too and uses 1.
Status add_name(Setup& setup, NameList& list, std::string_view value) {
  const std::string name = lowered(value_word(value));
  // Tested before the copy: the area never holds more than it can.
  if (setup.name_area_used + name.size() + 1 >= name_area_capacity) return Status::failed;
  if (list.count == 0) list.first = setup.name_area.size();
  setup.name_area.push_back(name);
  setup.name_area_used += name.size() + 1;
  ++list.count;
  return Status::ok;
}

void set_directory(std::string& directory, std::string_view value) {
  if (!directory.empty()) return;  // only the first line counts
  directory = lowered(value_word(value));
  // An empty value becomes "\", so it also counts as the first line and later ones are ignored.
  if (directory.empty() || directory.back() != '\\') directory += '\\';
}

void set_pattern(std::array<char, pattern_capacity>& pattern, std::size_t& length,
                 std::string_view value) {
  // Cut to the array's size, or the copy would run past its end. A shorter word leaves old
  // characters behind it, which the length hides.
  const std::string_view word = value_word(value).substr(0, pattern_capacity);
  std::copy(word.begin(), word.end(), pattern.begin());
  length = word.size();
}

Status read_line_value(Setup& setup, std::string_view key, std::string_view value) {
  if (key == "gr") {
    if (setup.range_table.size() < range_table_capacity)
      setup.range_table.push_back({static_cast<std::uint8_t>(read_hex(value, 0, 2)),
                                   static_cast<std::uint8_t>(read_hex(value, 3, 2))});
    return Status::ok;
  }
  if (key == "if") return add_name(setup, setup.interrupt_files, value);
  if (key == "df") return add_name(setup, setup.data_files, value);
  if (key == "uf") return add_name(setup, setup.plain_files, value);
  if (key == "sd") set_directory(setup.source_directory, value);
  if (key == "od") set_directory(setup.output_directory, value);
  if (key == "ip") set_pattern(setup.interrupt_pattern, setup.interrupt_pattern_length, value);
  if (key == "dp") set_pattern(setup.data_pattern, setup.data_pattern_length, value);
  if (key == "xr") setup.see_also_links = !value.empty() && value[0] == '1';
  if (key == "sz") {
    const unsigned limit = read_hex(value, 0, 4);
    if (limit < smallest_entry_limit || limit > largest_entry_limit) return Status::failed;
    setup.entry_limit = static_cast<std::uint16_t>(limit);
  }
  return Status::ok;
}

constexpr std::string_view known_keys[] = {"gr", "if", "df", "uf", "sd", "od", "ip", "dp", "sz", "xr"};

Status parse_line(Setup& setup, std::string_view line) {
  // Without the cast a character above 0x7F could be negative and its line passed over.
  if (line.empty() || static_cast<Byte>(line[0]) <= 0x20) return Status::ok;
  if (line.size() < 3 || line[2] != '=') return Status::ok;
  const std::string key{to_lower(line[0]), to_lower(line[1])};
  if (std::find(std::begin(known_keys), std::end(known_keys), key) == std::end(known_keys))
    return Status::ok;
  return read_line_value(setup, key, line.substr(3));
}

}  // namespace

Setup::Setup() {
  // Here '!', 'i' and 'd' stand at 8, 10 and 12, matching the default positions in Setup.
  const std::string_view default_pattern = "--------!-i-d--------------------------------";
  std::copy(default_pattern.begin(), default_pattern.end(), interrupt_pattern.begin());
  data_pattern.fill('-');
}

std::vector<std::string> Setup::names_of(const NameList& list) const {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < list.count && list.first + i < name_area.size(); ++i)
    names.push_back(name_area[list.first + i]);
  return names;
}

bool begins_with(ConstBytes bytes, std::string_view pattern) {
  return bytes.size() >= pattern.size() && as_text(bytes.first(pattern.size())) == pattern;
}

unsigned read_hex(std::string_view text, std::size_t start, std::size_t digits) {
  unsigned value = 0;
  for (std::size_t i = start; i < start + digits; ++i) {
    const char c = i < text.size() ? text[i] : '0';
    // Stays 0 for other characters, yet the place still counts: "1" read as two digits gives 16.
    unsigned digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    value = value * 16 + digit;
  }
  return value;
}

// Lines end at CR LF, a lone CR or a lone LF; values never reach past them.
Status parse_setup(ConstBytes text, Setup& setup) {
  const std::string_view all = as_text(text);
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t end = std::min(all.find_first_of("\r\n", at), all.size());
    if (failed(parse_line(setup, all.substr(at, end - at)))) return Status::failed;
    if (end == all.size()) break;
    at = end + ((all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n') ? 2 : 1);
  }
  return Status::ok;
}

void prepare_setup(Setup& setup) {
  const std::string_view pattern = setup.interrupt_pattern_text();
  // The first occurrence counts, and a character the pattern lacks leaves its position as it was:
  // "--!-i-d" gives 2, 4 and 6.
  if (const std::size_t at = pattern.find('!'); at != std::string_view::npos) setup.mark_position = at;
  if (const std::size_t at = pattern.find('i'); at != std::string_view::npos) setup.number_position = at;
  if (const std::size_t at = pattern.find('d'); at != std::string_view::npos) setup.title_position = at;
  if (setup.range_table.empty()) setup.range_table.push_back({0, 0});
}

}  // namespace dbk
