#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "platform/system_file.hpp"
#include "platform/windows_path.hpp"

namespace md5twin::platform::system_file {
namespace {

HANDLE AsHandle(Handle h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

// Windows has no FIFO whose open waits: a named pipe's open returns at once, whatever `waiting` says.
Opened Open(const NativePath& path, Waiting waiting) {
  (void)waiting;
  Opened r;
  // A device named as such (CON, NUL, COM1, also inside a folder or with an extension) is never
  // opened: reading the console or a serial port would wait for ever. A named pipe is opened.
  if (const char* kind = windows::NonFileKind(path); kind != nullptr && std::string(kind) == "a device") {
    r.error = kIsDevice;
    r.kind = Kind::Device;
    return r;
  }
  const std::wstring systemPath = windows::LongPathForm(path);
  const HANDLE h = windows::OpenForReading(systemPath);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    r.error = static_cast<int>(code);
    // A directory cannot be opened as a file; say so, as Linux does.
    if (code == ERROR_ACCESS_DENIED && windows::IsDirectory(systemPath)) {
      r.error = kIsDirectory;
      r.kind = Kind::Directory;
    }
    return r;
  }
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: {
      // One call gives the size and the file's identity.
      BY_HANDLE_FILE_INFORMATION info{};
      LARGE_INTEGER size{};
      r.kind = Kind::Regular;
      if (GetFileInformationByHandle(h, &info)) {
        r.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
        r.device = info.dwVolumeSerialNumber;
        r.node = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
      } else if (GetFileSizeEx(h, &size)) {
        r.size = static_cast<int64_t>(size.QuadPart);
      }
      break;
    }
    case FILE_TYPE_PIPE: r.kind = Kind::Pipe; break;
    case FILE_TYPE_CHAR: r.kind = Kind::Device; break;
    default: r.kind = Kind::Other; break;
  }
  r.handle = reinterpret_cast<Handle>(h);
  return r;
}

// The open asks for the file's size and index anyway: the earlier look saves nothing here.
Opened OpenLookedAt(const NativePath& path, int64_t size) {
  (void)size;
  return Open(path, Waiting::ForWriters);
}

long Read(Handle handle, uint8_t* buffer, size_t size, int& error) {
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<size_t>(size, DWORD{1} << 30));
  if (!ReadFile(AsHandle(handle), buffer, want, &got, nullptr)) {
    const DWORD code = GetLastError();
    // The writing end of a pipe went away: that is its end.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
    // A message of a message-mode pipe longer than the buffer: the rest comes with the next read.
    if (code == ERROR_MORE_DATA) return static_cast<long>(got);
    error = static_cast<int>(code);
    return -1;
  }
  return static_cast<long>(got);
}

void Close(Handle handle) {
  if (handle != kNoHandle) CloseHandle(AsHandle(handle));
}

// Only a file on a disk counts; a pipe or a device does not.
int64_t RegularFileSize(const NativePath& path) {
  if (path.empty() || path.find(L'\0') != std::wstring::npos || windows::NonFileKind(path) != nullptr) return -1;
  const std::wstring systemPath = windows::LongPathForm(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(systemPath.c_str(), GetFileExInfoStandard, &data)) return -1;
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return -1;
  const int64_t size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return size;
  // The attributes are the link's own: a symbolic link or a junction may lead anywhere, a pipe
  // too. Other reparse points (deduplicated, cloud or compressed files) are files.
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileExW(systemPath.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return -1;
  FindClose(find);
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(found.dwReserved0))
    return -1;
  return size;
}

// FindFirstFileEx gives each entry's attributes and size with the listing: nothing is opened. A
// junction or a symbolic link is a reparse point that stands for another name; other reparse
// points (deduplicated, cloud or compressed files and folders) are what their attributes say.
Folder ListFolder(const NativePath& path) {
  Folder f;
  if (path.empty() || path.find(L'\0') != std::wstring::npos) {
    f.error = ERROR_PATH_NOT_FOUND;
    return f;
  }
  std::wstring pattern = windows::LongPathForm(path);
  const HANDLE self = CreateFileW(pattern.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (self != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(self, &info)) {
      f.device = info.dwVolumeSerialNumber;
      f.node = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    CloseHandle(self);
  }
  if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data{};
  const HANDLE h =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // The root of an empty drive has not even "." and "..".
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_NO_MORE_FILES) f.error = static_cast<int>(code);
    return f;
  }
  do {
    const std::wstring_view own = data.cFileName;
    if (own == L"." || own == L"..") continue;
    FolderEntry e;
    e.name = own;
    const DWORD attributes = data.dwFileAttributes;
    e.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(data.dwReserved0);
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      e.kind = Kind::Device;
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      e.kind = Kind::Directory;
    } else {
      e.kind = Kind::Regular;
      // A link's size is the link's own; the file's is learnt when it is opened.
      if (!e.link) e.size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    }
    f.entries.push_back(std::move(e));
  } while (FindNextFileW(h, &data));
  const DWORD code = GetLastError();
  if (code != ERROR_NO_MORE_FILES) f.error = static_cast<int>(code);
  FindClose(h);
  return f;
}

bool IsFolder(const NativePath& path) {
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return false;
  return windows::IsDirectory(windows::LongPathForm(path));
}

bool IsMissing(int error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }
bool IsExhausted(int error) { return error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NO_SYSTEM_RESOURCES; }

}  // namespace md5twin::platform::system_file
