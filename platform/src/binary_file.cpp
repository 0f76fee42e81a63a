// What BinaryFile does the same way on every system: moving, closing at the end, and reads served
// from the buffer that each system's Refill fills (binary_file_posix.cpp, binary_file_win32.cpp).
#include "platform/binary_file.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/errors.hpp"

namespace md5twin::platform {

BinaryFile::BinaryFile(const Text& path) { Open(path); }
BinaryFile::~BinaryFile() { Close(); }

BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)),
      name_(std::move(other.name_)),
      buffer_(std::move(other.buffer_)),
      begin_(std::exchange(other.begin_, 0)),
      end_(std::exchange(other.end_, 0)),
      atEnd_(std::exchange(other.atEnd_, false)) {}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kClosed);
    name_ = std::move(other.name_);
    buffer_ = std::move(other.buffer_);
    begin_ = std::exchange(other.begin_, 0);
    end_ = std::exchange(other.end_, 0);
    atEnd_ = std::exchange(other.atEnd_, false);
  }
  return *this;
}

size_t BinaryFile::Read(std::span<uint8_t> dest) {
  if (!IsOpen()) Raise(err::BadFileNameOrNumber, "the file is not open");
  size_t done = 0;
  while (done < dest.size()) {
    if (begin_ == end_ && !Refill()) break;
    const size_t n = std::min(dest.size() - done, end_ - begin_);
    std::memcpy(dest.data() + done, buffer_.get() + begin_, n);
    begin_ += n;
    done += n;
  }
  return done;
}

}  // namespace md5twin::platform
