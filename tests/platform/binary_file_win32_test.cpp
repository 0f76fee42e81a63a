// Binary file access on Windows: UTF-16 and long paths, sharing, and everything that is not a
// disk file (reserved device names, folders, named pipes) refused at once with nothing created;
// how a path is read before it is opened, and how console input is joined.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/binary_file.hpp"
#include "platform/errors.hpp"
#include "platform/windows_console.hpp"
#include "platform/windows_path.hpp"
#include "temp_dir.hpp"
#include "test_support.hpp"

using namespace md5twin::platform;
using md5twin::testing::ErrorNumberOf;
using md5twin::testing::TempDir;

namespace {

Text T(const std::filesystem::path& p) { return p.u16string(); }

// The whole content as BinaryFile reads it.
std::string ReadAll(const Text& path) {
  BinaryFile file(path);
  std::string out;
  uint8_t piece[64];
  size_t got = 0;
  while ((got = file.Read(piece)) > 0) out.append(reinterpret_cast<const char*>(piece), got);
  return out;
}

// The error number and how long the call took.
template <typename F>
std::pair<int32_t, double> Timed(F&& body) {
  const auto start = std::chrono::steady_clock::now();
  const int32_t number = ErrorNumberOf(body);
  return {number, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

}  // namespace

TEST(BinaryFileWin32, ReservedNamesFoldersAndBadNamesAreRefusedAtOnceAndNothingIsCreated) {
  TempDir dir("win32");
  std::filesystem::create_directory(dir.Path() / "sub");
  const Text folder = T(dir.Path());
  // A reserved name with an extension or inside a folder is a device up to Windows 10 (and under
  // Wine) but an ordinary, here missing, file name from Windows 11 on: either refusal will do.
  constexpr int32_t kDeviceOrMissing = -1;
  const struct {
    Text path;
    int32_t number;
  } cases[] = {
      {u"CON", err::PathFileAccessError},
      {u"NUL", err::PathFileAccessError},
      {u"nul", err::PathFileAccessError},
      {u"AUX", err::PathFileAccessError},
      {u"COM1", err::PathFileAccessError},
      {u"LPT1", err::PathFileAccessError},
      {u"NUL.txt", kDeviceOrMissing},
      {u"com1.log", kDeviceOrMissing},
      {folder + u"\\nul.txt", kDeviceOrMissing},
      {folder + u"\\sub\\CON", kDeviceOrMissing},
      {u"\\\\.\\NUL", err::PathFileAccessError},
      {u"\\\\.\\COM1", err::PathFileAccessError},
      {u"\\\\?\\NUL", err::PathFileAccessError},
      // A volume or the object namespace through \\?\: never opened, never read whole.
      {u"\\\\?\\C:", err::PathFileAccessError},
      {u"\\\\?\\z:", err::PathFileAccessError},
      {u"\\\\.\\C:", err::PathFileAccessError},
      {u"\\\\?\\GLOBALROOT", err::PathFileAccessError},
      {u"\\\\?\\GLOBALROOT\\Device\\Null", err::PathFileAccessError},
      {u"\\\\?\\PhysicalDrive0", err::PathFileAccessError},
      {u"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}", err::PathFileAccessError},
      {folder + u"\\sub", err::PathFileAccessError},
      {folder, err::PathFileAccessError},
      {folder + u"\\missing.txt", err::FileNotFound},
      {folder + u"\\no-dir\\missing.txt", err::FileNotFound},
      {Text(u"a\0b", 3), err::BadFileNameOrNumber},
      {folder + u"\\" + Text{u'x', char16_t(0xD800)}, err::BadFileNameOrNumber},
      {folder + u"\\" + Text{char16_t(0xDC00), u'y'}, err::BadFileNameOrNumber},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    BinaryFile f;
    const auto [number, seconds] = Timed([&] { f.Open(c.path); });
    if (c.number == kDeviceOrMissing) {
      EXPECT_TRUE(number == err::PathFileAccessError || number == err::FileNotFound) << number;
    } else {
      EXPECT_EQ(number, c.number);
    }
    EXPECT_LT(seconds, 2.0);
    EXPECT_FALSE(f.IsOpen());
  }
  EXPECT_EQ(dir.EntryCount(), 1u);  // only "sub"
  // The length of a missing file.
  EXPECT_EQ(ErrorNumberOf([&] { FileLength(folder + u"\\missing.txt"); }), err::FileNotFound);
}

TEST(BinaryFileWin32, NamedPipesAreRefusedWithoutConnecting) {
  const std::wstring name = L"\\\\.\\pipe\\md5twin-test-" + std::to_wstring(GetCurrentProcessId());
  // A server that never answers: an open that waited for it would hang here.
  HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096, 4096, 0,
                                   nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const Text path(name.begin(), name.end());
  Text slashes = path;
  for (char16_t& c : slashes)
    if (c == u'\\') c = u'/';
  for (const Text& p : {path, slashes, Text(u"\\\\?\\pipe\\md5twin-no-such-pipe")}) {
    SCOPED_TRACE(ToUtf8(p));
    const auto [number, seconds] = Timed([&] { BinaryFile f(p); });
    EXPECT_EQ(number, err::PathFileAccessError);
    EXPECT_LT(seconds, 2.0);
    EXPECT_EQ(ErrorNumberOf([&] { FileLength(p); }), err::PathFileAccessError);
  }
  // No client ever came: the server is still listening.
  EXPECT_FALSE(ConnectNamedPipe(server, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_LISTENING));
  CloseHandle(server);
}

TEST(BinaryFileWin32, SharesReadWriteAndDeleteAndRespectsOthersWhoDoNot) {
  TempDir dir("win32");
  const auto path = dir.Write("shared.bin", "abc");
  const std::wstring wide = path.wstring();
  {
    // Someone writing the file with full sharing does not keep us from reading it ...
    HANDLE writer = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(T(path)), "abc");
    // ... and while we hold it open, others may write, rename and delete it.
    BinaryFile reading(T(path));
    HANDLE other = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    CloseHandle(writer);
    const auto moved = dir.Path() / "moved.bin";
    EXPECT_TRUE(MoveFileW(wide.c_str(), moved.wstring().c_str())) << GetLastError();
    EXPECT_TRUE(DeleteFileW(moved.wstring().c_str())) << GetLastError();
  }
  // A file another process holds open without sharing: Permission denied, at once.
  const auto locked = dir.Write("locked.bin", "xyz");
  HANDLE holder = CreateFileW(locked.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const auto [number, seconds] = Timed([&] { BinaryFile f(T(locked)); });
  EXPECT_EQ(number, err::PermissionDenied);
  EXPECT_LT(seconds, 2.0);
  CloseHandle(holder);
  EXPECT_EQ(ReadAll(T(locked)), "xyz");
}

TEST(BinaryFileWin32, LongPathsUnicodeNamesAndPrefixedPaths) {
  TempDir dir("win32");
  // A path far beyond 260 characters, made of folders of 100 characters each.
  std::filesystem::path deep = dir.Path();
  for (int i = 0; i < 4; ++i) deep /= std::wstring(100, static_cast<wchar_t>(L'a' + i));
  const std::wstring prefixedDeep = L"\\\\?\\" + deep.wstring();
  ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(prefixedDeep)));
  const std::filesystem::path longFile = std::filesystem::path(prefixedDeep) / L"\u00E9t\u00E9 \u3042.txt";
  md5twin::testing::WriteWhole(longFile, "long");
  const Text plain = T(deep) + u"\\\u00E9t\u00E9 \u3042.txt";
  ASSERT_GT(plain.size(), 400u);
  EXPECT_EQ(ReadAll(plain), "long");
  EXPECT_EQ(FileLength(plain), 4);
  EXPECT_EQ(ReadAll(T(longFile)), "long");  // given with \\?\ already
  // Forward slashes and a relative part in a long path are resolved as the system does.
  Text slashed = T(deep) + u"\\..\\" + T(deep.filename()) + u"/\u00E9t\u00E9 \u3042.txt";
  EXPECT_EQ(ReadAll(slashed), "long");

  // A short path through \\?\ and through \\.\ with its drive.
  const auto small = dir.Write("small.txt", "small");
  EXPECT_EQ(ReadAll(u"\\\\?\\" + T(small)), "small");
  EXPECT_EQ(ReadAll(u"\\\\.\\" + T(small)), "small");
}

TEST(BinaryFileWin32, TrailingDotsAndSpacesAreDroppedAsWindowsDoesUnlessThePathIsPrefixed) {
  TempDir dir("win32");
  const auto file = dir.Write("file.txt", "dots");
  EXPECT_EQ(ReadAll(T(file) + u"."), "dots");
  EXPECT_EQ(ReadAll(T(file) + u" "), "dots");
  EXPECT_EQ(ReadAll(T(file) + u". ."), "dots");
  // With \\?\ the name is taken as it stands: "file.txt." is another, missing file.
  EXPECT_EQ(ErrorNumberOf([&] { BinaryFile f(u"\\\\?\\" + T(file) + u"."); }), err::FileNotFound);
  EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(BinaryFileWin32, AnAlternateDataStreamIsReadAsNamed) {
  TempDir dir("win32");
  const auto file = dir.Write("file.txt", "main");
  const std::wstring stream = file.wstring() + L":s";
  HANDLE h = CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    GTEST_SKIP() << "the file system keeps no alternate data streams" << (UnderWine() ? " (Wine)" : "");
  }
  DWORD written = 0;
  WriteFile(h, "stream", 6, &written, nullptr);
  CloseHandle(h);
  if (dir.EntryCount() != 1) {
    // Wine keeps "file.txt:s" as a file of that name beside "file.txt": the name still reaches the
    // system unchanged, which is what this test can show there.
    std::printf("note: the file system stored the stream as a file of its own%s\n", UnderWine() ? " (Wine)" : "");
  }
  EXPECT_EQ(ReadAll(T(file) + u":s"), "stream");
  EXPECT_EQ(ReadAll(T(file)), "main");
  EXPECT_EQ(ErrorNumberOf([&] { BinaryFile f(T(file) + u":missing"); }), err::FileNotFound);
}

// What \\?\ and \\.\ name by their form: a file through a drive, a share or a volume, else a device.
TEST(WindowsPath, PrefixedPathsNameAFileOnlyThroughADriveAShareOrAVolume) {
  using md5twin::platform::windows::NonFileKind;
  const struct {
    const wchar_t* path;
    const char* kind;
  } cases[] = {
      {L"\\\\?\\C:\\dir\\file.txt", nullptr},
      {L"\\\\?\\c:\\", nullptr},
      {L"\\\\?\\UNC\\server\\share\\file.txt", nullptr},
      {L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\file.txt", nullptr},
      {L"\\\\.\\C:\\dir\\file.txt", nullptr},
      {L"C:\\dir\\file.txt", nullptr},
      {L"\\\\?\\C:", "a device"},
      {L"\\\\?\\c:", "a device"},
      {L"//?/C:", "a device"},
      {L"\\\\.\\C:", "a device"},
      {L"\\\\?\\GLOBALROOT", "a device"},
      {L"\\\\?\\GlobalRoot\\Device\\HarddiskVolume1\\file.txt", "a device"},
      {L"\\\\?\\PhysicalDrive0", "a device"},
      {L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}", "a device"},
      {L"\\\\?\\UNC", "a device"},
      {L"\\\\?\\CONIN$", "a device"},
      {L"\\\\?\\NUL", "a device"},
      {L"\\\\?\\pipe\\x", "a named pipe"},
      {L"\\\\.\\PIPE\\x", "a named pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(Text(c.path, c.path + wcslen(c.path))));
    const char* kind = NonFileKind(c.path);
    EXPECT_STREQ(kind, c.kind);
  }
}

// The length limit holds for the full path: a name that is short on its own but long once joined
// with the current folder gets the \\?\ form (Wine has no limit, so the form itself is checked
// there, and the read where the system has one).
TEST(WindowsPath, ARelativeNameIsMeasuredByItsFullPath) {
  using md5twin::platform::windows::LongPathForm;
  TempDir dir("win32");
  // The current folder stays below the limit, as the system wants; the names reach past it.
  std::filesystem::path here = dir.Path();
  while (here.wstring().size() < 200) here /= std::wstring(std::min<size_t>(60, 200 - here.wstring().size()), L'h');
  const std::wstring deeper(100, L'd');
  ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(L"\\\\?\\" + here.wstring() + L"\\" + deeper)));
  const std::filesystem::path deepFile(L"\\\\?\\" + here.wstring() + L"\\" + deeper + L"\\f.txt");
  md5twin::testing::WriteWhole(deepFile, "deep");
  md5twin::testing::WriteWhole(here / L"near.txt", "near");
  wchar_t before[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, before), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(here.wstring().c_str())) << GetLastError();
  const std::wstring full = here.wstring() + L"\\" + deeper + L"\\f.txt";
  const std::wstring parent = here.parent_path().wstring();
  const std::wstring longUnc = L"\\\\server\\share\\" + std::wstring(300, L'u');
  const struct {
    std::wstring name;
    std::wstring form;
  } cases[] = {
      {deeper + L"\\f.txt", L"\\\\?\\" + full},
      {deeper + L"/f.txt", L"\\\\?\\" + full},
      {L".\\" + deeper + L"\\.\\f.txt", L"\\\\?\\" + full},
      {L"..\\" + here.filename().wstring() + L"\\" + deeper + L"\\f.txt", L"\\\\?\\" + full},
      {L"near.txt", L"near.txt"},  // short in full too: as given
      {L"..\\x.txt", L"..\\x.txt"},
      {parent + L"\\x.txt", parent + L"\\x.txt"},
      {full, L"\\\\?\\" + full},
      {L"\\\\?\\" + full, L"\\\\?\\" + full},
      {longUnc, L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'u')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(Text(c.name.begin(), c.name.end())));
    EXPECT_EQ(LongPathForm(c.name), c.form);
  }
  // Read by the relative name, as Md5_File_Calc reads it.
  const Text relative = T(deeper) + u"\\f.txt";
  EXPECT_EQ(ReadAll(relative), "deep");
  EXPECT_EQ(FileLength(relative), 4);
  EXPECT_EQ(ReadAll(u"near.txt"), "near");
  SetCurrentDirectoryW(before);
}

// Console input comes in pieces of at most 4,096 characters; a pair cut between two pieces is
// joined again, and the text is what a terminal gives: LF line ends, Ctrl+Z the end.
TEST(WindowsConsole, PiecesAreJoinedWithoutCuttingAPair) {
  using md5twin::platform::windows::ConsoleText;
  const std::wstring smile = L"\U0001F600";  // a surrogate pair
  const struct {
    std::vector<std::wstring> pieces;  // an empty piece is the end of the input
    std::wstring text;
    bool ended;
  } cases[] = {
      {{L"ab\r\n", L"c\r\n"}, L"ab\nc\n", false},
      {{L"a" + smile.substr(0, 1), smile.substr(1) + L"b"}, L"a" + smile + L"b", false},
      {{smile.substr(0, 1), smile.substr(1, 1)}, smile, false},
      {{L"a\r", L"\nb"}, L"a\nb", false},
      {{L"a\r", L"b"}, L"a\rb", false},
      {{L"a\r", L"\r\n"}, L"a\r\n", false},
      {{L"\r\r\n"}, L"\r\n", false},
      {{L"a" + smile.substr(0, 1), L"b"}, L"a" + smile.substr(0, 1) + L"b", false},  // a lone one stays
      {{L"a" + smile.substr(0, 1), L""}, L"a" + smile.substr(0, 1), true},           // what waits is let go
      {{L"a\r", L""}, L"a\r", true},
      {{L"a" + smile.substr(0, 1), L"\x1A"}, L"a" + smile.substr(0, 1), true},
      {{L"a\x1A", L"more"}, L"a", true},
      {{L"ab\r\x1A\n"}, L"ab\r", true},
      {{L""}, L"", true},
  };
  for (const auto& c : cases) {
    ConsoleText console;
    std::wstring text;
    for (const auto& piece : c.pieces) text += console.Take(piece);
    SCOPED_TRACE(ToUtf8(Text(c.text.begin(), c.text.end())));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(console.Ended(), c.ended);
  }
}
