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
    const std::wstring rest = p.substr(4);
    return IsDosDeviceName(rest.substr(0, rest.find(L'\\'))) ? "a device" : nullptr;
  }
  // A reserved name (CON, NUL, COM1, ...) with or without a folder or an extension: the system
  // itself says whether it takes the path for a device.
  return StartsWith(Lower(FullPath(path)), L"\\\\.\\") ? "a device" : nullptr;
}

std::wstring LongPathForm(const std::wstring& path) {
  if (path.size() < MAX_PATH || StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\")) return path;
  const std::wstring full = FullPath(path);
  if (StartsWith(full, L"\\\\") && !StartsWith(full, L"\\\\?\\") && !StartsWith(full, L"\\\\.\\"))
    return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() > 2 && full[1] == L':') return L"\\\\?\\" + full;
  return path;
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace md5twin::platform::windows
