// The Win32 file window driven in-process as a user drives it (clicks, keys, the clipboard) over a
// scripted source: what it shows of rows, progress and counts, Stop, "Failures only", the compare
// box, Copy and Save, its layout at the DPI of the run (the test script runs it at 96 and 144
// DPI), and the gathering of a selection's starts into one. The window over the real work is
// files_window_e2e_test.cpp's.
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "filewindow/win32/FilesWindowWin32.hpp"
#include "filewindow/win32/Gathering.hpp"
#include "filewindow/win32/Start.hpp"
#include "win32_driving.hpp"

using namespace md5twin::filewindow::win32;
using md5twin::testing::win32::ClipboardText;
using md5twin::testing::win32::MessageBoxCatcher;
using md5twin::testing::win32::TextOf;

namespace {

// A run told by the test: rows and state as it sets them; what the window asked is recorded.
struct Script {
  std::vector<Row> rows;
  RunState state;
  bool failuresOnly = false;
  bool stopped = false;
  bool canSave = false;
  std::vector<std::wstring> saved;
  bool failSave = false;
  bool changed = true;
};

class ScriptedSource final : public Source {
 public:
  explicit ScriptedSource(Script& script) : s_(script) {}
  std::wstring Title() override { return L"SUMS.md5 - md5twin"; }
  std::wstring Heading() override { return L"Checking SUMS.md5"; }
  void Start() override { s_.state.running = true; }
  bool Take() override {
    const bool changed = s_.changed;
    s_.changed = false;
    return changed;
  }
  RunState State() override { return s_.state; }
  size_t RowCount() override { return Shown().size(); }
  Row RowAt(size_t row) override { return Shown().at(row); }
  void Stop() override {
    s_.stopped = true;
    s_.state.running = false;
    s_.changed = true;
  }
  void SetFailuresOnly(bool only) override { s_.failuresOnly = only; }
  CompareAnswer Compare(const std::wstring& typed) override {
    for (Row& r : s_.rows) r.marked = false;
    if (typed.empty()) return {};
    const std::vector<Row> shown = Shown();
    for (size_t i = 0; i < shown.size(); ++i) {
      if (shown[i].digest == typed) {
        for (Row& r : s_.rows) r.marked = r.name == shown[i].name;
        return {i, L"Matches " + shown[i].name};
      }
    }
    return {std::nullopt, L"No file has this digest."};
  }
  bool CanSave() override { return s_.canSave; }
  std::wstring ProposedListPath() override { return L"C:\\photos\\photos.md5"; }
  void SaveList(const std::wstring& path) override {
    if (s_.failSave) throw std::runtime_error("Access is denied.");
    s_.saved.push_back(path);
  }
  std::wstring DigestOf(size_t row) override { return Shown().at(row).digest; }
  std::wstring AllLines() override {
    std::wstring all;
    for (const Row& r : s_.rows) all += r.digest + L"  " + r.name + L"\n";
    return all;
  }

 private:
  std::vector<Row> Shown() const {
    std::vector<Row> shown;
    for (const Row& r : s_.rows)
      if (!s_.failuresOnly || r.tone == Tone::Bad) shown.push_back(r);
    return shown;
  }
  Script& s_;
};

const std::wstring kDigestA = L"0cc175b9c0f1b6a831c399e269772661";
const std::wstring kDigestB = L"92eb5ffee6ae2fec3ad71c777531578f";
const std::wstring kDigestC = L"4a8a08f09d37b73795649038408b5f33";

class FilesWindowTest : public ::testing::Test {
 protected:
  void Open() {
    script.rows = {
        {L"FAILED", L"b.txt", kDigestB, L"expected " + kDigestA, Tone::Bad, false},
        {L"missing", L"gone.txt", L"", L"No such file or directory", Tone::Bad, false},
        {L"OK", L"a.txt", kDigestA, L"", Tone::Good, false},
        {L"OK", L"c.txt", kDigestC, L"", Tone::Good, false},
    };
    script.state = {true, 400, true, L"3 of 4 files, 12 bytes of 20", L"1 FAILED, 1 missing, 2 OK"};
    window = std::make_unique<FilesWindowWin32>(std::make_unique<ScriptedSource>(script),
                                                [this](HWND, const std::wstring& proposed) -> std::optional<std::wstring> {
                                                  asked.push_back(proposed);
                                                  return answer;
                                                });
    window->Show(SW_SHOWNORMAL);
    SetForegroundWindow(window->Handle());
    window->Start();
    Pump();
  }
  void TearDown() override {
    window.reset();
    Pump();
  }
  void Pump() {
    MSG message;
    for (int idle = 0; idle < 3; ++idle) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        idle = 0;
        if (message.message == WM_QUIT) continue;
        if (window && window->TranslateMessageFor(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      Sleep(5);
    }
  }
  void Key(UINT key, bool shift = false, bool control = false) {
    md5twin::testing::win32::PressKey(key, shift, control);
    Pump();
    md5twin::testing::win32::ReleaseModifiers();
  }
  void Click(HWND button) {
    SendMessageW(button, BM_CLICK, 0, 0);
    Pump();
  }
  void Select(int row) {
    ListView_SetItemState(window->List(), -1, 0, LVIS_SELECTED);
    if (row >= 0) ListView_SetItemState(window->List(), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Pump();
  }
  std::vector<std::wstring> Column(int column) {
    std::vector<std::wstring> cells;
    const int count = ListView_GetItemCount(window->List());
    for (int row = 0; row < count; ++row) {
      wchar_t text[256] = {};
      ListView_GetItemText(window->List(), row, column, text, 256);
      cells.push_back(text);
    }
    return cells;
  }

  MessageBoxCatcher catcher;
  Script script;
  std::vector<std::wstring> asked;
  std::optional<std::wstring> answer;
  std::unique_ptr<FilesWindowWin32> window;
};

TEST_F(FilesWindowTest, ShowsTheRowsInTheirOrderWithProgressAndCounts) {
  Open();
  EXPECT_EQ(TextOf(window->Handle()), L"SUMS.md5 - md5twin");
  EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"FAILED", L"missing", L"OK", L"OK"}));
  EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"b.txt", L"gone.txt", L"a.txt", L"c.txt"}));
  EXPECT_EQ(Column(2), (std::vector<std::wstring>{kDigestB, L"", kDigestA, kDigestC}));
  EXPECT_EQ(Column(3)[0], L"expected " + kDigestA);
  EXPECT_EQ(TextOf(window->ProgressText()), L"3 of 4 files, 12 bytes of 20");
  EXPECT_EQ(TextOf(window->Summary()), L"1 FAILED, 1 missing, 2 OK");
  EXPECT_EQ(SendMessageW(window->ProgressBar(), PBM_GETPOS, 0, 0), 400);
  EXPECT_TRUE(IsWindowEnabled(window->StopButton()));
  EXPECT_FALSE(IsWindowEnabled(window->SaveButton()));

  // The run goes on: more rows come with the timer, and the counts with them.
  script.rows.push_back({L"OK", L"d.txt", kDigestA, L"", Tone::Good, false});
  script.state = {false, 1000, true, L"5 of 5 files", L"1 FAILED, 1 missing, 3 OK"};
  script.changed = true;
  Sleep(150);
  Pump();
  EXPECT_EQ(ListView_GetItemCount(window->List()), 5);
  EXPECT_EQ(TextOf(window->Summary()), L"1 FAILED, 1 missing, 3 OK");
  EXPECT_FALSE(IsWindowEnabled(window->StopButton()));
}

TEST_F(FilesWindowTest, StopEndsTheRunAndTheButtonGoesGrey) {
  Open();
  SetFocus(window->StopButton());
  Key(VK_SPACE);
  EXPECT_TRUE(script.stopped);
  EXPECT_FALSE(IsWindowEnabled(window->StopButton()));
  EXPECT_NE(GetFocus(), window->StopButton());
  EXPECT_EQ(ListView_GetItemCount(window->List()), 4);  // the rows stay
}

TEST_F(FilesWindowTest, FailuresOnlyShowsTheFailuresAlone) {
  Open();
  Click(window->FailuresOnly());
  EXPECT_TRUE(script.failuresOnly);
  EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"b.txt", L"gone.txt"}));
  Click(window->FailuresOnly());
  EXPECT_EQ(ListView_GetItemCount(window->List()), 4);
}

TEST_F(FilesWindowTest, ACompareDigestSelectsItsRowOrSaysNoneMatches) {
  Open();
  SetWindowTextW(window->CompareBox(), kDigestC.c_str());
  Pump();
  EXPECT_EQ(TextOf(window->CompareResult()), L"Matches c.txt");
  EXPECT_EQ(ListView_GetSelectedCount(window->List()), 1u);
  EXPECT_EQ(ListView_GetNextItem(window->List(), -1, LVNI_SELECTED), 3);
  SetWindowTextW(window->CompareBox(), L"ffffffffffffffffffffffffffffffff");
  Pump();
  EXPECT_EQ(TextOf(window->CompareResult()), L"No file has this digest.");
  SetWindowTextW(window->CompareBox(), L"");
  Pump();
  EXPECT_EQ(TextOf(window->CompareResult()), L"");
}

TEST_F(FilesWindowTest, CopyTakesTheSelectedDigestOrEveryLine) {
  Open();
  Select(2);
  Click(window->CopyButton());
  EXPECT_EQ(ClipboardText(), kDigestA);
  Select(-1);
  Click(window->CopyButton());
  EXPECT_EQ(ClipboardText(), kDigestB + L"  b.txt\r\n  gone.txt\r\n" + kDigestA + L"  a.txt\r\n" + kDigestC +
                                 L"  c.txt\r\n");
  // Ctrl+C in the list does the same.
  Select(3);
  SetFocus(window->List());
  Key('C', false, true);
  EXPECT_EQ(ClipboardText(), kDigestC);
}

TEST_F(FilesWindowTest, SaveAsksWhereFromTheProposedPathAndReportsAFailure) {
  Open();
  script.state.running = false;
  script.canSave = true;
  script.changed = true;
  window->Refresh();
  Pump();
  ASSERT_TRUE(IsWindowEnabled(window->SaveButton()));
  answer = std::nullopt;  // cancelled
  Click(window->SaveButton());
  EXPECT_EQ(asked, (std::vector<std::wstring>{L"C:\\photos\\photos.md5"}));
  EXPECT_TRUE(script.saved.empty());
  answer = L"C:\\elsewhere\\list.md5";
  SetFocus(window->List());
  Key('S', false, true);  // Ctrl+S
  EXPECT_EQ(script.saved, (std::vector<std::wstring>{L"C:\\elsewhere\\list.md5"}));
  script.failSave = true;
  catcher.texts.clear();
  Click(window->SaveButton());
  ASSERT_EQ(catcher.texts.size(), 1u);
  EXPECT_EQ(catcher.texts[0], L"The list could not be saved as C:\\elsewhere\\list.md5.\r\n\r\nAccess is denied.");
}

TEST_F(FilesWindowTest, TabWalksTheControlsAndEscCloses) {
  Open();
  EXPECT_EQ(GetFocus(), window->List());
  // Stop is pressable while the run is on.
  const HWND order[] = {window->CompareBox(), window->SaveButton(), window->CopyButton(), window->CloseButton(),
                        window->StopButton(), window->FailuresOnly(), window->List()};
  for (HWND next : order) {
    if (!IsWindowEnabled(next)) continue;
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), next);
  }
  Key(VK_ESCAPE);
  EXPECT_TRUE(script.stopped);  // closing stops the run
  EXPECT_FALSE(IsWindow(window->Handle()));
}

TEST_F(FilesWindowTest, ControlsFitTheWindowAtItsDpiAndAgainWhenItChanges) {
  Open();
  if (const char* expected = std::getenv("MD5TWIN_TEST_DPI"); expected != nullptr && *expected != '\0')
    EXPECT_EQ(window->Dpi(), static_cast<UINT>(std::atoi(expected)));
  const auto checkLayout = [&] {
    RECT client{};
    GetClientRect(window->Handle(), &client);
    const HWND controls[] = {window->ProgressBar(), window->StopButton(), window->ProgressText(), window->Summary(),
                             window->FailuresOnly(), window->List(), window->CompareBox(), window->CompareResult(),
                             window->SaveButton(), window->CopyButton(), window->CloseButton()};
    std::vector<RECT> places;
    for (HWND control : controls) {
      RECT r{};
      GetWindowRect(control, &r);
      MapWindowPoints(nullptr, window->Handle(), reinterpret_cast<POINT*>(&r), 2);
      EXPECT_GE(r.left, 0);
      EXPECT_GE(r.top, 0);
      EXPECT_LE(r.right, client.right);
      EXPECT_LE(r.bottom, client.bottom);
      EXPECT_GT(r.right - r.left, 0);
      for (const RECT& other : places) {
        RECT overlap{};
        EXPECT_FALSE(IntersectRect(&overlap, &r, &other)) << "controls overlap";
      }
      places.push_back(r);
    }
  };
  checkLayout();
  const UINT other = window->Dpi() == 144 ? 96 : 144;
  RECT suggested{50, 50, 50 + MulDiv(760, static_cast<int>(other), 96), 50 + MulDiv(520, static_cast<int>(other), 96)};
  SendMessageW(window->Handle(), WM_DPICHANGED, MAKEWPARAM(other, other), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(window->Dpi(), other);
  checkLayout();
  // Made small, it still holds every control whole.
  SetWindowPos(window->Handle(), nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  checkLayout();
}

TEST_F(FilesWindowTest, AScreenReaderFindsEachControlsName) {
  Open();
  const struct {
    HWND control;
    const wchar_t* name;
  } controls[] = {
      {window->StopButton(), L"Stop"}, {window->FailuresOnly(), L"Failures only"},
      {window->SaveButton(), L"Save list..."}, {window->CopyButton(), L"Copy"}, {window->CloseButton(), L"Close"},
  };
  for (const auto& c : controls) {
    IAccessible* accessible = nullptr;
    ASSERT_EQ(AccessibleObjectFromWindow(c.control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                         reinterpret_cast<void**>(&accessible)),
              S_OK);
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    accessible->get_accName(self, &name);
    EXPECT_EQ(std::wstring(name != nullptr ? name : L""), c.name);
    SysFreeString(name);
    accessible->Release();
  }
}

TEST(FilesWindowStart, TheCommandLineSaysWhatToDo) {
  wchar_t here[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, here);
  std::wstring folder = here;
  if (folder.back() != L'\\') folder += L'\\';
  const struct {
    std::vector<std::wstring> args;
    std::wstring kind;
    std::vector<std::wstring> paths;
    std::wstring error;
  } cases[] = {
      {{L"--check", L"C:\\x\\SUMS.md5"}, L"check", {L"C:\\x\\SUMS.md5"}, L""},
      {{L"--make", L"C:\\x", L"C:\\y.txt"}, L"make", {L"C:\\x", L"C:\\y.txt"}, L""},
      {{L"C:\\a.MD5", L"b.md5"}, L"check", {L"C:\\a.MD5", folder + L"b.md5"}, L""},
      {{L"C:\\a.md5", L"C:\\b.txt"}, L"make", {L"C:\\a.md5", L"C:\\b.txt"}, L""},
      {{L"--make", L"--", L"-odd.md5"}, L"make", {folder + L"-odd.md5"}, L""},
      // A drive's root as Explorer quotes it, "D:\", read back by the system's rules.
      {{L"--make", L"D:\""}, L"make", {L"D:\\"}, L""},
      {{}, L"", {}, L"No file or folder was given."},
      {{L"--check"}, L"check", {}, L"No file or folder was given."},
      {{L"--bogus", L"x"}, L"", {}, L"Unknown option --bogus."},
      {{L"--check", L"--make", L"x"}, L"check", {}, L"--check and --make cannot be given together."},
  };
  for (const auto& c : cases) {
    const StartRequest request = ParseStart(c.args);
    EXPECT_EQ(request.error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(request.kind, c.kind);
      EXPECT_EQ(request.paths, c.paths);
    }
  }
}

TEST(FilesWindowGathering, LaterStartsHandTheirPathsToTheFirst) {
  Gathering first(L"test-gathering");
  ASSERT_FALSE(first.HandOver({L"C:\\a"}));
  ASSERT_TRUE(first.Gathers());
  // Three more starts of the same kind, side by side, as Explorer makes them; one of another kind.
  std::vector<std::thread> starts;
  std::vector<int> handed(3, -1);
  for (int i = 0; i < 3; ++i)
    starts.emplace_back([&handed, i] {
      Gathering later(L"test-gathering");
      handed[static_cast<size_t>(i)] = later.HandOver({L"C:\\" + std::wstring(1, static_cast<wchar_t>(L'b' + i))}) ? 1 : 0;
    });
  int otherHanded = -1;
  starts.emplace_back([&otherHanded] {
    Gathering other(L"test-other-kind");
    otherHanded = other.HandOver({L"C:\\z"}) ? 1 : 0;
  });
  // The first runs its messages (taking the paths) while the others hand over.
  std::vector<std::wstring> paths = GatherSelection(first, {L"C:\\a"}, 600, 5000);
  for (std::thread& t : starts) t.join();
  EXPECT_EQ(handed, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(otherHanded, 0);  // nobody gathers that kind: it opens a window of its own
  std::sort(paths.begin() + 1, paths.end());
  EXPECT_EQ(paths, (std::vector<std::wstring>{L"C:\\a", L"C:\\b", L"C:\\c", L"C:\\d"}));
  EXPECT_FALSE(first.Gathers());
  // Done gathering: a later start gathers for itself.
  Gathering late(L"test-gathering");
  EXPECT_FALSE(late.HandOver({L"C:\\e"}));
}

TEST(FilesWindowGathering, PathsSurviveTheirPacking) {
  const std::vector<std::wstring> paths = {L"C:\\a b\\\u00E9t\u00E9.md5", L"\\\\server\\share\\x", L"D:\\"};
  const std::wstring block = PackPaths(paths);
  EXPECT_EQ(UnpackPaths(block.data(), block.size()), paths);
  // A block cut short loses the piece that has no end.
  EXPECT_EQ(UnpackPaths(block.data(), block.size() - 2), (std::vector<std::wstring>{paths[0], paths[1]}));
}

}  // namespace
