// Texts, JSON strings and positions as dbkd writes them.
#include "shown_text.h"

#include "code_page.h"

namespace dbk {

std::string shown_bytes(std::string_view bytes, const ExaminerSettings& settings) {
  if (settings.raw) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  const std::u32string_view page = code_page_437();
  for (const char c : bytes) append_utf8(out, page[static_cast<unsigned char>(c)]);
  return out;
}

std::string shown_text(const StoredText& text, const ExaminerSettings& settings) {
  return shown_bytes(expand_space_runs(text), settings);
}

std::string quoted_text(const StoredText& text, const ExaminerSettings& settings) {
  return "\"" + shown_text(text, settings) + "\"";
}

std::string quoted_bytes(const StoredText& text, const ExaminerSettings& settings) {
  return "\"" + shown_bytes(text, settings) + "\"";
}

std::string json_string(std::string_view shown) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out += hex[byte >> 4];
      out += hex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string position_text(std::uint32_t position) {
  return position == no_position ? std::string("none") : std::to_string(position);
}

}  // namespace dbk
