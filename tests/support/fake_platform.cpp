/*
 * Serves file calls from maps in memory, where a name becomes a key through `normalise` and
 * usually `lookup`, and a handle leads through `open_` to that key and a position. Reads and
 * writes reach their bytes by `data_of`, which picks the handle's draft or the stored file. An
 * output moves from `drafts_` to `files` at its commit, or to `discarded` when closed before it.
 * Operations that can be made to fail ask `hit` first, which counts calls against the entries in
 * `failures_`. Standard streams and the break handler must be set up before the first open, or
 * `note_open` records it.
 */
#include "fake_platform.h"

#include <algorithm>
#include <functional>

#include "text.h"

namespace dbk::testing {

// Counting starts when the entry is added, so earlier calls are not part of `nth`.
void FakePlatform::fail_nth(Operation operation, int nth, std::string file) {
  failures_.push_back({operation, nth, std::move(file), 0, false});
}

void FakePlatform::short_write_nth(int nth, std::size_t bytes, std::string file) {
  failures_.push_back({Operation::write, nth, std::move(file), bytes, true});
}

// The presence of `short_bytes` decides, not its value: 0 still means a short transfer that
// succeeds with no bytes.
void FakePlatform::inject(const Injection& injection) {
  if (!injection.short_bytes)
    fail_nth(injection.operation, injection.nth, injection.file);
  else if (injection.operation == Operation::read)
    short_read_nth(injection.nth, *injection.short_bytes, injection.file);
  else
    short_write_nth(injection.nth, *injection.short_bytes, injection.file);
}

// The position advances only by what was given, so with 10 bytes stored and a limit of 4, the next
// read continues at byte 4.
void FakePlatform::short_read_nth(int nth, std::size_t bytes, std::string file) {
  failures_.push_back({Operation::read, nth, std::move(file), bytes, true});
}

// Slashes are turned first so that ".\src\a.ngo" also loses its prefix and becomes "src/a.ngo".
// Case is kept.
std::string FakePlatform::normalise(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.starts_with("./")) path = path.substr(2);
  return path;
}

// Stores under the exact spelling, without `lookup`, so names that differ only in case become two
// files.
void FakePlatform::add_file(const std::string& name, std::string_view content) {
  files[normalise(name)] = std::vector<Byte>(content.begin(), content.end());
}

std::string FakePlatform::text_of(const std::string& name) const {
  auto found = files.find(normalise(name));
  if (found == files.end()) return {};
  return std::string(found->second.begin(), found->second.end());
}

// `file` must already be normalised; the entry's own name is normalised here and compared with
// case.
FakePlatform::Failure* FakePlatform::hit(Operation operation, const std::string& file) {
  for (Failure& failure : failures_) {
    if (failure.operation != operation) continue;
    if (!failure.file.empty() && normalise(failure.file) != file) continue;
    // An entry fires once: with `nth` 2 the calls count 1, 2, 3 and only the second matches.
    // Returning here means later entries do not count this call. The pointer is good only until
    // another failure is added.
    if (++failure.seen == failure.nth) return &failure;
  }
  return nullptr;
}

std::optional<Handle> FakePlatform::create_file(const std::string& name) {
  note_open();
  const std::string path = lookup(name);
  if (hit(Operation::create, path)) return std::nullopt;
  // An existing file is emptied at once, unlike with `create_output`, but a create chosen to fail
  // has returned before this and leaves it whole.
  files[path].clear();
  open_[next_handle_] = {path, 0, true};
  return next_handle_++;
}

std::optional<Handle> FakePlatform::create_output(const std::string& name) {
  note_open();
  const std::string path = lookup(name);
  if (hit(Operation::create, path)) return std::nullopt;
  drafts_[next_handle_].clear();
  open_[next_handle_] = {path, 0, true, true};
  return next_handle_++;
}

Status FakePlatform::commit_output(Handle handle) {
  auto found = open_.find(handle);
  if (found == open_.end()) return Status::failed;
  if (!found->second.draft) return Status::ok;  // committed before
  // A failed commit keeps the draft and its handle, so the caller can commit again or discard it.
  if (hit(Operation::commit, found->second.name)) return Status::failed;
  files[found->second.name] = std::move(drafts_[handle]);
  drafts_.erase(handle);
  // The handle stays open. With the flag cleared, later writes go to the stored file and closing
  // no longer moves bytes to `discarded`.
  found->second.draft = false;
  return Status::ok;
}

void FakePlatform::discard_outputs() {
  // Handles are collected first because `close_file` erases from `open_`, which would invalidate
  // the iterator of a loop over it.
  std::vector<Handle> drafts;
  for (const auto& [handle, file] : open_)
    if (file.draft) drafts.push_back(handle);
  for (Handle handle : drafts) close_file(handle);
}

std::size_t FakePlatform::open_outputs() const {
  return static_cast<std::size_t>(
      std::count_if(open_.begin(), open_.end(), [](const auto& entry) { return entry.second.draft; }));
}

std::string FakePlatform::discarded_text(const std::string& name) const {
  auto found = discarded.find(normalise(name));
  if (found == discarded.end()) return {};
  return std::string(found->second.begin(), found->second.end());
}

// Drafts are kept by handle, so two drafts of one name stay apart; stored files are shared by
// name.
std::vector<Byte>& FakePlatform::data_of(Handle handle, const OpenFile& file) {
  return file.draft ? drafts_[handle] : files[file.name];
}

std::string FakePlatform::lookup(const std::string& name) const {
  const std::string path = normalise(name);
  // An exact match wins over a case-blind one. A name found neither way comes back normalised,
  // ready to be the key of a new file.
  if (files.contains(path)) return path;
  for (const auto& entry : files)
    if (equal_caseblind(entry.first, path)) return entry.first;
  return path;
}

std::optional<Handle> FakePlatform::open_read(const std::string& name) {
  note_open();
  const std::string path = lookup(name);
  // `hit` comes first, so trying to open a file that does not exist still counts as an open.
  if (hit(Operation::open, path) || !files.contains(path)) return std::nullopt;
  open_[next_handle_] = {path, 0, false};
  return next_handle_++;
}

void FakePlatform::close_file(Handle handle) {
  if (console_gather_.holds(handle)) flush_gathered();
  auto found = open_.find(handle);
  if (found != open_.end() && found->second.draft) {
    discarded[found->second.name] = std::move(drafts_[handle]);
    drafts_.erase(handle);
  }
  open_.erase(handle);
}

std::optional<std::size_t> FakePlatform::read_file(Handle handle, Bytes place) {
  auto found = open_.find(handle);
  if (found == open_.end()) return std::nullopt;
  OpenFile& file = found->second;
  std::size_t wanted = place.size();
  if (Failure* failure = hit(Operation::read, file.name)) {
    if (!failure->is_short) return std::nullopt;
    wanted = std::min(wanted, failure->short_bytes);
  }
  const std::vector<Byte>& data = data_of(handle, file);
  // A seek may have gone past the end; without this check the subtraction below would wrap around.
  if (file.position >= data.size()) return 0;
  const std::size_t count = std::min(wanted, data.size() - file.position);
  std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(file.position), count, place.begin());
  file.position += count;
  return count;
}

std::optional<std::size_t> FakePlatform::write_file(Handle handle, ConstBytes place) {
  // Standard output is not in `open_` and never reaches `hit`, so injected failures do not touch
  // it.
  if (handle == stdout_handle) {
    ++console_writes;
    console.append(place.begin(), place.end());
    return place.size();
  }
  auto found = open_.find(handle);
  if (found == open_.end() || !found->second.writable) return std::nullopt;
  OpenFile& file = found->second;
  std::size_t count = place.size();
  if (Failure* failure = hit(Operation::write, file.name)) {
    if (!failure->is_short) return std::nullopt;
    count = std::min(count, failure->short_bytes);
  }
  std::vector<Byte>& data = data_of(handle, file);
  // Only grows, so overwriting the middle keeps the tail. With 4 bytes stored, position 6 and 3 to
  // write, the size becomes 9 and bytes 4 and 5 are zero.
  if (data.size() < file.position + count) data.resize(file.position + count);
  std::copy_n(place.begin(), count, data.begin() + static_cast<std::ptrdiff_t>(file.position));
  file.position += count;
  return count;
}

std::optional<std::uint32_t> FakePlatform::seek_start(Handle handle, std::uint32_t offset) {
  auto found = open_.find(handle);
  if (found == open_.end() || hit(Operation::seek, found->second.name)) return std::nullopt;
  found->second.position = offset;
  return offset;
}

std::optional<std::uint32_t> FakePlatform::tell(Handle handle) {
  auto found = open_.find(handle);
  if (found == open_.end() || hit(Operation::tell, found->second.name)) return std::nullopt;
  return static_cast<std::uint32_t>(found->second.position);
}

std::optional<std::uint8_t> FakePlatform::get_attributes(const std::string& name) {
  if (!files.contains(lookup(name))) return std::nullopt;
  return std::uint8_t{0};
}

Status FakePlatform::find_first(const std::string& pattern, FindRecord& record) {
  record.start_search();
  const std::string path = normalise(pattern);
  const std::size_t cut = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  const std::string directory = path.substr(0, cut);
  const std::string name_pattern = path.substr(cut);
  for (const auto& [name, data] : files) {
    if (!name.starts_with(directory)) continue;
    const std::string rest = name.substr(directory.size());
    // A slash left in `rest` means the file lies in a subdirectory, which a search does not enter.
    if (rest.find('/') != std::string::npos || !wildcard_match(name_pattern, rest)) continue;
    record.matches.push_back({rest, static_cast<std::uint32_t>(data.size())});
  }
  // The map orders names by case, so the matches are sorted again to be delivered case-blind.
  std::sort(record.matches.begin(), record.matches.end(),
            [](const FindRecord::Match& a, const FindRecord::Match& b) {
              return name_less_caseblind(a.name, b.name);
            });
  return find_next(record);
}

Status FakePlatform::find_next(FindRecord& record) {
  return record.take_next_match() ? Status::ok : Status::failed;
}

// --- Which file a name stands for (the error file's checks) ---

std::optional<NameIdentity> FakePlatform::identify_name(const std::string& name) {
  const std::string path = lookup(name);
  const std::size_t cut = path.rfind('/');
  const std::string directory = cut == std::string::npos ? "" : path.substr(0, cut);
  NameIdentity identity;
  auto found = files.find(path);
  if (found == files.end()) {
    // Lowering both parts gives two spellings of one absent name the same identity: "out/ERR.TXT"
    // has directory "out" and absent name "err.txt".
    identity.inode = std::hash<std::string>{}(lowered(directory));
    identity.absent_name = lowered(path.substr(cut == std::string::npos ? 0 : cut + 1));
    return identity;
  }
  identity.kind = NameIdentity::Kind::regular;
  identity.inode = std::hash<std::string>{}(path) | 1;  // never a directory's
  identity.device = 1;
  identity.size = found->second.size();
  return identity;
}

// ---- Reading what was listed, and knowing that it stayed the same ----

std::optional<Platform::FileStamp> FakePlatform::file_stamp(Handle handle) {
  auto found = open_.find(handle);
  if (found == open_.end()) return std::nullopt;
  FileStamp stamp;
  stamp.size = files[found->second.name].size();
  // `modified` is searched by the stored spelling, so a test must use that same key.
  const auto changed = modified.find(found->second.name);
  if (changed != modified.end()) stamp.modified_seconds = changed->second;
  return stamp;
}

std::optional<Handle> FakePlatform::open_listed(const std::string& directory, const std::string& name) {
  // The parts are joined as they are, so a non-empty `directory` must bring its own trailing
  // slash.
  const std::string path = normalise(directory + name);
  if (hit(Operation::open, path) || !files.contains(path)) return std::nullopt;
  open_[next_handle_] = {path, 0, false};
  return next_handle_++;
}

// Ignores case through `lookup`, where `open_listed` does not. A new output counts only once
// committed.
bool FakePlatform::regular_file_exists(const std::string& name) { return files.contains(lookup(name)); }

}  // namespace dbk::testing
