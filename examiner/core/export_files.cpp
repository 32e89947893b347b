// Files of the exports and of decompile -o: made under a staging name,
// then renamed; a site's folder made beside the real one and renamed or
// swapped in.
#include "export_files.h"

#include "file_reading.h"

namespace dbk {

namespace {

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

CompleteFile::~CompleteFile() { discard_staging(staging_); }

bool CompleteFile::create(const std::string& folder, const std::string& name, bool replace, std::string& reason) {
  discard_staging(staging_);
  gathered_.clear();
  if (!is_plain_file_name(name)) {
    reason = "not a plain file name";
    return false;
  }
  real_ = joined(folder, name);
  const std::optional<PathEntry> there = look_at_path(real_, reason);
  if (!there) return false;
  if (there->kind == PathEntry::Kind::folder) {
    reason = "is a folder";
    return false;
  }
  if (there->kind != PathEntry::Kind::absent && !replace) {
    reason = "exists already";
    return false;
  }
  std::optional<Staging> staging = begin_staging(folder, name, false, reason);
  if (!staging) return false;
  staging_ = *staging;
  return true;
}

bool CompleteFile::write_gathered(std::string& reason) {
  const bool written = staging_.handle >= 0 && write_whole(staging_.handle, gathered_, reason);
  gathered_.clear();
  if (!written) discard_staging(staging_);
  return written;
}

bool CompleteFile::append(std::string_view text, std::string& reason) {
  // Large pieces: a document of many small sections costs few writes.
  constexpr std::size_t piece = 64 * 1024;
  gathered_.append(text);
  return gathered_.size() < piece || write_gathered(reason);
}

bool CompleteFile::commit(std::string& reason) {
  if (staging_.handle < 0) {
    reason = "not open";
    return false;
  }
  return write_gathered(reason) && commit_staging(staging_, real_, reason);
}

bool write_complete_file(const std::string& folder, const std::string& name, std::string_view text, bool replace,
                         std::string& reason) {
  CompleteFile file;
  return file.create(folder, name, replace, reason) && file.append(text, reason) && file.commit(reason);
}

bool write_into_folder(const std::string& folder, const std::string& name, std::string_view text, bool replace,
                       std::string& reason) {
  // A new name, the most common, costs an open, a write and a link; what
  // stands at the name, or a file system without unnamed files, takes
  // the way of a staging name.
  if (const std::optional<Handle> file = create_unnamed_file(folder)) {
    if (!write_whole(*file, text, reason)) {
      std::string ignored;
      (void)close_written(*file, ignored);
      return false;
    }
    if (name_unnamed_file(*file, folder, name)) return true;
  }
  return write_complete_file(folder, name, text, replace, reason);
}

SiteFolder::~SiteFolder() { discard_staging(staging_); }

bool SiteFolder::open(const std::string& folder, bool force, std::string& reason) {
  real_ = folder;
  while (real_.size() > 1 && real_.back() == '/') real_.pop_back();
  const std::optional<PathEntry> there = look_at_path(real_, reason);
  if (!there) return false;
  const std::size_t slash = real_.find_last_of('/');
  const std::string parent = slash == std::string::npos ? std::string() : real_.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? real_ : real_.substr(slash + 1);
  switch (there->kind) {
    case PathEntry::Kind::other:
      reason = "not a folder";
      return false;
    case PathEntry::Kind::absent: {
      if (!parent.empty() && !path_exists(parent) && !create_folders(parent, reason)) {
        reason = "cannot create the folder: " + reason;
        return false;
      }
      std::optional<Staging> staging = begin_staging(parent, name, true, reason);
      if (!staging) return false;
      staging_ = *staging;
      return true;
    }
    case PathEntry::Kind::folder:
    case PathEntry::Kind::link_to_folder:
      break;
  }
  if (!there->empty && !force) {
    reason = "the folder is not empty (--force replaces it)";
    return false;
  }
  // What stays is written into: an empty folder, with its permissions
  // and owner, and one that cannot change places.
  if (there->empty || there->kind == PathEntry::Kind::link_to_folder || there->mount_point || !is_plain_file_name(name))
    return true;
  std::optional<Staging> staging = begin_staging(parent, name, true, reason);
  if (!staging) return false;
  staging_ = *staging;
  replaces_ = true;
  return true;
}

bool SiteFolder::write_staged(const std::string& name, std::string_view text, std::string& reason) {
  const std::optional<Handle> file = create_in_staging(staging_, name, reason);
  if (!file) return false;
  // The page is whole in memory: one write.
  const bool written = write_whole(*file, text, reason);
  return close_written(*file, reason) && written;
}

bool SiteFolder::make_folders(const std::string& path, std::string& reason) const {
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (staging_.handle >= 0 ? !make_folder_in_staging(staging_, folder, reason)
                             : !make_plain_folder(joined(real_, folder), reason))
      return false;
  }
  return true;
}

Status SiteFolder::write_file(const std::string& name, std::string_view text, std::string& reason) {
  if (!make_folders(name, reason)) return Status::failed;
  if (staging_.handle >= 0) return write_staged(name, text, reason) ? Status::ok : Status::failed;
  if (name == entry_page_) {
    index_page_ = text;
    return Status::ok;
  }
  const std::size_t slash = name.find_last_of('/');
  const bool written = slash == std::string::npos
                           ? write_into_folder(real_, name, text, true, reason)
                           : write_into_folder(joined(real_, name.substr(0, slash)), name.substr(slash + 1), text,
                                               true, reason);
  return written ? Status::ok : Status::failed;
}

bool SiteFolder::move_in(std::string& reason) {
  const std::vector<std::string> names = staging_names(staging_);
  // Twice over the names: every page first, the entry page last.
  for (const bool entry : {false, true}) {
    for (const std::string& name : names) {
      if ((name == entry_page_) != entry) continue;
      if (!move_from_staging(staging_, name, joined(real_, name), reason)) {
        failed_file_ = joined(real_, name);
        return false;
      }
    }
  }
  discard_staging(staging_);
  return true;
}

Status SiteFolder::commit(std::string& reason) {
  if (staging_.handle < 0) {
    if (write_into_folder(real_, entry_page_, index_page_, true, reason)) return Status::ok;
    failed_file_ = joined(real_, entry_page_);
    return Status::failed;
  }
  if (!replaces_) return commit_staging(staging_, real_, reason) ? Status::ok : Status::failed;
  switch (exchange_staging(staging_, real_, reason)) {
    case Exchange::done:
      discard_staging(staging_);  // the old site, now under the staging name
      return Status::ok;
    case Exchange::unsupported:
      // The files go in one by one, each complete, index.html last.
      return move_in(reason) ? Status::ok : Status::failed;
    case Exchange::failed:
      break;
  }
  return Status::failed;
}

bool SourceFolder::open(const std::string& folder, bool force, std::string& reason) {
  folder_ = folder;
  force_ = force;
  return prepare_output_folder(folder, force, reason);
}

Status SourceFolder::write_file(const std::string& name, std::string_view text, std::string& reason) {
  return write_into_folder(folder_, name, text, force_, reason) ? Status::ok : Status::failed;
}

}  // namespace dbk
