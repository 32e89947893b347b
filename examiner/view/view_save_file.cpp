// An entry's text saved from the viewer, as every file of dbkd is written.
#include "view_save_file.h"

#include "export_files.h"

namespace dbk {

SaveOutcome save_view_text(const std::string& path, std::string_view text, bool replace, std::string& reason) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!replace) {
    const std::optional<PathEntry> there = look_at_path(path, reason);
    if (!there) return SaveOutcome::failed;
    if (there->kind == PathEntry::Kind::folder || there->kind == PathEntry::Kind::link_to_folder) {
      reason = "is a folder";
      return SaveOutcome::failed;
    }
    if (there->kind != PathEntry::Kind::absent) return SaveOutcome::exists;
  }
  return write_complete_file(folder, name, text, replace, reason) ? SaveOutcome::saved : SaveOutcome::failed;
}

}  // namespace dbk
