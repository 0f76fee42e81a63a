// Binary file access on Windows: CreateFileW with UTF-16 paths, sharing read, write and delete
// access, and only disk files read.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/binary_file.hpp"
#include "platform/errors.hpp"

namespace md5twin::platform {

namespace {

[[noreturn]] void RaiseFor(int32_t number, const std::string& name, const std::string& detail) {
  Raise(number, "'" + name + "'" + (detail.empty() ? "" : " (" + detail + ")"));
}

// The system's text for an error code, without its final full stop and line end.
std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::u16string message;
  if (n > 0 && text != nullptr) message.assign(text, text + n);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' || message.back() == u' ' ||
                              message.back() == u'.'))
    message.pop_back();
  return message.empty() ? "system error " + std::to_string(code) : ToUtf8(message);
}

bool IsDirectory(const std::wstring& systemPath) {
  const DWORD attributes = GetFileAttributesW(systemPath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The error of a failed query or open, by the system's reason.
[[noreturn]] void RaiseForError(DWORD code, const std::string& name, const std::wstring& systemPath) {
  const std::string why = SystemMessage(code);
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: RaiseFor(err::FileNotFound, name, why);
    case ERROR_ACCESS_DENIED:
      // A directory cannot be opened as a file; say so, as Linux does.
      if (IsDirectory(systemPath)) RaiseFor(err::PathFileAccessError, name, "a directory, not a regular file");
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

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) {
    if (c == L'/') c = L'\\';
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 0x20);
  }
  return s;
}

bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

// The full form of a path by the system's rules: "C:\x\nul.txt" becomes "\\.\nul".
std::wstring FullPath(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD n = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (n == 0 || n >= size) return path;
  full.resize(n);
  return full;
}

bool IsDosDeviceName(const std::wstring& component) {
  static const wchar_t* const kNames[] = {L"con", L"prn", L"aux", L"nul", L"conin$", L"conout$"};
  const std::wstring base = component.substr(0, component.find_first_of(L". :"));
  for (const wchar_t* n : kNames)
    if (base == n) return true;
  return base.size() == 4 && (StartsWith(base, L"com") || StartsWith(base, L"lpt")) && base[3] >= L'1' &&
         base[3] <= L'9';
}

// What the path names when that is, by its form alone, no file: a named pipe or a device. Such
// paths are refused without being opened, so no pipe server sees a client come and go and no
// serial port is touched. Anything else that turns out not to be a disk file is refused after
// the open (GetFileType).
const char* NonFileKind(const std::wstring& path) {
  const std::wstring p = Lower(path);
  if (StartsWith(p, L"\\\\.\\pipe\\") || StartsWith(p, L"\\\\?\\pipe\\")) return "a named pipe";
  if (StartsWith(p, L"\\\\.\\")) {
    // "\\.\C:\dir\file" names a file through the device namespace; anything else a device.
    const std::wstring rest = p.substr(4);
    const bool drivePath = rest.size() > 3 && rest[1] == L':' && rest[2] == L'\\';
    return drivePath ? nullptr : "a device";
  }
  if (StartsWith(p, L"\\\\?\\")) {
    const std::wstring rest = p.substr(4);
    return IsDosDeviceName(rest.substr(0, rest.find(L'\\'))) ? "a device" : nullptr;
  }
  // A reserved name (CON, NUL, COM1, ...) with or without a folder or an extension: the system
  // itself says whether it takes the path for a device.
  return StartsWith(Lower(FullPath(path)), L"\\\\.\\") ? "a device" : nullptr;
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
  std::wstring w(path.begin(), path.end());
  if (const char* kind = NonFileKind(w)) RaiseFor(err::PathFileAccessError, name, std::string(kind) + ", not a regular file");
  if (w.size() >= MAX_PATH && !StartsWith(w, L"\\\\?\\") && !StartsWith(w, L"\\\\.\\")) {
    const std::wstring full = FullPath(w);
    if (StartsWith(full, L"\\\\") && !StartsWith(full, L"\\\\?\\") && !StartsWith(full, L"\\\\.\\")) {
      w = L"\\\\?\\UNC\\" + full.substr(2);
    } else if (full.size() > 2 && full[1] == L':') {
      w = L"\\\\?\\" + full;
    }
  }
  return w;
}

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

int64_t FileLength(const Text& path) {
  const std::string name = ToUtf8(path);
  const std::wstring systemPath = SystemPath(path, name);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(systemPath.c_str(), GetFileExInfoStandard, &data))
    RaiseForError(GetLastError(), name, systemPath);
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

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


void BinaryFile::Open(const Text& path) {
  Close();
  const std::string name = ToUtf8(path);
  const std::wstring systemPath = SystemPath(path, name);
  // Read access only, never create; others may go on reading, writing, renaming and deleting the
  // file meanwhile. Should the path still reach a pipe server, it may only identify us.
  const HANDLE h = CreateFileW(systemPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | SECURITY_SQOS_PRESENT |
                                   SECURITY_IDENTIFICATION,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) RaiseForError(GetLastError(), name, systemPath);
  const DWORD type = GetFileType(h);
  if (type != FILE_TYPE_DISK) {
    CloseHandle(h);
    const char* kind = type == FILE_TYPE_CHAR ? "a device" : type == FILE_TYPE_PIPE ? "a pipe" : "not a disk file";
    RaiseFor(err::PathFileAccessError, name, std::string(kind) + ", not a regular file");
  }
  if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(kBufferSize);
  handle_ = reinterpret_cast<std::intptr_t>(h);
  name_ = name;
  begin_ = end_ = 0;
  atEnd_ = false;
}

bool BinaryFile::Refill() {
  begin_ = end_ = 0;
  if (atEnd_) return false;
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle_), buffer_.get(), static_cast<DWORD>(kBufferSize), &got, nullptr)) {
    const DWORD code = GetLastError();
    if (code != ERROR_HANDLE_EOF) RaiseFor(err::DeviceIoError, name_, SystemMessage(code));
    got = 0;
  }
  if (got == 0) {
    atEnd_ = true;
    return false;
  }
  end_ = got;
  return true;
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

void BinaryFile::Close() noexcept {
  if (handle_ != kClosed) CloseHandle(AsHandle(handle_));
  handle_ = kClosed;
  begin_ = end_ = 0;
  atEnd_ = false;
}

}  // namespace md5twin::platform
