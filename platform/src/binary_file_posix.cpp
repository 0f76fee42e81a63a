#include "platform/binary_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/errors.hpp"

namespace md5twin::platform {

namespace {

[[noreturn]] void RaiseFor(int32_t number, const std::string& name, const std::string& detail) {
  Raise(number, "'" + name + "'" + (detail.empty() ? "" : " (" + detail + ")"));
}

// The error of a failed stat or open, by the system's reason.
[[noreturn]] void RaiseForErrno(int code, const std::string& name) {
  const std::string why = std::strerror(code);
  switch (code) {
    case ENOENT:
    case ENOTDIR: RaiseFor(err::FileNotFound, name, why);
    case EACCES:
    case EPERM: RaiseFor(err::PermissionDenied, name, why);
    default: RaiseFor(err::PathFileAccessError, name, why);
  }
}

// A path handed to the system must not hold a NUL byte: the system would read only its front.
void CheckPath(const std::string& path) {
  if (path.find('\0') != std::string::npos) RaiseFor(err::BadFileNameOrNumber, path, "the name holds a NUL character");
}

// The system's bytes for a path given as text. A lone surrogate has no UTF-8 form, and the U+FFFD
// that ToUtf8 writes in its place would name another file: such a path names no file at all.
std::string NativePath(const Text& path) {
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      RaiseFor(err::BadFileNameOrNumber, ToUtf8(path), "the name holds a lone surrogate");
    }
  }
  return ToUtf8(path);
}

const char* FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

}  // namespace

int64_t FileLength(const Text& path) {
  const std::string nativePath = NativePath(path);
  CheckPath(nativePath);
  struct stat st {};
  if (::stat(nativePath.c_str(), &st) != 0) RaiseForErrno(errno, nativePath);
  return static_cast<int64_t>(st.st_size);
}

void BinaryFile::Open(const Text& path) {
  Close();
  const std::string nativePath = NativePath(path);
  CheckPath(nativePath);
  // Read access only, never create. O_NONBLOCK lets the open of a FIFO return at once instead of
  // waiting for a writer; O_NOCTTY keeps a terminal from becoming ours.
  const int fd = ::open(nativePath.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) RaiseForErrno(errno, nativePath);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    RaiseForErrno(code, nativePath);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    RaiseFor(err::PathFileAccessError, nativePath, std::string(FileKind(st.st_mode)) + ", not a regular file");
  }
  if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(kBufferSize);
  handle_ = fd;
  name_ = nativePath;
  begin_ = end_ = 0;
  atEnd_ = false;
}

bool BinaryFile::Refill() {
  begin_ = end_ = 0;
  if (atEnd_) return false;
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer_.get(), kBufferSize);
    if (got > 0) {
      end_ = static_cast<size_t>(got);
      return true;
    }
    if (got == 0) {
      atEnd_ = true;
      return false;
    }
    if (errno != EINTR) RaiseFor(err::DeviceIoError, name_, std::strerror(errno));
  }
}

void BinaryFile::Close() noexcept {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
  handle_ = kClosed;
  begin_ = end_ = 0;
  atEnd_ = false;
}

}  // namespace md5twin::platform
