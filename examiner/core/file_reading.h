// dbkd's thin layer over the files it reads, its output folders and its
// standard output: it never writes to a file it reads, writes only into
// the folder it was given, and checks every write.
#pragma once

#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "bytes.h"
#include "database_reader.h"
#include "platform.h"

namespace dbk {

// A file read through a window of fixed size that moves to where the
// reader asks: the memory it takes does not grow with the file.
class FileBytes final : public GuideBytes {
 public:
  // The file opened, or nothing with the reason in `reason`.
  static std::shared_ptr<FileBytes> open(const std::string& path, std::string& reason);
  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes() override;

  std::size_t size() const override { return size_; }
  std::size_t read(std::size_t offset, Bytes out) const override;

 private:
  static constexpr std::size_t window_size = 64 * 1024;
  std::size_t read_from_file(std::size_t offset, Bytes out) const;

  Handle handle_ = -1;
  std::size_t size_ = 0;
  mutable std::vector<Byte> window_;
  mutable std::size_t window_start_ = 0;
};

// Makes `folder` ready for the files of a decompile: created when it does
// not exist; one that holds anything is refused unless `force`.
bool prepare_output_folder(const std::string& folder, bool force, std::string& reason);

// Standard output with every write checked: the reason of the first that
// fails is kept, and nothing is written after it. It takes the place of
// std::cout's buffer for the run.
class CheckedOutputBuffer final : public std::streambuf {
 public:
  explicit CheckedOutputBuffer(Handle handle);
  CheckedOutputBuffer(const CheckedOutputBuffer&) = delete;
  CheckedOutputBuffer& operator=(const CheckedOutputBuffer&) = delete;

  // Empty while every write has succeeded.
  const std::string& failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char_type* text, std::streamsize count) override;
  int sync() override;

 private:
  bool write_out(std::string_view bytes);
  bool drain();

  Handle handle_;
  std::vector<char> buffer_;
  std::string failure_;
};

}  // namespace dbk
