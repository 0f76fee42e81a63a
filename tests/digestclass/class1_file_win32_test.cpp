// The file digest on Windows: every path that names no readable disk file gives the empty text at
// once and creates nothing; long, Unicode, prefixed and stream paths are digested.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "class1_test_support.hpp"
#include "temp_dir.hpp"

using namespace md5twin;

using digestclass::Class1;
using md5twin::testing::Narrow;
using md5twin::testing::TempDir;
using platform::Text;

namespace {
Text T(const std::filesystem::path& p) { return p.u16string(); }
}  // namespace

TEST(Class1FileWin32, NoDiskFileGivesTheEmptyTextAtOnce) {
  TempDir dir("win32");
  std::filesystem::create_directory(dir.Path() / "sub");
  // "locked" exists and holds one byte, so an empty answer for it below can only come from the
  // open handle that refuses to share it.
  const auto locked = dir.Write("locked", "x");
  // Share mode 0 makes other opens of the file fail until this handle is closed.
  HANDLE holder = CreateFileW(locked.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const std::wstring pipeName = L"\\\\.\\pipe\\md5twin-class1-" + std::to_wstring(GetCurrentProcessId());
  // The pipe has one instance and nobody writes to it, so a reader that took it for a file could
  // wait without end.
  HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 64, 64, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);

  const Text folder = T(dir.Path());
  Class1 object;
  for (const Text& path : {Text(u"CON"), Text(u"NUL"), Text(u"AUX"), Text(u"COM1"), Text(u"LPT1"), Text(u"nul.txt"),
                           folder + u"\\nul.txt", folder + u"\\sub", folder, folder + u"\\missing",
                           Text(pipeName.begin(), pipeName.end()), T(locked), folder + Text{u'\\', char16_t(0xD800)},
                           Text(u"")}) {
    SCOPED_TRACE(Narrow(path));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(object.Md5_File_Calc(path), u"");
    // Two seconds is generous for a refusal; the bound is there to catch a wait on a device or on
    // the pipe.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
  }
  CloseHandle(pipe);
  CloseHandle(holder);
  // Counted before "a" is written below; an open that created "missing" or "nul.txt" would show
  // here as a third entry.
  EXPECT_EQ(dir.EntryCount(), 2u);  // "sub" and "locked"
  // A readable file after the failures, and the one that was locked once it is free.
  EXPECT_EQ(object.Md5_File_Calc(T(dir.Write("a", "a"))), u"0CC175B9C0F1B6A831C399E269772661");
  // The same object and path gave the empty text above, so a failed call leaves nothing behind
  // that spoils a later one.
  EXPECT_EQ(object.Md5_File_Calc(T(locked)), u"9DD4E461268C8034F5C8564E155C67A6");
}

TEST(Class1FileWin32, LongUnicodePrefixedAndStreamPaths) {
  TempDir dir("win32");
  std::filesystem::path deep = dir.Path();
  // Each component of 120 characters is legal by itself; the three with their separators add 363,
  // which takes the path past 260.
  for (int i = 0; i < 3; ++i) deep /= std::wstring(120, static_cast<wchar_t>(L'k' + i));
  std::filesystem::create_directories(std::filesystem::path(L"\\\\?\\" + deep.wstring()));
  const auto file = std::filesystem::path(L"\\\\?\\" + deep.wstring()) / L"\u65E5\u672C.txt";
  md5twin::testing::WriteWhole(file, "abc");
  const Text plain = T(deep) + u"\\\u65E5\u672C.txt";
  ASSERT_GT(plain.size(), 260u);
  Class1 object;
  EXPECT_EQ(object.Md5_File_Calc(plain), u"900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(object.Md5_File_Calc(T(file)), u"900150983CD24FB0D6963F7D28E17F72");

  const auto small = dir.Write("m.txt", "message digest");
  // This opens a named stream "s" of m.txt. File systems without streams refuse it, and the check
  // is then skipped.
  HANDLE stream = CreateFileW((small.wstring() + L":s").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (stream != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(stream, "abc", 3, &written, nullptr);
    CloseHandle(stream);
    EXPECT_EQ(object.Md5_File_Calc(T(small) + u":s"), u"900150983CD24FB0D6963F7D28E17F72");
  }
  // The unnamed stream keeps its own content, so its digest must not be that of "abc".
  EXPECT_EQ(object.Md5_File_Calc(T(small)), u"F96B697D7CB7938D525A2F31AAF161D0");
}
