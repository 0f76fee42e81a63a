// Binary file access on Windows: CreateFileW with UTF-16 paths, sharing read, write and delete
// access, and only disk files read.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/binary_file.hpp"
#include "platform/errors.hpp"
#include "platform/system_error.hpp"
#include "platform/system_file.hpp"
#include "platform/windows_path.hpp"

namespace md5twin::platform {

namespace {

[[noreturn]] void RaiseFor(int32_t number, const std::string& name, const std::string& detail) {
  Raise(number, "'" + name + "'" + (detail.empty() ? "" : " (" + detail + ")"));
}

// The error of a failed query or open, by the system's reason.
[[noreturn]] void RaiseForError(DWORD code, const std::string& name, const std::wstring& systemPath) {
  const std::string why = SystemErrorText(static_cast<int>(code));
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: RaiseFor(err::FileNotFound, name, why);
    case ERROR_ACCESS_DENIED:
      // A directory cannot be opened as a file; say so, as Linux does.
      if (windows::IsDirectory(systemPath)) RaiseFor(err::PathFileAccessError, name, "a directory, not a regular file");
      RaiseFor(err::PermissionDenied, name, why);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: RaiseFor(err::PermissionDenied, name, why);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE: RaiseFor(err::BadFileNameOrNumber, name, why);
    default: RaiseFor(err::PathFileAccessError, name, why);
  }
}

// The UTF-16 path for the system. A path of MAX_PATH characters or more is made absolute and
// given the \\?\ prefix, which lifts the length limit without the system's long-path setting.
std::wstring SystemPath(const Text& path, const std::string& name) {
  if (path.find(u'\0') != Text::npos) RaiseFor(err::BadFileNameOrNumber, name, "the name holds a NUL character");
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      RaiseFor(err::BadFileNameOrNumber, name, "the name holds a lone surrogate");
    }
  }
  const std::wstring w(path.begin(), path.end());
  // A pipe or a device named as such is refused without being opened, so no pipe server sees a
  // client come and go and no serial port is touched; anything else that turns out not to be a
  // disk file is refused after the open (GetFileType).
  if (const char* kind = windows::NonFileKind(w)) RaiseFor(err::PathFileAccessError, name, std::string(kind) + ", not a regular file");
  return windows::LongPathForm(w);
}

}  // namespace

int64_t FileLength(const Text& path) {
  const std::string name = ToUtf8(path);
  const std::wstring systemPath = SystemPath(path, name);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(systemPath.c_str(), GetFileExInfoStandard, &data))
    RaiseForError(GetLastError(), name, systemPath);
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

void BinaryFile::Open(const Text& path) {
  Close();
  const std::string name = ToUtf8(path);
  const std::wstring systemPath = SystemPath(path, name);
  const system_file::Opened f = system_file::Open(systemPath, system_file::Waiting::Never);
  if (f.handle == system_file::kNoHandle) {
    if (f.error == system_file::kIsDirectory) RaiseForError(ERROR_ACCESS_DENIED, name, systemPath);
    if (f.error == system_file::kIsDevice) RaiseFor(err::PathFileAccessError, name, "a device, not a regular file");
    RaiseForError(static_cast<DWORD>(f.error), name, systemPath);
  }
  if (f.kind != system_file::Kind::Regular) {
    system_file::Close(f.handle);
    RaiseFor(err::PathFileAccessError, name, std::string(system_file::KindName(f.kind)) + ", not a regular file");
  }
  if (!buffer_) buffer_ = MakeReadBuffer(kBufferSize);
  handle_ = f.handle;
  name_ = name;
  begin_ = end_ = 0;
  atEnd_ = false;
}

}  // namespace md5twin::platform
