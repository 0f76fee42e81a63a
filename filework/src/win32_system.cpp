// The System of Windows: UTF-16 paths, file handles, the console and the core count.
//
// Names travel through the core as UTF-8. A name holding a lone surrogate (which NTFS allows) is
// carried in the generalized form of UTF-8 that keeps it, so it reaches CreateFileW unchanged.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "filework/os_system.hpp"
#include "os_files.hpp"
#include "filework/wildcards.hpp"
#include "platform/system_error.hpp"
#include "platform/system_file.hpp"
#include "platform/text.hpp"
#include "platform/windows_console.hpp"
#include "platform/windows_path.hpp"

namespace md5twin::filework {
namespace {

// UTF-16 to UTF-8; a lone surrogate becomes the three bytes of its code unit.
std::string Utf8(std::wstring_view w) {
  return platform::ToUtf8(platform::TextView(reinterpret_cast<const char16_t*>(w.data()), w.size()),
                          /*keepLoneSurrogates=*/true);
}

// UTF-8 (with lone surrogates, as Utf8 writes them) to UTF-16; see GeneralizedUtf8ToText.
std::wstring Utf16(std::string_view s, size_t* used = nullptr) {
  const platform::Text text = platform::GeneralizedUtf8ToText(s, used);
  return std::wstring(text.begin(), text.end());
}

// Whether `name` is what Utf8 writes for some UTF-16 name, the only names a Windows file can have:
// any other would be opened as another name (see IsGeneralizedUtf8OfText).
bool IsUtf16Name(std::string_view name) { return platform::IsGeneralizedUtf8OfText(name); }

using platform::system_file::kIsDevice;
using platform::system_file::kIsDirectory;

// Handles travel through the core as ints: the system keeps kernel handles within 32 bits so that
// 32-bit and 64-bit processes can share them. 0 stands for standard input.
constexpr int kStandardInput = 0;
int AsInt(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }
HANDLE AsHandle(int h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

int64_t DiskFileSize(HANDLE h) {
  LARGE_INTEGER size{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

class Win32System final : public System {
 public:
  Opened Open(const std::string& name) override {
    Opened r;
    if (name == "-") {
      const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
      if (in == nullptr || in == INVALID_HANDLE_VALUE) {
        r.error = ERROR_INVALID_HANDLE;
        return r;
      }
      r.size = DiskFileSize(in);
      r.handle = kStandardInput;
      return r;
    }
    // A name that no Windows file can have names a missing file.
    const std::wstring path = IsUtf16Name(name) ? Utf16(name) : std::wstring();
    if (path.empty() || path.find(L'\0') != std::wstring::npos || HoldsWildcard(name)) {
      r.error = ERROR_FILE_NOT_FOUND;
      r.missing = true;
      return r;
    }
    const platform::system_file::Opened f = platform::system_file::Open(path, platform::system_file::Waiting::ForWriters);
    r = OpenedFrom(f);
    if (r.error != 0) return r;
    // A disk file or a pipe is read, as md5sum reads a file or a FIFO; a device never is.
    if (f.kind != platform::system_file::Kind::Regular && f.kind != platform::system_file::Kind::Pipe) {
      platform::system_file::Close(f.handle);
      r.error = kIsDevice;
      return r;
    }
    r.handle = AsInt(reinterpret_cast<HANDLE>(f.handle));
    return r;
  }

  std::string Environment(const std::string& name) override {
    const std::wstring wide = Utf16(name);
    wchar_t value[256];
    const DWORD n = GetEnvironmentVariableW(wide.c_str(), value, 256);
    if (n == 0 || n >= 256) return {};
    return Utf8(std::wstring(value, n));
  }

  // Only a file on a disk is read ahead of its turn; a pipe, a device or standard input is not.
  int64_t RegularFileSize(const std::string& name) override {
    if (name == "-" || !IsUtf16Name(name) || HoldsWildcard(name)) return -1;
    return platform::system_file::RegularFileSize(Utf16(name));
  }

  Folder ListFolder(const std::string& path) override {
    if (!IsUtf16Name(path)) {
      Folder missing;
      missing.error = ERROR_PATH_NOT_FOUND;
      return missing;
    }
    return WalkableFolder(platform::system_file::ListFolder(Utf16(path)), [](const std::wstring& name) { return Utf8(name); });
  }

  bool IsFolder(const std::string& name) override {
    return name != "-" && IsUtf16Name(name) && !HoldsWildcard(name) && platform::system_file::IsFolder(Utf16(name));
  }

  // Handles are limited only by memory.
  size_t OpenFileLimit() override { return 0; }

  long Read(int handle, uint8_t* buffer, size_t size, int& error) override {
    const HANDLE h = handle == kStandardInput ? GetStdHandle(STD_INPUT_HANDLE) : AsHandle(handle);
    if (handle == kStandardInput && IsConsole(h)) return ReadConsoleInput(h, buffer, size, error);
    return platform::system_file::Read(reinterpret_cast<platform::system_file::Handle>(h), buffer, size, error);
  }

  void Close(int handle) override {
    if (handle != kStandardInput) platform::system_file::Close(reinterpret_cast<platform::system_file::Handle>(AsHandle(handle)));
  }

  // The texts Linux gives where the situation is the same, so that messages read alike.
  std::string ErrorText(int error) override {
    switch (error) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND: return "No such file or directory";
      case ERROR_ACCESS_DENIED: return "Permission denied";
      case kIsDirectory: return "Is a directory";
      case kIsDevice: return "Is a device, not a file";
      case ERROR_FILENAME_EXCED_RANGE: return "File name too long";
      case ERROR_INVALID_HANDLE: return "Bad file descriptor";
      case ERROR_NO_DATA:
      case ERROR_BROKEN_PIPE: return "Broken pipe";
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL: return "No space left on device";
      default: return platform::SystemErrorText(error);
    }
  }

  int Write(Stream stream, std::string_view bytes) override {
    const HANDLE h = StreamHandle(stream);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    if (IsConsole(h)) return WriteConsoleText(h, bytes);
    // A file or a pipe gets the bytes as they are: UTF-8, lines ended by LF alone.
    while (!bytes.empty()) {
      DWORD wrote = 0;
      const DWORD n = static_cast<DWORD>(std::min<size_t>(bytes.size(), DWORD{1} << 30));
      if (!WriteFile(h, bytes.data(), n, &wrote, nullptr)) return static_cast<int>(GetLastError());
      bytes.remove_prefix(wrote);
    }
    return 0;
  }

  bool IsTerminal(Stream stream) override { return IsConsole(StreamHandle(stream)); }

  size_t TerminalColumns() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<size_t>(columns) : 0;
  }

  unsigned Cores() override { return std::max(1u, std::thread::hardware_concurrency()); }

  // The shell leaves wildcards to the program; "/?" asks for help; arguments come in UTF-16; the
  // ANSI code page is the system's; a backslash separates folders; names are UTF-8 (from UTF-16);
  // lists of older tools are in the ANSI code page; messages are read in cmd and PowerShell.
  Habits CommandLineHabits() override {
    return {.expandsWildcards = true, .slashQuestionMarkHelps = true, .utf16Arguments = true, .codePageFromSystem = true,
            .backslashSeparates = true, .utf8Names = true, .ansiListNames = true, .markedUnshowable = true};
  }

  FileId StandardOutputFile() override {
    const HANDLE out = StreamHandle(Stream::Out);
    BY_HANDLE_FILE_INFORMATION info{};
    if (out == nullptr || out == INVALID_HANDLE_VALUE || GetFileType(out) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(out, &info))
      return {};
    return {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  }

  // The system matches the pattern as dir does (case-insensitively, * and ? as the system reads
  // them); the attributes tell which entries a plain dir leaves out.
  std::vector<FoundEntry> FindMatches(const std::string& pattern) override {
    std::vector<FoundEntry> found;
    const std::wstring path = Utf16(pattern);
    if (path.find(L'\0') != std::wstring::npos) return found;
    WIN32_FIND_DATAW data{};
    const HANDLE h = FindFirstFileExW(platform::windows::LongPathForm(path).c_str(), FindExInfoBasic, &data,
                                      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) return found;
    do {
      found.push_back({Utf8(data.cFileName),
                       (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0});
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return found;
  }

 private:
  static HANDLE StreamHandle(Stream stream) {
    return GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  }

  // A console shows UTF-16: the UTF-8 bytes are converted as a whole, a character cut between two
  // writes kept for the next one.
  int WriteConsoleText(HANDLE h, std::string_view bytes) {
    std::lock_guard<std::mutex> lock(consoleMutex_);
    std::string& carry = h == StreamHandle(Stream::Out) ? outCarry_ : errCarry_;
    carry.append(bytes);
    size_t used = 0;
    const std::wstring text = Utf16(carry, &used);
    carry.erase(0, used);
    std::wstring_view rest = text;
    while (!rest.empty()) {
      DWORD wrote = 0;
      const DWORD n = static_cast<DWORD>(std::min<size_t>(rest.size(), 16384));
      if (!WriteConsoleW(h, rest.data(), n, &wrote, nullptr)) return static_cast<int>(GetLastError());
      if (wrote == 0) return ERROR_WRITE_FAULT;
      rest.remove_prefix(wrote);
    }
    return 0;
  }

  // What is typed at the console, as a terminal on Linux gives it: UTF-8, lines ended by LF, and
  // Ctrl+Z ending the input (the console itself knows no end of input).
  long ReadConsoleInput(HANDLE h, uint8_t* buffer, size_t size, int& error) {
    while (consolePending_.empty() && !consoleText_.Ended()) {
      wchar_t chunk[4096];
      DWORD got = 0;
      if (!ReadConsoleW(h, chunk, 4096, &got, nullptr)) {
        error = static_cast<int>(GetLastError());
        return -1;
      }
      consolePending_ += Utf8(consoleText_.Take(std::wstring_view(chunk, got)));
    }
    const size_t n = std::min(size, consolePending_.size());
    std::copy_n(consolePending_.data(), n, buffer);
    consolePending_.erase(0, n);
    return static_cast<long>(n);
  }

  std::mutex consoleMutex_;
  std::string outCarry_;
  std::string errCarry_;
  std::string consolePending_;
  platform::windows::ConsoleText consoleText_;
};

}  // namespace

std::unique_ptr<System> OsSystem() { return std::make_unique<Win32System>(); }

std::string WideToUtf8(std::wstring_view w) { return Utf8(w); }
std::wstring Utf8ToWide(std::string_view s) { return Utf16(s); }
bool IsConsoleHandle(void* handle) { return IsConsole(static_cast<HANDLE>(handle)); }

}  // namespace md5twin::filework
