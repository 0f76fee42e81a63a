// What BinaryFile does the same way on every system: moving, closing, and reads served from the
// buffer, refilled through the system's file layer. Opening differs (binary_file_posix.cpp,
// binary_file_win32.cpp).
#include "platform/binary_file.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/errors.hpp"
#include "platform/system_error.hpp"
#include "platform/system_file.hpp"

namespace md5twin::platform {

BinaryFile::BinaryFile(const Text& path) { Open(path); }
BinaryFile::~BinaryFile() { Close(); }

// The source is left closed, so its destructor does not close the handle that now belongs here,
// and its empty range matches the buffer it gave away.
BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)),
      name_(std::move(other.name_)),
      buffer_(std::move(other.buffer_)),
      begin_(std::exchange(other.begin_, 0)),
      end_(std::exchange(other.end_, 0)),
      atEnd_(std::exchange(other.atEnd_, false)) {}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
  // Without this test, a self-move would close the file it is meant to keep.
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

// Returns less than asked only at the end of the file. With 10 bytes buffered and 25 wanted, it
// copies 10, refills and goes on with the rest.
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

bool BinaryFile::Refill() {
  begin_ = end_ = 0;
  // Once the end was seen, the system is not asked again; bytes appended later stay unseen until
  // the file is reopened.
  if (atEnd_) return false;
  int error = 0;
  const long got = system_file::Read(handle_, buffer_.get(), kBufferSize, error);
  if (got < 0) Raise(err::DeviceIoError, "'" + name_ + "' (" + SystemErrorText(error) + ")");
  if (got == 0) {
    atEnd_ = true;
    return false;
  }
  end_ = static_cast<size_t>(got);
  return true;
}

// May be called repeatedly. The buffer is kept, so the next Open can reuse it.
void BinaryFile::Close() noexcept {
  if (handle_ != kClosed) system_file::Close(handle_);
  handle_ = kClosed;
  begin_ = end_ = 0;
  atEnd_ = false;
}

}  // namespace md5twin::platform
