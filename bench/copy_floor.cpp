// The copy floor of the benchmark: reads the named input files whole, one
// after the other, and writes their bytes into the named output files, each
// cut or padded with zeros to its size. It does what every tool must do at
// least (read each input byte once, write each output byte once, create as
// many files) with plain read and write calls in 64 KiB blocks, and nothing
// else.
//
//     copy_floor LIST
//
// LIST holds one line per file: "< name" for an input, "> size name" for an
// output, in any order; the inputs are read in the order listed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Output {
  std::string name;
  unsigned long long size = 0;
};

std::array<char, 65536> block;
const std::array<char, 65536> zeros{};

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// Writes outputs[next...] from `data`; opens and closes them as they fill.
class OutputStream {
 public:
  explicit OutputStream(const std::vector<Output>& outputs) : outputs_(outputs) {}
  ~OutputStream() {
    if (fd_ >= 0) ::close(fd_);
  }

  // False when a write fails or an output cannot be made; bytes past the
  // last output are read and dropped.
  bool put(const char* data, std::size_t size) {
    if (failed_) return false;
    while (size > 0 && open_next()) {
      const std::size_t part = static_cast<std::size_t>(std::min<unsigned long long>(size, left_));
      if (!write_all(fd_, data, part)) return false;
      data += part;
      size -= part;
      left_ -= part;
    }
    return true;
  }

  // Pads every output not yet full with zeros.
  bool finish() {
    while (open_next())
      if (!put(zeros.data(), static_cast<std::size_t>(std::min<unsigned long long>(left_, zeros.size()))))
        return false;
    return !failed_;
  }

 private:
  bool open_next() {
    while (fd_ < 0 || left_ == 0) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      if (next_ >= outputs_.size()) return false;
      const Output& output = outputs_[next_++];
      fd_ = ::open(output.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd_ < 0) {
        failed_ = true;
        return false;
      }
      left_ = output.size;
    }
    return true;
  }

  const std::vector<Output>& outputs_;
  std::size_t next_ = 0;
  int fd_ = -1;
  unsigned long long left_ = 0;
  bool failed_ = false;
};

bool copy_input(const std::string& name, OutputStream& stream) {
  const int fd = ::open(name.c_str(), O_RDONLY);
  if (fd < 0) return false;
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got <= 0 || !stream.put(block.data(), static_cast<std::size_t>(got))) {
      ::close(fd);
      return got == 0;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: copy_floor LIST\n");
    return 2;
  }
  std::ifstream list(argv[1]);
  std::vector<std::string> inputs;
  std::vector<Output> outputs;
  for (std::string line; std::getline(list, line);) {
    if (line.rfind("< ", 0) == 0) inputs.push_back(line.substr(2));
    if (line.rfind("> ", 0) != 0) continue;
    const std::size_t blank = line.find(' ', 2);
    if (blank == std::string::npos) continue;
    outputs.push_back({line.substr(blank + 1), std::strtoull(line.c_str() + 2, nullptr, 10)});
  }
  OutputStream stream(outputs);
  for (const std::string& name : inputs) {
    if (!copy_input(name, stream)) {
      std::fprintf(stderr, "copy_floor: cannot copy %s\n", name.c_str());
      return 1;
    }
  }
  return stream.finish() ? 0 : 1;
}
