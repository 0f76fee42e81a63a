// The Win32 file window over the real file work (filework::Check and Make) on real files, driven
// as a person would: a list with failures checked, a folder made into a list, saved where it is
// proposed and checked again from there, the compare box, Stop in the middle of a long run, and a
// folder chosen in the system's own dialog from a window started without paths. Runs under Wine on
// a virtual display, at the DPI of the run.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filewindow/win32/FilesWindowWin32.hpp"
#include "filework/FileWork.hpp"
#include "reference_md5.hpp"
#include "temp_dir.hpp"
#include "win32_driving.hpp"

using namespace md5twin::filewindow::win32;
using md5twin::testing::ReferenceMd5;
using md5twin::testing::WriteWhole;
using md5twin::testing::win32::MessageBoxCatcher;
using md5twin::testing::win32::TextOf;
namespace fs = std::filesystem;

namespace {

using Cells = std::vector<std::wstring>;

std::wstring W(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

class FilesWindowOverFilesTest : public ::testing::Test {
 protected:
  // Opens a window that asks nobody where to save: the proposed place is taken, as a user who
  // presses Enter in the Save dialog takes it.
  std::unique_ptr<FilesWindowWin32> Open() {
    auto window = std::make_unique<FilesWindowWin32>(
        Runners{md5twin::filework::Check, md5twin::filework::Make},
        [this](HWND, const std::wstring& proposed) -> std::optional<std::wstring> {
          proposedPaths.push_back(proposed);
          return proposed;
        });
    window->Show(SW_SHOWNORMAL);
    return window;
  }
  void Pump(FilesWindowWin32* window) {
    MSG message;
    for (int idle = 0; idle < 3; ++idle) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        idle = 0;
        if (message.message == WM_QUIT) continue;
        if (window != nullptr && window->TranslateMessageFor(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      Sleep(5);
    }
  }
  // Runs the window until its run has ended (Stop goes grey), for at most 60 s.
  void RunToEnd(FilesWindowWin32& window) {
    const DWORD start = GetTickCount();
    do {
      Pump(&window);
    } while ((IsWindowEnabled(window.StopButton()) || window.TheSession().Running()) && GetTickCount() - start < 60000);
    ASSERT_FALSE(window.TheSession().Running());
  }
  Cells Column(FilesWindowWin32& window, int column) {
    Cells cells;
    for (int row = 0; row < ListView_GetItemCount(window.List()); ++row) {
      wchar_t text[512] = {};
      ListView_GetItemText(window.List(), row, column, text, 512);
      cells.push_back(text);
    }
    return cells;
  }

  md5twin::testing::TempDir dir{"filewindow-win32"};
  MessageBoxCatcher catcher;
  std::vector<std::wstring> proposedPaths;
};

TEST_F(FilesWindowOverFilesTest, AListWithFailuresShowsThemFirstWithTheCounts) {
  const fs::path top = dir.Path();
  WriteWhole(top / "a.txt", "a");
  WriteWhole(top / "b.txt", "changed");
  WriteWhole(top / "c.txt", "c");
  // In the list's order: OK, FAILED, OK, missing, a line not understood.
  WriteWhole(top / "SUMS.md5", ReferenceMd5("a") + "  a.txt\n" + ReferenceMd5("b") + "  b.txt\n" + ReferenceMd5("c") +
                                   "  c.txt\n" + ReferenceMd5("gone") + "  gone.txt\nthis is no checksum line\n");
  auto window = Open();
  ASSERT_TRUE(window->Start(Mode::Check, {(top / "SUMS.md5").wstring()}));
  RunToEnd(*window);
  EXPECT_EQ(Column(*window, 0), (Cells{L"FAILED", L"missing", L"line not understood", L"OK", L"OK"}));
  EXPECT_EQ(Column(*window, 1), (Cells{L"b.txt", L"gone.txt", L"", L"a.txt", L"c.txt"}));
  EXPECT_EQ(Column(*window, 2)[0], W(ReferenceMd5("b")));        // in the list
  EXPECT_EQ(Column(*window, 3)[0], W(ReferenceMd5("changed")));  // of the file
  EXPECT_EQ(TextOf(window->Summary()),
            L"2 of 4 files are NOT as the list says.\r\n2 OK, 1 FAILED, 1 missing, 0 unreadable, 1 line not understood");
  EXPECT_EQ(SendMessageW(window->ProgressBar(), PBM_GETPOS, 0, 0), 1000);
  SendMessageW(window->FailuresOnly(), BM_CLICK, 0, 0);
  Pump(window.get());
  EXPECT_EQ(Column(*window, 1), (Cells{L"b.txt", L"gone.txt", L""}));
}

TEST_F(FilesWindowOverFilesTest, AFolderMadeIntoAListIsSavedBesideItAndChecksFromThere) {
  const fs::path top = dir.Path() / "Photos";
  fs::create_directories(top / "2024");
  WriteWhole(top / "2024" / "a.jpg", "first");
  WriteWhole(top / "b c.txt", "second");
  auto window = Open();
  ASSERT_TRUE(window->Start(Mode::Make, {top.wstring()}));
  RunToEnd(*window);
  EXPECT_EQ(Column(*window, 0), (Cells{L"OK", L"OK"}));
  EXPECT_EQ(Column(*window, 1), (Cells{L"Photos\\2024\\a.jpg", L"Photos\\b c.txt"}));
  EXPECT_EQ(Column(*window, 2), (Cells{W(ReferenceMd5("first")), W(ReferenceMd5("second"))}));

  // The compare box finds the file with a pasted digest, and says when none has it.
  SetWindowTextW(window->CompareBox(), (L" " + W(ReferenceMd5("second")) + L" ").c_str());
  Pump(window.get());
  EXPECT_EQ(ListView_GetNextItem(window->List(), -1, LVNI_SELECTED), 1);
  EXPECT_NE(TextOf(window->CompareResult()).find(L"One file matches"), std::wstring::npos);
  SetWindowTextW(window->CompareBox(), W(ReferenceMd5("third")).c_str());
  Pump(window.get());
  EXPECT_EQ(TextOf(window->CompareResult()), L"No file matches this digest.");

  ASSERT_TRUE(IsWindowEnabled(window->SaveButton()));
  SendMessageW(window->SaveButton(), BM_CLICK, 0, 0);
  Pump(window.get());
  ASSERT_EQ(proposedPaths, (Cells{(dir.Path() / "Photos.md5").wstring()}));
  EXPECT_TRUE(catcher.texts.empty());
  // Names relative to the list's folder, as md5twin -r writes them there.
  EXPECT_EQ(md5twin::testing::ReadWhole(dir.Path() / "Photos.md5"),
            ReferenceMd5("first") + "  Photos\\2024\\a.jpg\n" + ReferenceMd5("second") + "  Photos\\b c.txt\n");
  window.reset();

  // The saved list, checked in a window of its own: every file OK.
  auto check = Open();
  ASSERT_TRUE(check->Start(Mode::Check, {(dir.Path() / "Photos.md5").wstring()}));
  RunToEnd(*check);
  EXPECT_EQ(Column(*check, 0), (Cells{L"OK", L"OK"}));
  EXPECT_EQ(TextOf(check->Summary()).substr(0, 37), L"All 2 files are as the list says.\r\n2 ");
}

TEST_F(FilesWindowOverFilesTest, StopEndsALongRunAtOnce) {
  // A file of 4 GiB with nothing written (sparse where the file system allows): reading it takes
  // seconds, so the run is still on when Stop is pressed.
  const fs::path big = dir.Path() / "big.bin";
  {
    HANDLE file = CreateFileW(big.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    size.QuadPart = 4LL << 30;
    ASSERT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
  }
  auto window = Open();
  ASSERT_TRUE(window->Start(Mode::Make, {big.wstring()}));
  Pump(window.get());
  ASSERT_TRUE(IsWindowEnabled(window->StopButton()));
  const DWORD pressed = GetTickCount();
  SendMessageW(window->StopButton(), BM_CLICK, 0, 0);
  RunToEnd(*window);
  EXPECT_LT(GetTickCount() - pressed, 3000u);
  EXPECT_EQ(TextOf(window->Summary()).substr(0, 8), L"Stopped.");
  EXPECT_FALSE(IsWindowEnabled(window->SaveButton()));  // nothing was digested whole
  window.reset();
  fs::remove(big);
}

// Answers the system's Open dialog of this thread as a person would: types a path into its name
// box and presses Open, and presses Open again while the dialog stays (a folder typed may first be
// opened, then chosen). Gives up with Cancel after a while, so that a dialog it cannot drive fails
// the test rather than hangs it.
class OpenDialogAnswerer {
 public:
  explicit OpenDialogAnswerer(std::wstring path) : path_(std::move(path)) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 100, &OpenDialogAnswerer::OnTimer);
  }
  ~OpenDialogAnswerer() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  int presses = 0;
  bool gaveUp = false;

 private:
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), &OpenDialogAnswerer::OnWindow, 0);
  }
  static BOOL CALLBACK FindNameBox(HWND child, LPARAM found) {
    wchar_t className[16] = {};
    GetClassNameW(child, className, 16);
    if (std::wstring(className) != L"Edit" || !IsWindowVisible(child)) return TRUE;
    *reinterpret_cast<HWND*>(found) = child;
    return FALSE;
  }
  static BOOL CALLBACK OnWindow(HWND window, LPARAM) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (current_ == nullptr || std::wstring(className) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    OpenDialogAnswerer& self = *current_;
    if (self.presses >= 20) {
      self.gaveUp = true;
      PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
      return TRUE;
    }
    HWND nameBox = nullptr;
    EnumChildWindows(window, &OpenDialogAnswerer::FindNameBox, reinterpret_cast<LPARAM>(&nameBox));
    if (nameBox != nullptr) SetWindowTextW(nameBox, self.presses == 0 ? self.path_.c_str() : L"");
    ++self.presses;
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
    return TRUE;
  }
  static inline OpenDialogAnswerer* current_ = nullptr;
  std::wstring path_;
  UINT_PTR timer_ = 0;
};

TEST(FilesWindowOpenDialogTest, AFolderChosenInTheDialogOfAWindowWithoutPathsIsMadeIntoAList) {
  md5twin::testing::TempDir dir{"filewindow-win32-ask"};
  const fs::path top = dir.Path() / "Chosen";
  fs::create_directories(top);
  WriteWhole(top / "one.txt", "one");
  // The window a start without paths opens, with the system's own dialogs.
  FilesWindowWin32 window(Runners{md5twin::filework::Check, md5twin::filework::Make});
  window.Show(SW_SHOWNORMAL);
  OpenDialogAnswerer answerer(top.wstring());
  // "Make a list..." by its key, then "Of a f&older..." in its menu.
  PostMessageW(window.Handle(), WM_CHAR, L'o', 1);
  const UINT_PTR giveUp = SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
  SendMessageW(window.MakeButton(), BM_CLICK, 0, 0);
  KillTimer(nullptr, giveUp);
  EXPECT_FALSE(answerer.gaveUp);
  EXPECT_GE(answerer.presses, 1);
  MSG message;
  const DWORD start = GetTickCount();
  do {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (window.TranslateMessageFor(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(5);
  } while ((window.TheSession().CurrentMode() == Mode::None || window.TheSession().Running()) &&
           GetTickCount() - start < 60000);
  ASSERT_EQ(window.TheSession().CurrentMode(), Mode::Make);
  EXPECT_EQ(TextOf(window.Handle()), L"md5twin Files \u2014 Make a list of Chosen");
  ASSERT_EQ(ListView_GetItemCount(window.List()), 1);
  wchar_t cell[512] = {};
  ListView_GetItemText(window.List(), 0, 1, cell, 512);
  EXPECT_EQ(std::wstring(cell), L"Chosen\\one.txt");
  ListView_GetItemText(window.List(), 0, 2, cell, 512);
  EXPECT_EQ(std::wstring(cell), W(ReferenceMd5("one")));
}

}  // namespace
