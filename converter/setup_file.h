// The converter's setup, read from "ilcv.ini": the ranges, the three lists
// of input files, the directories, the two separator patterns and the size
// limit of entries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "status.h"

namespace dbk {

struct InterruptRange {
  std::uint8_t low = 0;
  std::uint8_t high = 0;
};

// A list is the place of its first name in the shared name area and a count:
// its names are the ones stored from there on, whatever list they came from.
struct NameList {
  std::size_t first = 0;
  std::size_t count = 0;
};

constexpr std::size_t range_table_capacity = 256;
constexpr std::size_t name_area_capacity = 832;  // names with their zeros take at most 831
constexpr std::size_t pattern_capacity = 45;
constexpr std::size_t setup_text_capacity = 17000;
constexpr std::uint16_t smallest_entry_limit = 0x2000;
constexpr std::uint16_t largest_entry_limit = 0x4268;

struct Setup {
  std::vector<InterruptRange> range_table;
  std::vector<std::string> name_area;  // every name in storage order
  std::size_t name_area_used = 0;      // bytes, a zero counted behind each name
  NameList interrupt_files;
  NameList data_files;
  NameList plain_files;
  std::string source_directory;
  std::string output_directory;
  std::array<char, pattern_capacity> interrupt_pattern{};
  std::size_t interrupt_pattern_length = pattern_capacity;
  std::array<char, pattern_capacity> data_pattern{};
  std::size_t data_pattern_length = pattern_capacity;
  std::uint16_t entry_limit = 12000;
  bool see_also_links = false;  // "xr=1": every "SeeAlso:" line becomes links
  std::size_t mark_position = 8;
  std::size_t number_position = 10;
  std::size_t title_position = 12;

  Setup();
  std::vector<std::string> names_of(const NameList& list) const;
  Byte filler() const { return static_cast<Byte>(interrupt_pattern[0]); }
  std::string_view interrupt_pattern_text() const {
    return {interrupt_pattern.data(), interrupt_pattern_length};
  }
  std::string_view data_pattern_text() const { return {data_pattern.data(), data_pattern_length}; }
};

// Whether the bytes begin with the pattern's characters, compared as bytes.
bool begins_with(ConstBytes bytes, std::string_view pattern);

Status parse_setup(ConstBytes text, Setup& setup);
// Derives the positions of the separator pattern; a setup without ranges
// gets the one range 00-00.
void prepare_setup(Setup& setup);

// Hexadecimal digits of a value that may be cut short: a missing character
// or one that is no hexadecimal digit counts as 0.
unsigned read_hex(std::string_view text, std::size_t start, std::size_t digits);

}  // namespace dbk
