// How dbkd shows what it read: texts of the file in UTF-8 (code page 437
// bytes as their Unicode characters) or as their bytes, JSON strings and
// positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "database_reader.h"
#include "examination.h"

namespace dbk {

// Bytes as shown: each through the code page into UTF-8, or unchanged.
std::string shown_bytes(std::string_view bytes, const ExaminerSettings& settings);
// A stored text as shown: space runs expanded, display codes as written.
std::string shown_text(const StoredText& text, const ExaminerSettings& settings);
// The same in double quotes, for a message.
std::string quoted_text(const StoredText& text, const ExaminerSettings& settings);
// A stored text's bytes in double quotes, space runs not expanded: the
// header's texts, where readers take FFh for no marker.
std::string quoted_bytes(const StoredText& text, const ExaminerSettings& settings);

// A shown text as a JSON string, with its quotes.
std::string json_string(std::string_view shown);

// A position, or "none" for FFFFFFFFh.
std::string position_text(std::uint32_t position);

}  // namespace dbk
