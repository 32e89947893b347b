// The one check of an output file's name.
#include "output_files.h"

namespace dbk {

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

Status OutputFiles::write(const std::string& name, std::string_view text, std::string& reason) {
  if (!is_plain_file_name(name)) {
    reason = "not a plain file name";
    return Status::failed;
  }
  return write_file(name, text, reason);
}

}  // namespace dbk
