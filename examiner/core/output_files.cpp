// The one check of an output file's name.
#include "output_files.h"

namespace dbk {

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

bool is_plain_path(std::string_view path) {
  for (;;) {
    const std::size_t slash = path.find('/');
    if (!is_plain_file_name(path.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

Status OutputFiles::write(const std::string& name, std::string_view text, std::string& reason) {
  if (!(takes_subfolders() ? is_plain_path(name) : is_plain_file_name(name))) {
    reason = "not a plain file name";
    return Status::failed;
  }
  return write_file(name, text, reason);
}

}  // namespace dbk
