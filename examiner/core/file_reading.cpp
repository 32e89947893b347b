// Reading files through a moving window; output folders made ready;
// standard output written through the platform, every write checked.
#include "file_reading.h"

#include <algorithm>
#include <iterator>

#include "platform.h"

namespace dbk {

std::shared_ptr<FileBytes> FileBytes::open(const std::string& path, std::string& reason) {
  const std::optional<ReadFile> opened = open_file_to_read(path, reason);
  if (!opened) return nullptr;
  auto file = std::make_shared<FileBytes>();
  file->handle_ = opened->handle;
  file->size_ = static_cast<std::size_t>(opened->size);
  return file;
}

FileBytes::~FileBytes() {
  if (handle_ >= 0) close_read_file(handle_);
}

std::size_t FileBytes::read_from_file(std::size_t offset, Bytes out) const { return read_file_at(handle_, offset, out); }

std::size_t FileBytes::read(std::size_t offset, Bytes out) const {
  if (offset >= size_) return 0;
  out = out.first(std::min(out.size(), size_ - offset));
  // A large piece goes straight to its place; small ones come from the
  // window, which moves to them.
  if (out.size() > window_size / 16) return read_from_file(offset, out);
  if (offset < window_start_ || offset + out.size() > window_start_ + window_.size()) {
    window_.resize(std::min(window_size, size_ - offset));
    window_.resize(read_from_file(offset, window_));
    window_start_ = offset;
  }
  const std::size_t inside = offset - window_start_;
  const std::size_t count = std::min(out.size(), window_.size() - inside);
  std::copy_n(window_.begin() + static_cast<std::ptrdiff_t>(inside), count, out.begin());
  return count;
}

bool prepare_output_folder(const std::string& folder, bool force, std::string& reason) {
  if (!path_exists(folder)) {
    if (create_folders(folder, reason)) return true;
    reason = "cannot create the folder: " + reason;
    return false;
  }
  if (!is_folder(folder)) {
    reason = "not a folder";
    return false;
  }
  if (!force && folder_holds_anything(folder)) {
    reason = "the folder is not empty (--force writes into it)";
    return false;
  }
  return true;
}

CheckedOutputBuffer::CheckedOutputBuffer(Handle handle) : handle_(handle), buffer_(64 * 1024) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool CheckedOutputBuffer::write_out(std::string_view bytes) {
  return failure_.empty() && write_whole(handle_, bytes, failure_);
}

bool CheckedOutputBuffer::drain() {
  const bool written = write_out({pbase(), static_cast<std::size_t>(pptr() - pbase())});
  // After a failure what is gathered is dropped, so that nothing follows it.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return written;
}

CheckedOutputBuffer::int_type CheckedOutputBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize CheckedOutputBuffer::xsputn(const char_type* text, std::streamsize count) {
  const auto size = static_cast<std::size_t>(count);
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::copy_n(text, size, pptr());
    pbump(static_cast<int>(size));
    return count;
  }
  // More than the room left: what is gathered, then the text straight.
  if (!drain() || !write_out({text, size})) return 0;
  return count;
}

int CheckedOutputBuffer::sync() { return drain() ? 0 : -1; }

}  // namespace dbk
