/*
 * Turns command line arguments into a StartRequest holding a kind, full paths and, on failure, an
 * error text. ParseStart reads the arguments in order, resolves each path through Whole, and falls
 * back on EndsWithMd5 to choose the kind when no option named one. An error returns at once, so
 * the other fields may then be partly filled.
 */
#include "filewindow/win32/Start.hpp"

#include <windows.h>

namespace md5twin::filewindow::win32 {

const wchar_t kUsage[] =
    L"md5twin-files checks lists of MD5 digests and makes them, in a window.\r\n\r\n"
    L"In Explorer: \"Check with md5twin\" on a .md5 list, or \"Make an MD5 list (md5twin)\" on files and "
    L"folders.\r\n\r\n"
    L"On a command line:\r\n"
    L"  md5twin-files --check LIST...\r\n"
    L"  md5twin-files --make FILE-OR-FOLDER...";

namespace {

bool EndsWithMd5(const std::wstring& path) {
  if (path.size() < 4) return false;
  const std::wstring end = path.substr(path.size() - 4);
  // The TRUE ignores case, so "LIST.MD5" counts as a list.
  return CompareStringOrdinal(end.c_str(), 4, L".md5", 4, TRUE) == CSTR_EQUAL;
}

std::wstring Whole(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring whole(needed, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), needed, whole.data(), nullptr);
  if (got == 0 || got >= needed) return path;
  whole.resize(got);
  return whole;
}

}  // namespace

StartRequest ParseStart(const std::vector<std::wstring>& args) {
  StartRequest request;
  bool options = true;
  for (const std::wstring& arg : args) {
    if (options && arg == L"--") {
      // What follows is taken as a path even with a leading dash: "-- --check" names a file called
      // --check.
      options = false;
    } else if (options && (arg == L"--check" || arg == L"--make")) {
      // Repeating the same option is accepted; only a different one is an error.
      if (!request.kind.empty() && request.kind != arg.substr(2)) {
        request.error = L"--check and --make cannot be given together.";
        return request;
      }
      request.kind = arg.substr(2);
    } else if (options && arg.size() > 1 && arg[0] == L'-') {
      request.error = L"Unknown option " + arg + L".";
      return request;
    } else if (!arg.empty()) {
      // A root in quotes, "C:\", comes as C:" (a backslash before a quote escapes it); no
      // Windows name holds a quote.
      std::wstring path = arg;
      if (path.back() == L'"') path.back() = L'\\';
      request.paths.push_back(Whole(path));
    }
  }
  if (request.paths.empty()) {
    request.error = L"No file or folder was given.";
    return request;
  }
  if (request.kind.empty()) {
    // One path that is not a list is enough to switch to making: a.md5 with b.txt gives "make",
    // a.md5 with c.md5 stays "check".
    request.kind = L"check";
    for (const std::wstring& path : request.paths)
      if (!EndsWithMd5(path)) request.kind = L"make";
  }
  return request;
}

}  // namespace md5twin::filewindow::win32
