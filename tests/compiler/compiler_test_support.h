// Helpers of the compiler's tests: running dbkc in a temporary directory,
// bytes typed in as hex, and a walk over the blocks of an object file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "bytes.h"
#include "object_records.h"
#include "tool_runner.h"

namespace dbk::testing {

inline const std::string dbkc_banner =
    "\r\nDBKC \xFE Norton Guide database compiler \xFE v1.0 September 1994\r\n";

inline RunResult run_dbkc(const TempDir& dir, const std::vector<std::string>& arguments) {
  return run_tool(tool_path("dbkc"), arguments, dir.path());
}

// "4E 47, 00" -> the bytes; commas and line breaks are only for the eye.
inline std::string from_hex(std::string_view text) {
  std::string bytes;
  std::istringstream in{std::string(text)};
  std::string word;
  while (in >> word) {
    while (!word.empty() && word.back() == ',') word.pop_back();
    if (!word.empty()) bytes += static_cast<char>(std::stoi(word, nullptr, 16));
  }
  return bytes;
}

inline std::string unscrambled(std::string bytes) {
  for (char& c : bytes) c = static_cast<char>(static_cast<Byte>(c) ^ 0x1A);
  return bytes;
}

inline ConstBytes bytes_of(const std::string& text) {
  return {reinterpret_cast<const Byte*>(text.data()), text.size()};
}

// The lines of a source joined with the given line end, each line ended.
inline std::string source_of(const std::vector<std::string>& lines,
                             std::string_view line_end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += line_end;
  }
  return text;
}

// One block of an unscrambled object file.
struct Block {
  std::size_t position = 0;
  BlockHeader header{};
  std::string body;
};

// The blocks behind the ObjectHeader, each checked to lie inside the file.
inline std::vector<Block> blocks_of(const std::string& object) {
  std::vector<Block> blocks;
  std::size_t at = sizeof(ObjectHeader);
  while (at < object.size()) {
    const std::optional<BlockHeader> header = read_record<BlockHeader>(bytes_of(object), at);
    EXPECT_TRUE(header) << "truncated block header at " << at;
    if (!header) break;
    const std::size_t body_start = at + sizeof(BlockHeader);
    EXPECT_LE(body_start + header->body_size, object.size()) << "block at " << at;
    blocks.push_back({at, *header, object.substr(body_start, header->body_size)});
    at = body_start + header->body_size;
  }
  return blocks;
}

inline std::uint32_t dword_at(const std::string& object, std::size_t position) {
  return read_record<ul32>(bytes_of(object), position).value_or(ul32(0xDEADBEEF));
}

}  // namespace dbk::testing
