// The reader's keys in one table, from which the help screen and the text
// of `dbkd view --help` are both made, so that neither can leave a key out.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace dbk {

// One line of the table: the keys (empty where a line goes on the line
// above) and what they do.
struct KeyHelp {
  std::string_view keys;
  std::string_view does;
};

std::span<const KeyHelp> view_key_help();

// The table as text, a line a row, the keys in a column of their own: for
// `dbkd view --help`.
std::string view_keys_text();

}  // namespace dbk
