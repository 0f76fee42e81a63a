// The command line's Windows system itself (its source is compiled into this test, its wmain
// renamed): which names are read ahead as regular files, and which names open no file at all.
#define wmain Md5twinWmain
#include "../../filework/src/win32_system.cpp"
#undef wmain

#include <gtest/gtest.h>

#include "platform/text.hpp"

#include <cstdio>
#include <filesystem>

#include "temp_dir.hpp"

namespace {

using md5twin::filework::Win32System;
using md5twin::testing::TempDir;

// The UTF-8 form of a path, as the command line carries names.
std::string Name(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace

// Only a plain file on a disk is read ahead of its turn: never a pipe, a device, a console, a
// folder or standard input, and the question opens nothing (a pipe server sees no client).
TEST(Win32System, OnlyAFileOnADiskIsARegularFile) {
  TempDir dir("win32sys");
  const auto file = dir.Write("file.txt", "abc");
  std::filesystem::create_directory(dir.Path() / "sub");
  // A folder chain whose full path passes MAX_PATH, the file in it named relatively.
  std::filesystem::path deep = dir.Path();
  for (int i = 0; i < 3; ++i) deep /= std::wstring(100, static_cast<wchar_t>(L'a' + i));
  ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(L"\\\\?\\" + deep.wstring())));
  md5twin::testing::WriteWhole(std::filesystem::path(L"\\\\?\\" + deep.wstring() + L"\\deep.txt"), "deep");
  const std::wstring pipe = L"\\\\.\\pipe\\md5twin-regular-" + std::to_wstring(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096, 4096, 0,
                                   nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  wchar_t before[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, before), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(dir.Path().wstring().c_str()));
  const std::string relativeDeep = Name(std::filesystem::relative(deep, dir.Path())) + "\\deep.txt";

  const struct {
    std::string name;
    bool regular;
  } cases[] = {
      {Name(file), true},
      {"file.txt", true},
      {"sub\\..\\file.txt", true},
      {"\\\\?\\" + Name(file), true},
      {"\\\\.\\" + Name(file), true},
      {relativeDeep, true},
      {"sub", false},
      {Name(dir.Path()), false},
      {"missing.txt", false},
      {"-", false},
      {"", false},
      {std::string("file.txt\0x", 10), false},
      {"CON", false},
      {"NUL", false},
      {"CONIN$", false},
      {"CONOUT$", false},
      {"COM1", false},
      {"sub\\nul.txt", false},
      {"\\\\.\\NUL", false},
      {"\\\\?\\C:", false},
      {"\\\\?\\GLOBALROOT\\Device\\Null", false},
      {Name(pipe), false},
      {"file.txt\xff", false},
  };
  Win32System system;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(system.IsRegularFile(c.name), c.regular);
  }
  // Every regular one opens as a file of its size.
  for (const auto& c : cases) {
    if (!c.regular) continue;
    SCOPED_TRACE(c.name);
    const auto opened = system.Open(c.name);
    EXPECT_EQ(opened.error, 0);
    EXPECT_GT(opened.size, 0);
    if (opened.error == 0) system.Close(opened.handle);
  }
  // A symbolic link may lead anywhere, a pipe too: it is read in its turn. (Wine may make a link
  // of its own kind that the system shows as a plain file.)
  const std::wstring link = (dir.Path() / L"link.txt").wstring();
  if (CreateSymbolicLinkW(link.c_str(), file.wstring().c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    const bool shownAsLink = (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    std::printf("note: a symbolic link shows as %s\n", shownAsLink ? "a reparse point" : "a plain file");
    EXPECT_EQ(system.IsRegularFile("link.txt"), !shownAsLink);
  } else {
    std::printf("note: no symbolic link could be made (%lu)\n", GetLastError());
  }
  SetCurrentDirectoryW(before);
  // No client ever came: the server is still listening.
  EXPECT_FALSE(ConnectNamedPipe(server, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_LISTENING));
  CloseHandle(server);
}

// A name no Windows file can have is a missing file, though the name its U+FFFD or its pair would
// make exists; a name from UTF-16 arguments still reaches its file.
TEST(Win32System, ANameThatIsNoUtf16NameIsAMissingFile) {
  TempDir dir("win32sys");
  const auto replaced = dir.Path() / L"caf\uFFFD.txt";
  const auto smile = dir.Path() / L"\U0001F600.txt";
  md5twin::testing::WriteWhole(replaced, "fffd");
  md5twin::testing::WriteWhole(smile, "smile");
  const std::string folder = Name(dir.Path()) + "\\";
  Win32System system;
  // Not UTF-8: a Latin-1 byte, a lead byte alone, a pair as two sequences, a cut sequence, an overlong.
  for (const char* base :
       {"caf\xe9.txt", "caf\xc3.txt", "\xed\xa0\xbd\xed\xb8\x80.txt", "caf\xef\xbf.txt", "\xc0\xaf.txt"}) {
    const std::string name = folder + base;
    SCOPED_TRACE(name);
    const auto opened = system.Open(name);
    EXPECT_TRUE(opened.missing);
    EXPECT_EQ(system.ErrorText(opened.error), "No such file or directory");
    EXPECT_FALSE(system.IsRegularFile(name));
  }
  for (const auto& file : {replaced, smile}) {
    SCOPED_TRACE(Name(file));
    const auto opened = system.Open(Name(file));
    EXPECT_EQ(opened.error, 0);
    if (opened.error == 0) system.Close(opened.handle);
  }
  // What Utf8 writes for UTF-16 with lone surrogates is taken back unchanged.
  for (const std::wstring& w : {std::wstring(L"a\xD800" L"b"), std::wstring(L"\xDC00"), std::wstring(L"\xDBFF\xD800"),
                                std::wstring(L"\xD83D\xDE00"), std::wstring(L"caf\u00E9")}) {
    const std::string utf8 =
        md5twin::platform::ToUtf8(md5twin::platform::TextView(reinterpret_cast<const char16_t*>(w.data()), w.size()), true);
    EXPECT_TRUE(md5twin::platform::IsGeneralizedUtf8OfText(utf8));
    const md5twin::platform::Text back = md5twin::platform::GeneralizedUtf8ToText(utf8);
    EXPECT_EQ(std::wstring(back.begin(), back.end()), w);
  }
}

// What is typed at the console reaches the digest as UTF-8 with LF line ends, whole, though
// ReadConsoleW hands a long line over in pieces of 4,096 characters that may cut a surrogate pair or
// a CR LF. Needs standard input to be a console (the suite runs this under a terminal: see
// CMakeLists.txt); the keys are put into the console's input as if typed.
TEST(Win32System, TypedInputIsReadWholeAcrossConsolePieces) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode)) GTEST_SKIP() << "standard input is no console";
  const std::wstring smile = L"\U0001F600";
  const std::string smileUtf8 = "\xF0\x9F\x98\x80";
  const struct {
    std::wstring typed;  // Enter is \r, Ctrl+Z the end
    std::string read;
  } cases[] = {
      {std::wstring(4095, L'a') + smile + L"b\r\x1A\r", std::string(4095, 'a') + smileUtf8 + "b\n"},
      {std::wstring(4094, L'a') + smile + L"\r" + smile + L"\r\x1A\r",
       std::string(4094, 'a') + smileUtf8 + "\n" + smileUtf8 + "\n"},
      {std::wstring(4095, L'a') + L"\r\x1A\r", std::string(4095, 'a') + "\n"},
      {L"caf\u00E9\rx\x1Ay\r", "caf\xC3\xA9\nx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read.size());
    std::vector<INPUT_RECORD> keys;
    for (const wchar_t ch : c.typed) {
      INPUT_RECORD key{};
      key.EventType = KEY_EVENT;
      key.Event.KeyEvent.bKeyDown = TRUE;
      key.Event.KeyEvent.wRepeatCount = 1;
      key.Event.KeyEvent.wVirtualKeyCode = ch == L'\r' ? VK_RETURN : 0;
      key.Event.KeyEvent.uChar.UnicodeChar = ch;
      keys.push_back(key);
      key.Event.KeyEvent.bKeyDown = FALSE;
      keys.push_back(key);
    }
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(in, keys.data(), static_cast<DWORD>(keys.size()), &written));
    Win32System system;  // each reads to its own Ctrl+Z
    std::string read;
    std::vector<uint8_t> buffer(65536);
    for (int reads = 0; reads < 100; ++reads) {
      int error = 0;
      const long n = system.Read(0, buffer.data(), buffer.size(), error);
      ASSERT_GE(n, 0) << error;
      if (n == 0) break;
      read.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
    }
    EXPECT_EQ(read, c.read);
  }
}
