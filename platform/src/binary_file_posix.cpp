#include "platform/binary_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/errors.hpp"
#include "platform/system_error.hpp"
#include "platform/system_file.hpp"

namespace md5twin::platform {

namespace {

[[noreturn]] void RaiseFor(int32_t number, const std::string& name, const std::string& detail) {
  Raise(number, "'" + name + "'" + (detail.empty() ? "" : " (" + detail + ")"));
}

// The error of a failed stat or open, by the system's reason.
[[noreturn]] void RaiseForErrno(int code, const std::string& name) {
  const std::string why = SystemErrorText(code);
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
  // Nothing may wait: a FIFO is opened at once, and refused as no regular file.
  const system_file::Opened f = system_file::Open(nativePath, system_file::Waiting::Never);
  if (f.handle == system_file::kNoHandle) RaiseForErrno(f.error, nativePath);
  if (f.kind != system_file::Kind::Regular) {
    system_file::Close(f.handle);
    RaiseFor(err::PathFileAccessError, nativePath, std::string(system_file::KindName(f.kind)) + ", not a regular file");
  }
  if (!buffer_) buffer_ = MakeReadBuffer(kBufferSize);
  handle_ = f.handle;
  name_ = nativePath;
  begin_ = end_ = 0;
  atEnd_ = false;
}

}  // namespace md5twin::platform
