// The Win32 file window driven in-process as a user drives it (clicks, keys, the clipboard) over
// its session with scripted runs of the file work: what it shows of rows, progress and counts,
// Stop, "Failures only", the compare box, Copy and Save, what it asks when started without paths,
// its layout at the DPI of the run (the test script runs it at 96 and 144 DPI), and the gathering
// of a selection's starts into one.
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "filewindow/win32/FilesWindowWin32.hpp"
#include "filewindow/win32/Gathering.hpp"
#include "win32_driving.hpp"

using namespace md5twin::filewindow::win32;
using md5twin::filework::Entry;
using md5twin::filework::Outcome;
using md5twin::testing::win32::ClipboardText;
using md5twin::testing::win32::MessageBoxCatcher;
using md5twin::testing::win32::TextOf;
namespace filework = md5twin::filework;

namespace {

const std::string kDigestA = "0cc175b9c0f1b6a831c399e269772661";
const std::string kDigestB = "92eb5ffee6ae2fec3ad71c777531578f";
const std::string kDigestC = "4a8a08f09d37b73795649038408b5f33";

std::wstring W(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// A run of the file work told by the test: its entries and progress, then, if asked, a wait for
// Stop, as a long run would make.
struct ScriptedRun {
  std::vector<Entry> entries;
  filework::Progress progress;
  bool holdUntilStopped = false;
  std::atomic<bool> sawStop{false};

  filework::RunResult Run(filework::Events& events, const filework::StopFlag& stop) {
    filework::RunResult result;
    for (const Entry& e : entries) {
      events.OnEntry(e);
      result.counts.Add(e.outcome);
    }
    events.OnProgress(progress);
    while (holdUntilStopped && !stop.Requested()) Sleep(5);
    result.stopped = stop.Requested();
    sawStop = result.stopped;
    return result;
  }
  Runners Runners() {
    return {[this](const filework::CheckRequest&, filework::Events& events, const filework::StopFlag& stop,
                   const filework::Settings&) { return Run(events, stop); },
            [this](const filework::MakeRequest&, filework::Events& events, const filework::StopFlag& stop,
                   const filework::Settings&) { return Run(events, stop); }};
  }
};

Entry Checked(uint64_t index, const std::string& name, Outcome outcome, const std::string& expected,
              const std::string& actual, const std::string& error = "") {
  Entry e;
  e.index = index;
  e.name = name;
  e.outcome = outcome;
  e.expected = expected;
  e.actual = actual;
  e.error = error;
  e.bytes = actual.empty() ? 0 : 1;
  e.list = "C:\\lists\\SUMS.md5";
  e.line = index + 1;
  return e;
}

class FilesWindowTest : public ::testing::Test {
 protected:
  // A check of a list whose lines give, in this order: OK, FAILED, OK, missing, a line not
  // understood.
  void OpenCheck(bool hold = false) {
    run.entries = {
        Checked(0, "a.txt", Outcome::Ok, kDigestA, kDigestA),
        Checked(1, "b.txt", Outcome::Failed, kDigestA, kDigestB),
        Checked(2, "c.txt", Outcome::Ok, kDigestC, kDigestC),
        Checked(3, "gone.txt", Outcome::Missing, kDigestB, "", "No such file or directory"),
        Checked(4, "", Outcome::Malformed, "", ""),
    };
    run.progress = {3, 4, 3, 3, true};
    Open(Mode::Check, {L"C:\\lists\\SUMS.md5"}, hold);
  }
  // A make of a folder's three files.
  void OpenMake(bool hold = false) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"C:\\photos\\a.jpg", kDigestA}, {"C:\\photos\\b.jpg", kDigestB}, {"C:\\photos\\sub\\c.jpg", kDigestC}};
    for (const auto& [name, digest] : files) {
      Entry e;
      e.index = run.entries.size();
      e.name = name;
      e.actual = digest;
      e.bytes = 1;
      run.entries.push_back(e);
    }
    run.progress = {3, 3, 3, 3, true};
    Open(Mode::Make, {L"C:\\photos"}, hold);
  }
  void Open(Mode mode, const std::vector<std::wstring>& paths, bool hold) {
    OpenAsking();
    run.holdUntilStopped = hold;
    ASSERT_TRUE(window->Start(mode, paths));
    AwaitRows(hold);
  }
  // The window as a start without paths opens it: asking what to run.
  void OpenAsking() {
    window = std::make_unique<FilesWindowWin32>(
        run.Runners(),
        [this](HWND, const std::wstring& proposed) -> std::optional<std::wstring> {
          asked.push_back(proposed);
          return answer;
        },
        md5twin::filewindow::SteadySeconds,
        [this](HWND, Ask what) {
          askedToOpen.push_back(what);
          return openAnswer;
        });
    window->Show(SW_SHOWNORMAL);
    SetForegroundWindow(window->Handle());
    Pump();
  }
  // Until every row is in (and, unless held, the run has ended).
  void AwaitRows(bool hold) {
    for (int i = 0; i < 400 && (ListView_GetItemCount(window->List()) < static_cast<int>(run.entries.size()) ||
                                (!hold && IsWindowEnabled(window->StopButton())));
         ++i)
      PumpFor(10);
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
  void PumpFor(DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) Pump();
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
  // The cells of a column as the list view gives them, for the column titled `title`.
  std::vector<std::wstring> Column(const std::wstring& title) {
    const HWND header = ListView_GetHeader(window->List());
    int column = -1;
    for (int i = 0; i < Header_GetItemCount(header); ++i) {
      wchar_t text[128] = {};
      HDITEMW item{};
      item.mask = HDI_TEXT;
      item.pszText = text;
      item.cchTextMax = 128;
      Header_GetItem(header, i, &item);
      if (title == text) column = i;
    }
    EXPECT_GE(column, 0) << "no column titled " << std::string(title.begin(), title.end());
    std::vector<std::wstring> cells;
    for (int row = 0; column >= 0 && row < ListView_GetItemCount(window->List()); ++row) {
      wchar_t text[256] = {};
      ListView_GetItemText(window->List(), row, column, text, 256);
      cells.push_back(text);
    }
    return cells;
  }

  MessageBoxCatcher catcher;
  ScriptedRun run;
  std::vector<std::wstring> asked;
  std::optional<std::wstring> answer;
  std::vector<Ask> askedToOpen;
  std::vector<std::wstring> openAnswer;
  std::unique_ptr<FilesWindowWin32> window;
};

using Cells = std::vector<std::wstring>;

TEST_F(FilesWindowTest, ACheckShowsTheFailuresFirstInWordsWithTheCounts) {
  OpenCheck();
  EXPECT_EQ(TextOf(window->Handle()), L"md5twin Files \u2014 Check SUMS.md5");
  EXPECT_EQ(Column(L"Result"), (Cells{L"FAILED", L"missing", L"line not understood", L"OK", L"OK"}));
  EXPECT_EQ(Column(L"File"), (Cells{L"b.txt", L"gone.txt", L"", L"a.txt", L"c.txt"}));
  EXPECT_EQ(Column(L"MD5 in the list")[0], W(kDigestA));
  EXPECT_EQ(Column(L"MD5 of the file")[0], W(kDigestB));
  EXPECT_EQ(Column(L"Details")[1], L"No such file or directory");
  EXPECT_EQ(TextOf(window->Summary()),
            L"2 of 4 files are NOT as the list says.\r\n2 OK, 1 FAILED, 1 missing, 0 unreadable, 1 line not understood");
  EXPECT_EQ(SendMessageW(window->ProgressBar(), PBM_GETPOS, 0, 0), 1000);
  EXPECT_EQ(TextOf(window->ProgressText()).rfind(L"Done: 3 files", 0), 0u) << TextOf(window->ProgressText()).c_str();
  EXPECT_FALSE(IsWindowEnabled(window->StopButton()));
  EXPECT_FALSE(IsWindowEnabled(window->SaveButton()));  // nothing to save from a check
}

TEST_F(FilesWindowTest, StopEndsTheRunAtOnceAndKeepsTheRows) {
  OpenCheck(true);
  ASSERT_TRUE(IsWindowEnabled(window->StopButton()));
  EXPECT_NE(TextOf(window->ProgressText()).find(L"3 of 4 files"), std::wstring::npos);
  SetFocus(window->StopButton());
  Key(VK_SPACE);
  for (int i = 0; i < 200 && IsWindowEnabled(window->StopButton()); ++i) PumpFor(10);
  EXPECT_TRUE(run.sawStop);
  EXPECT_FALSE(IsWindowEnabled(window->StopButton()));
  EXPECT_NE(GetFocus(), window->StopButton());
  EXPECT_EQ(ListView_GetItemCount(window->List()), 5);  // the rows stay
  EXPECT_EQ(TextOf(window->Summary()).rfind(L"Stopped. 2 of 4 files", 0), 0u);
}

// Explorer tells a window when its taskbar button exists; from then on the button shows the run's
// progress (red once a check found failures), through the system's taskbar interface.
TEST_F(FilesWindowTest, TheTaskbarButtonShowsProgressOnceExplorerSaysItExists) {
  OpenCheck(/*hold=*/true);
  EXPECT_FALSE(window->TaskbarShowsProgress());
  SendMessageW(window->Handle(), RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
  EXPECT_TRUE(window->TaskbarShowsProgress());
  Click(window->StopButton());
  for (int i = 0; i < 200 && IsWindowEnabled(window->StopButton()); ++i) PumpFor(10);
  EXPECT_FALSE(IsWindowEnabled(window->StopButton()));
  EXPECT_TRUE(window->TaskbarShowsProgress());
}

// A start of the same selection that reaches the window late: the run begins again with every path.
TEST_F(FilesWindowTest, PathsAddedLateBeginTheRunAgainWithThemAll) {
  OpenMake(/*hold=*/true);
  ASSERT_TRUE(IsWindowEnabled(window->StopButton()));
  const std::wstring before = TextOf(window->Handle());
  window->AddPaths({L"C:\\photos", L"C:\\more"});
  for (int i = 0; i < 300 && TextOf(window->Handle()) == before; ++i) PumpFor(10);
  PumpFor(100);
  EXPECT_TRUE(run.sawStop);  // the first run was stopped
  EXPECT_NE(TextOf(window->Handle()).find(L"and 1 more"), std::wstring::npos) << std::string(before.begin(), before.end());
  EXPECT_TRUE(IsWindowEnabled(window->StopButton()));  // and the second is on
  EXPECT_EQ(ListView_GetItemCount(window->List()), 3);
  // The same paths again change nothing.
  window->AddPaths({L"C:\\more"});
  PumpFor(100);
  EXPECT_TRUE(IsWindowEnabled(window->StopButton()));
}

TEST_F(FilesWindowTest, FailuresOnlyShowsTheFailuresAloneWithNothingSelected) {
  OpenCheck();
  Select(1);
  ListView_SetItemState(window->List(), 3, LVIS_SELECTED, LVIS_SELECTED);
  Click(window->FailuresOnly());
  EXPECT_EQ(Column(L"File"), (Cells{L"b.txt", L"gone.txt", L""}));
  // The rows are others now: no selection or focus stays on them.
  EXPECT_EQ(ListView_GetSelectedCount(window->List()), 0u);
  EXPECT_EQ(ListView_GetNextItem(window->List(), -1, LVNI_FOCUSED), -1);
  Click(window->FailuresOnly());
  EXPECT_EQ(ListView_GetItemCount(window->List()), 5);
  EXPECT_EQ(ListView_GetSelectedCount(window->List()), 0u);
}

TEST_F(FilesWindowTest, ACompareDigestMarksAndSelectsItsRowOrSaysNoneMatches) {
  OpenMake();
  // Pasted as download pages give it: upper case, with spaces around.
  std::wstring pasted = L"  " + W(kDigestC) + L" ";
  std::transform(pasted.begin(), pasted.end(), pasted.begin(), ::towupper);
  SetWindowTextW(window->CompareBox(), pasted.c_str());
  Pump();
  EXPECT_EQ(TextOf(window->CompareResult()), L"One file matches: photos\\sub\\c.jpg");
  EXPECT_EQ(ListView_GetSelectedCount(window->List()), 1u);
  EXPECT_EQ(ListView_GetNextItem(window->List(), -1, LVNI_SELECTED), 2);
  EXPECT_EQ(Column(L"Result")[2], L"OK, matches");
  // Named as the list will name them, from the proposed list's folder.
  EXPECT_EQ(Column(L"File"), (Cells{L"photos\\a.jpg", L"photos\\b.jpg", L"photos\\sub\\c.jpg"}));
  SetWindowTextW(window->CompareBox(), L"ffffffffffffffffffffffffffffffff");
  Pump();
  EXPECT_EQ(TextOf(window->CompareResult()), L"No file matches this digest.");
  EXPECT_EQ(Column(L"Result")[2], L"OK");
  SetWindowTextW(window->CompareBox(), L"12345");
  Pump();
  EXPECT_EQ(TextOf(window->CompareResult()).rfind(L"This is not an MD5 digest", 0), 0u);
  SetWindowTextW(window->CompareBox(), L"");
  Pump();
  EXPECT_EQ(TextOf(window->CompareResult()), L"");
}

TEST_F(FilesWindowTest, CopyTakesTheSelectedDigestOrEveryLine) {
  OpenMake();
  Select(1);
  Click(window->CopyButton());
  EXPECT_EQ(ClipboardText(), W(kDigestB));
  Select(-1);
  Click(window->CopyButton());
  EXPECT_EQ(ClipboardText(), W(kDigestA) + L"  photos\\a.jpg\r\n" + W(kDigestB) + L"  photos\\b.jpg\r\n" + W(kDigestC) +
                                 L"  photos\\sub\\c.jpg\r\n");
  // Ctrl+C in the list does the same.
  Select(2);
  SetFocus(window->List());
  Key('C', false, true);
  EXPECT_EQ(ClipboardText(), W(kDigestC));
}

TEST_F(FilesWindowTest, SaveAsksWhereFromTheProposedPathAndReportsAFailure) {
  OpenMake();
  ASSERT_TRUE(IsWindowEnabled(window->SaveButton()));
  answer = std::nullopt;  // cancelled
  Click(window->SaveButton());
  EXPECT_EQ(asked, (Cells{L"C:\\photos.md5"}));
  answer = L"C:\\no such folder\\list.md5";
  catcher.texts.clear();
  SetFocus(window->List());
  Key('S', false, true);  // Ctrl+S
  ASSERT_EQ(catcher.texts.size(), 1u);
  EXPECT_EQ(catcher.texts[0].rfind(L"Could not write C:\\no such folder\\list.md5", 0), 0u);
}

TEST_F(FilesWindowTest, TabWalksTheControlsAndEscClosesStoppingTheRun) {
  OpenCheck(true);
  EXPECT_EQ(GetFocus(), window->List());
  // The buttons that ask what to run are grey during a run: Tab passes them by.
  const HWND order[] = {window->CompareBox(), window->SaveButton(), window->CopyButton(), window->CloseButton(),
                        window->CheckButton(), window->MakeButton(), window->StopButton(), window->FailuresOnly(),
                        window->List()};
  EXPECT_FALSE(IsWindowEnabled(window->CheckButton()));
  EXPECT_FALSE(IsWindowEnabled(window->MakeButton()));
  for (HWND next : order) {
    if (!IsWindowEnabled(next)) continue;
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), next);
  }
  Key(VK_ESCAPE);
  EXPECT_FALSE(IsWindow(window->Handle()));
  window.reset();  // waits for the run, which saw the stop
  EXPECT_TRUE(run.sawStop);
}

// The width of a control's words in its font, without the & of its access key.
int WordsWidth(HWND control) {
  std::wstring text = TextOf(control);
  text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx;
}

// Every control that shows lies whole in the window, on no other, and its words fit it.
void ExpectLaidOut(FilesWindowWin32& window) {
  RECT client{};
  GetClientRect(window.Handle(), &client);
  const HWND controls[] = {window.CheckButton(), window.MakeButton(), window.ProgressBar(), window.StopButton(),
                           window.ProgressText(), window.Summary(), window.FailuresOnly(), window.List(),
                           window.CompareBox(), window.CompareResult(), window.SaveButton(), window.CopyButton(),
                           window.CloseButton()};
  std::vector<RECT> places;
  for (HWND control : controls) {
    if (!IsWindowVisible(control)) continue;
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window.Handle(), reinterpret_cast<POINT*>(&r), 2);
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
  // A button's words with room for its edges (and the make button's arrow); the check box's
  // beside its box.
  const int dpi = static_cast<int>(window.Dpi());
  const int edges = MulDiv(8, dpi, 96);
  const struct {
    HWND control;
    int besideWords;
  } worded[] = {
      {window.CheckButton(), edges},
      {window.MakeButton(), edges + GetSystemMetricsForDpi(SM_CXVSCROLL, window.Dpi())},
      {window.StopButton(), edges},
      {window.FailuresOnly(), GetSystemMetricsForDpi(SM_CXMENUCHECK, window.Dpi()) + MulDiv(4, dpi, 96)},
      {window.SaveButton(), edges},
      {window.CopyButton(), edges},
      {window.CloseButton(), edges},
  };
  for (const auto& w : worded) {
    if (!IsWindowVisible(w.control)) continue;
    RECT r{};
    GetClientRect(w.control, &r);
    const std::wstring text = TextOf(w.control);
    EXPECT_LE(WordsWidth(w.control) + w.besideWords, r.right) << "clipped: " << std::string(text.begin(), text.end());
  }
}

TEST_F(FilesWindowTest, ControlsFitTheWindowAtItsDpiAndAgainWhenItChanges) {
  OpenCheck();
  if (const char* expected = std::getenv("MD5TWIN_TEST_DPI"); expected != nullptr && *expected != '\0') {
    EXPECT_EQ(window->Dpi(), static_cast<UINT>(std::atoi(expected)));
  }
  const auto checkLayout = [&] { ExpectLaidOut(*window); };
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

TEST_F(FilesWindowTest, StartedWithoutPathsItAsksWhatToCheckOrMakeAListOf) {
  OpenAsking();
  EXPECT_EQ(TextOf(window->Handle()), L"md5twin Files");
  EXPECT_EQ(TextOf(window->Summary()), L"Choose a list to check, or files and folders to make a list of.");
  EXPECT_EQ(TextOf(window->CheckButton()), L"&Check a list...");
  EXPECT_EQ(TextOf(window->MakeButton()), L"&Make a list...");
  for (HWND asks : {window->CheckButton(), window->MakeButton(), window->CloseButton()}) {
    EXPECT_TRUE(IsWindowVisible(asks));
    EXPECT_TRUE(IsWindowEnabled(asks));
  }
  // Nothing runs, so nothing shows progress or acts on rows.
  for (HWND shows : {window->ProgressBar(), window->ProgressText(), window->StopButton(), window->SaveButton(),
                   window->CopyButton()})
    EXPECT_FALSE(IsWindowVisible(shows));
  EXPECT_FALSE(IsWindowEnabled(window->CompareBox()));
  EXPECT_FALSE(IsWindowEnabled(window->FailuresOnly()));
  EXPECT_EQ(askedToOpen, std::vector<Ask>{});
  // The keyboard starts on the first question; Tab walks what can be used.
  EXPECT_EQ(GetFocus(), window->CheckButton());
  for (HWND next : {window->MakeButton(), window->List(), window->CloseButton(), window->CheckButton()}) {
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), next);
  }
  ExpectLaidOut(*window);
  const UINT other = window->Dpi() == 144 ? 96 : 144;
  RECT suggested{50, 50, 50 + MulDiv(560, static_cast<int>(other), 96), 50 + MulDiv(320, static_cast<int>(other), 96)};
  SendMessageW(window->Handle(), WM_DPICHANGED, MAKEWPARAM(other, other), reinterpret_cast<LPARAM>(&suggested));
  ExpectLaidOut(*window);
}

TEST_F(FilesWindowTest, TheAskingButtonsStartARunAndStayForTheNext) {
  OpenAsking();
  // Cancelled: nothing starts.
  Click(window->CheckButton());
  EXPECT_EQ(askedToOpen, std::vector<Ask>{Ask::Lists});
  EXPECT_EQ(TextOf(window->Handle()), L"md5twin Files");
  EXPECT_FALSE(IsWindowVisible(window->StopButton()));

  // A list chosen: its check runs, and the buttons are grey until it ends.
  run.entries = {Checked(0, "a.txt", Outcome::Ok, kDigestA, kDigestA),
                 Checked(1, "b.txt", Outcome::Failed, kDigestA, kDigestB)};
  run.progress = {2, 2, 2, 2, true};
  run.holdUntilStopped = true;
  openAnswer = {L"C:\\lists\\SUMS.md5"};
  SetFocus(window->CheckButton());
  Key(VK_SPACE);
  AwaitRows(true);
  EXPECT_EQ(askedToOpen, (std::vector<Ask>{Ask::Lists, Ask::Lists}));
  EXPECT_EQ(TextOf(window->Handle()), L"md5twin Files \u2014 Check SUMS.md5");
  EXPECT_EQ(ListView_GetItemCount(window->List()), 2);
  EXPECT_FALSE(IsWindowEnabled(window->CheckButton()));
  EXPECT_FALSE(IsWindowEnabled(window->MakeButton()));
  EXPECT_TRUE(IsWindowVisible(window->StopButton()));
  EXPECT_TRUE(IsWindowEnabled(window->CompareBox()));
  // The focus went on from the button that turned grey.
  EXPECT_EQ(GetFocus(), window->List());
  Click(window->StopButton());
  for (int i = 0; i < 200 && IsWindowEnabled(window->StopButton()); ++i) PumpFor(10);
  EXPECT_TRUE(IsWindowEnabled(window->CheckButton()));
  EXPECT_TRUE(IsWindowEnabled(window->MakeButton()));
  ExpectLaidOut(*window);

  // Then a folder, from the make button's menu by its key: a make in the same window.
  Entry made;
  made.name = "C:\\photos\\a.jpg";
  made.actual = kDigestA;
  made.bytes = 1;
  run.entries = {made};
  run.progress = {1, 1, 1, 1, true};
  run.holdUntilStopped = false;
  openAnswer = {L"C:\\photos"};
  PostMessageW(window->Handle(), WM_CHAR, L'o', 1);  // waits for the menu: "Of a f&older..."
  // Should the key not reach the menu, the menu is closed after a while: a failure, not a hang.
  const UINT_PTR giveUp = SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
  Click(window->MakeButton());
  KillTimer(nullptr, giveUp);
  AwaitRows(false);
  EXPECT_EQ(askedToOpen, (std::vector<Ask>{Ask::Lists, Ask::Lists, Ask::Folder}));
  EXPECT_EQ(TextOf(window->Handle()), L"md5twin Files \u2014 Make a list of photos");
  EXPECT_EQ(Column(L"File"), (Cells{L"photos\\a.jpg"}));
  EXPECT_TRUE(IsWindowEnabled(window->SaveButton()));
  EXPECT_TRUE(IsWindowEnabled(window->CheckButton()));
}

TEST_F(FilesWindowTest, EachAccessKeyPressesOneControl) {
  // Alt with a letter two controls share only moves between them: every letter once.
  OpenMake();
  std::vector<wchar_t> keys;
  for (HWND control = GetWindow(window->Handle(), GW_CHILD); control != nullptr;
       control = GetWindow(control, GW_HWNDNEXT)) {
    wchar_t className[16] = {};
    GetClassNameW(control, className, 16);
    const std::wstring kind = className;
    // Buttons and labels take an access key from their words; a label that shows data does not.
    if (kind != L"Button" && kind != L"Static") continue;
    if (kind == L"Static" && (GetWindowLongW(control, GWL_STYLE) & SS_NOPREFIX) != 0) continue;
    const std::wstring text = TextOf(control);
    const size_t mark = text.find(L'&');
    if (mark != std::wstring::npos && mark + 1 < text.size())
      keys.push_back(static_cast<wchar_t>(std::towlower(text[mark + 1])));
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_TRUE(std::adjacent_find(keys.begin(), keys.end()) == keys.end())
      << "access keys: " << std::string(keys.begin(), keys.end());
  EXPECT_EQ(keys.size(), 7u);  // Check, Make, Stop, Failures only, Compare, Save, Copy
}

TEST_F(FilesWindowTest, AScreenReaderFindsEachControlsName) {
  OpenMake();
  const struct {
    HWND control;
    const wchar_t* name;
  } controls[] = {
      {window->CheckButton(), L"Check a list..."}, {window->MakeButton(), L"Make a list..."},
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

TEST(FilesWindowGathering, PathsAreMadeWholeAndRootsReadBack) {
  wchar_t here[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, here);
  std::wstring folder = here;
  if (folder.back() != L'\\') folder += L'\\';
  EXPECT_EQ(WholePath(L"C:\\x\\SUMS.md5"), L"C:\\x\\SUMS.md5");
  EXPECT_EQ(WholePath(L"b.md5"), folder + L"b.md5");
  // A drive's root as Explorer quotes it, "D:\", comes as D:".
  EXPECT_EQ(WholePath(L"D:\""), L"D:\\");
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
  // Still gathering once the window is open: a start made with the others but late to hand
  // over (a loaded machine) still joins, through the window; one made well after them is the
  // user's next selection, and gathers for itself.
  EXPECT_TRUE(first.Gathers());
  std::vector<std::wstring> toWindow;
  first.OnPaths([&toWindow](std::vector<std::wstring> more) { toWindow.insert(toWindow.end(), more.begin(), more.end()); });
  const Gathering::Made made = Gathering::ThisProcessMade();
  Gathering slow(L"test-gathering");
  EXPECT_TRUE(slow.HandOver({L"C:\\e"}, made + Gathering::kTogether / 2));
  EXPECT_EQ(toWindow, (std::vector<std::wstring>{L"C:\\e"}));
  Gathering next(L"test-gathering");
  EXPECT_FALSE(next.HandOver({L"C:\\f"}, made + 5 * Gathering::kTogether));
  EXPECT_TRUE(next.Gathers());
  EXPECT_EQ(toWindow, (std::vector<std::wstring>{L"C:\\e"}));
  // Nor does a start made long before.
  Gathering earlier(L"test-gathering");
  EXPECT_FALSE(earlier.HandOver({L"C:\\g"}, made - 5 * Gathering::kTogether));
  first.Close();
  EXPECT_FALSE(first.Gathers());
}

TEST(FilesWindowGathering, PathsSurviveTheirPacking) {
  const std::vector<std::wstring> paths = {L"C:\\a b\\\u00E9t\u00E9.md5", L"\\\\server\\share\\x", L"D:\\"};
  const std::wstring block = PackPaths(paths);
  EXPECT_EQ(UnpackPaths(block.data(), block.size()), paths);
  // A block cut short loses the piece that has no end.
  EXPECT_EQ(UnpackPaths(block.data(), block.size() - 2), (std::vector<std::wstring>{paths[0], paths[1]}));
}

}  // namespace
