#include "platform/windows_path.hpp"

#include <windows.h>


namespace md5twin::platform::windows {

namespace {

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) {
    if (c == L'/') c = L'\\';
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 0x20);
  }
  return s;
}

bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

// The full form of a path by the system's rules: "C:\x\nul.txt" becomes "\\.\nul", "sub\f.txt" the
// current folder's path joined with it.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {  // too long for the first try: n is the size it needs
    full.assign(n, L'\0');
    n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  return full;
}

}  // namespace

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
    // What follows "\\?\" goes to the object manager as it stands. A file is reached by a drive
    // ("C:\dir\file"), a share ("UNC\server\share\file") or a volume ("Volume{...}\file"); anything
    // else names a device or a volume itself: "C:", "PhysicalDrive0", "NUL", "GLOBALROOT\Device\...".
    const std::wstring rest = p.substr(4);
    const bool drivePath = rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\';
    const bool sharePath = StartsWith(rest, L"unc\\") && rest.size() > 4;
    const bool volumePath = StartsWith(rest, L"volume{") && rest.find(L"}\\") != std::wstring::npos;
    return drivePath || sharePath || volumePath ? nullptr : "a device";
  }
  // A reserved name (CON, NUL, COM1, ...) with or without a folder or an extension: the system
  // itself says whether it takes the path for a device.
  return StartsWith(Lower(FullPath(path)), L"\\\\.\\") ? "a device" : nullptr;
}

std::wstring LongPathForm(const std::wstring& path) {
  if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\")) return path;
  // The limit holds for the full path: a short relative name in a deep folder passes it too.
  const std::wstring full = FullPath(path);
  if (full.size() < MAX_PATH) return path;
  if (StartsWith(full, L"\\\\") && !StartsWith(full, L"\\\\?\\") && !StartsWith(full, L"\\\\.\\"))
    return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() > 2 && full[1] == L':') return L"\\\\?\\" + full;
  return path;
}

HANDLE OpenForReading(const std::wstring& systemPath) {
  return CreateFileW(systemPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                     nullptr);
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace md5twin::platform::windows
