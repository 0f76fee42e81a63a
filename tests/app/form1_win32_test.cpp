// The Win32 Form1 driven in-process as a user drives it: messages for clicks and keys, the
// clipboard, the dialog keyboard interface. Runs under Wine with a display (Xvfb); the geometry
// holds at whatever DPI the system has (the test script runs it at 96 and at 144 DPI and names
// the DPI in MD5TWIN_TEST_DPI).
#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Form1Win32.hpp"
#include "app/resource_ids.h"
#include "fake_digest_object.hpp"
#include "known_digests.hpp"
#include "platform/ansi.hpp"
#include "platform/errors.hpp"
#include "reference_md5.hpp"

using namespace md5twin;

namespace {

using md5twin::testing::FakeDigestObject;

using md5twin::testing::KnownDigests;
using md5twin::testing::ReferenceMd5;

// Only a to f change: 'a' (0x61) less 0x20 is 'A' (0x41), and digits pass as they are. The result
// is wide so that it compares directly with TextOf.
std::wstring Upper(std::string_view hex) {
  std::wstring out;
  for (const char c : hex) out.push_back(static_cast<wchar_t>(c >= 'a' && c <= 'f' ? c - 0x20 : c));
  return out;
}

std::wstring Digest(std::string_view name) {
  // An unknown name throws instead of returning an empty text, so a misspelt name fails the test
  // and is never compared with an empty box.
  for (const auto& k : KnownDigests())
    if (k.name == name) return Upper(k.md5);
  throw std::logic_error("no known digest " + std::string(name));
}

std::wstring TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // The length leaves out the terminator, so one more character is reserved for it. The second
  // resize cuts the text to the count really copied: for "abc" the buffer is 4 long and the result
  // 3.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

// Closes every message box the program shows and keeps its text: a thread timer, which the
// message box's own loop runs.
class MessageBoxCatcher {
 public:
  MessageBoxCatcher() {
    // The callbacks are static and get no object, so they reach the catcher through current_. It
    // must be set before the timer starts, and it allows one living catcher at a time.
    current_ = this;
    // With no window given, the system picks the timer's number itself, and that returned number
    // is what KillTimer needs. The ticks arrive as messages, so they run only while some loop on
    // this thread dispatches them.
    timer_ = SetTimer(nullptr, 0, 20, &MessageBoxCatcher::OnTimer);
  }
  ~MessageBoxCatcher() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  std::vector<std::wstring> texts;

 private:
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), &MessageBoxCatcher::OnWindow, 0);
  }
  static BOOL CALLBACK OnWindow(HWND window, LPARAM) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    // "#32770" is the system's class for dialogs, message boxes included. Answering TRUE for
    // windows passed over keeps the enumeration going, so a box further down the list is still
    // found.
    if (current_ == nullptr || std::wstring(className) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    // A message longer than 511 characters would be cut here, and a comparison with the full text
    // would then fail.
    wchar_t text[512] = {};
    GetDlgItemTextW(window, 0xFFFF, text, 512);  // the message box's text
    current_->texts.push_back(text);
    // The box's own loop ends once this callback has returned, and the MessageBox call that
    // blocked the program then comes back with IDOK. Without this a click that fails would wait
    // for a user for ever.
    EndDialog(window, IDOK);
    return TRUE;
  }
  static MessageBoxCatcher* current_;
  UINT_PTR timer_ = 0;
};
MessageBoxCatcher* MessageBoxCatcher::current_ = nullptr;


// Each test gets a fresh fixture. The catcher exists before Open is called and is destroyed after
// the form, so it can answer a box at any moment of the window's life, or with no window at all.
class Form1Win32Test : public ::testing::Test {
 protected:
  // The factory is handed to the window and runs at a click, not here. The foreground call and the
  // pumping let activation and focus settle, which the keyboard tests rely on.
  void Open(app::ObjectFactory factory = digestclass::CreateClass1) {
    form = std::make_unique<app::Form1Win32>(std::move(factory));
    form->Show(SW_SHOWNORMAL);
    SetForegroundWindow(form->Handle());
    Pump();
  }
  void TearDown() override {
    // The window goes first, then the messages it left behind are drained; Pump allows for the
    // null form. Resetting the code page keeps one test's choice from reaching the next.
    form.reset();
    Pump();
    platform::SetSystemAnsiCodePage(0);
  }
  // Runs the messages waiting in the thread's queue, through the dialog keyboard interface first,
  // as the program's loop does.
  void Pump() {
    MSG message;
    // With an empty queue this makes three rounds of 5 ms each. A message sets the count back to
    // 0, so at least two more quiet rounds follow it, which gives late messages time to arrive.
    // The catcher's 20 ms timer also lands here.
    for (int idle = 0; idle < 3; ++idle) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        idle = 0;
        // A quit message is dropped, so that the rest of the queue is still handled.
        if (message.message == WM_QUIT) continue;
        // A message the keyboard interface has taken must not be dispatched as well, or one key
        // would act twice.
        if (form && form->TranslateDialogMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      Sleep(5);
    }
  }
  // A key pressed and released on the window that has the focus, with Shift held if asked.
  void Key(UINT key, bool shift = false) {
    BYTE state[256];
    GetKeyboardState(state);
    // Posted key messages do not change the thread's keyboard state, yet Shift+Tab is told from
    // Tab by that state. The high bit, 0x80, means the key is down. It has to stay set until Pump
    // has handled the messages, so it is cleared only after that.
    state[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(state);
    // The focus is read once, before anything is handled, so all the messages of one key go to the
    // same window even when Tab moves the focus in between.
    HWND focus = GetFocus();
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    // The low 16 bits are the repeat count, here 1, and the scan code starts at bit 16.
    PostMessageW(focus, WM_KEYDOWN, key, static_cast<LPARAM>(1 | (scan << 16)));
    if (key != VK_TAB && key != VK_RETURN) PostMessageW(focus, WM_CHAR, key == VK_SPACE ? L' ' : 0, 1);
    // Bit 30 says the key was down before and bit 31 that it is being released, as in a real
    // key-up message.
    PostMessageW(focus, WM_KEYUP, key, static_cast<LPARAM>(1 | (scan << 16) | (1u << 30) | (1u << 31)));
    Pump();
    state[VK_SHIFT] = 0;
    SetKeyboardState(state);
  }
  void SetText(HWND box, const std::wstring& text) { SetWindowTextW(box, text.c_str()); }
  // Presses Command1 (BM_CLICK); returns the texts of the message boxes it led to.
  std::vector<std::wstring> Click() {
    catcher.texts.clear();
    // SendMessage returns only when the click has been handled to its end, including the closing
    // of any message box, so the boxes' texts are complete by then.
    SendMessageW(form->Command1(), BM_CLICK, 0, 0);
    Pump();
    return catcher.texts;
  }
  // A twip is 1/1440 inch, so 4440 twips are 4440 * 96 / 1440 = 296 pixels at 96 DPI. This is the
  // program's own conversion; the tests that state plain pixel numbers check its results
  // independently.
  int Px(int twips) const { return app::TwipsToPixels(twips, static_cast<double>(form->Dpi())); }

  MessageBoxCatcher catcher;
  std::unique_ptr<app::Form1Win32> form;
};

// Both boxes are held to a known digest, not merely to each other, so an error shared by the two
// ways of computing would still show.
TEST_F(Form1Win32Test, BothBoxesShowTheDigestOfTheText) {
  Open();
  const struct {
    const wchar_t* typed;
    const char* digest;
  } cases[] = {{L"", "rfc-empty"}, {L"abc", "rfc-abc"}, {L"message digest", "rfc-message-digest"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.digest);
    SetText(form->Text1(), c.typed);
    EXPECT_TRUE(Click().empty());
    EXPECT_EQ(TextOf(form->Text2()), Digest(c.digest));
    EXPECT_EQ(TextOf(form->Text3()), Digest(c.digest));
  }
  // Text typed into the output boxes has no say and is overwritten.
  SetText(form->Text2(), L"message digest");
  SetText(form->Text3(), L"typed into Text3");
  EXPECT_TRUE(Click().empty());
  EXPECT_EQ(TextOf(form->Text1()), L"message digest");
  EXPECT_EQ(TextOf(form->Text2()), Digest("rfc-message-digest"));
  EXPECT_EQ(TextOf(form->Text3()), Digest("rfc-message-digest"));
}

TEST_F(Form1Win32Test, NonAsciiTextIsDigestedInTheSystemCodePage) {
  Open();
  const struct {
    int32_t codePage;
    const wchar_t* typed;
    std::string_view ansi;
  } cases[] = {
      {1252, L"\u00E9\u20AC\u00DF", "\xE9\x80\xDF"},
      {932, L"\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8", "\x93\xFA\x96\x7B\x8C\xEA\x83\x65\x83\x4C\x83\x58\x83\x67"},
      {1251, L"\u0416\u0436", "\xC6\xE6"},
  };
  // One window serves all the cases, so a code page set after opening must count at the next
  // click. The expected digest is taken over the listed bytes: the first case is three bytes, E9
  // 80 DF, where UTF-8 would give seven.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    platform::SetSystemAnsiCodePage(c.codePage);
    SetText(form->Text1(), c.typed);
    EXPECT_TRUE(Click().empty());
    EXPECT_EQ(TextOf(form->Text2()), Upper(ReferenceMd5(c.ansi)));
    EXPECT_EQ(TextOf(form->Text3()), Upper(ReferenceMd5(c.ansi)));
  }
}

TEST_F(Form1Win32Test, FocusStartsInText1AndTabWalksTheControlsInOrder) {
  Open();
  EXPECT_EQ(GetFocus(), form->Text1());
  // The order is not the one seen on screen: Command1 sits below Text3 but comes before it. The
  // last step wraps round from Text3 to Text1.
  for (HWND next : {form->Text2(), form->Command1(), form->Text3(), form->Text1()}) {
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), next);
  }
  Key(VK_TAB, true);  // Shift+Tab goes back
  EXPECT_EQ(GetFocus(), form->Text3());
}

// In a dialog's keyboard interface Enter and Escape stand for OK and Cancel. Here neither may
// press the button or close the window.
TEST_F(Form1Win32Test, EnterInABoxDoesNotPressTheButtonSpaceOnTheButtonDoes) {
  Open();
  SetText(form->Text1(), L"abc");
  SetFocus(form->Text1());
  Key(VK_RETURN);
  Key(VK_ESCAPE);
  // An empty box proves that no click happened, since even an empty text has a digest of 32
  // digits.
  EXPECT_EQ(TextOf(form->Text2()), L"");
  EXPECT_EQ(TextOf(form->Text3()), L"");
  EXPECT_TRUE(catcher.texts.empty());
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  // Tab to the button, then Space presses it.
  Key(VK_TAB);
  Key(VK_TAB);
  // If the focus were elsewhere, Space would be typed into a box and the checks below would
  // mislead, so the test stops here.
  ASSERT_EQ(GetFocus(), form->Command1());
  Key(VK_SPACE);
  EXPECT_EQ(TextOf(form->Text2()), Digest("rfc-abc"));
  EXPECT_EQ(TextOf(form->Text3()), Digest("rfc-abc"));
}

TEST_F(Form1Win32Test, WindowAndControlsSitAtTheirTwipPlacesAtTheWindowsDpi) {
  Open();
  const UINT dpi = form->Dpi();
  EXPECT_EQ(dpi, GetDpiForWindow(form->Handle()));
  // The variable is optional. Unset or empty, the only check on the DPI is that the form and the
  // system agree.
  if (const char* expected = std::getenv("MD5TWIN_TEST_DPI"); expected != nullptr && *expected != '\0') {
    EXPECT_EQ(dpi, static_cast<UINT>(std::atoi(expected)));
  }
  EXPECT_EQ(TextOf(form->Handle()), L"Form1");

  RECT client{};
  GetClientRect(form->Handle(), &client);
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  EXPECT_EQ(client.right, Px(4440));
  EXPECT_EQ(client.bottom, Px(1875));
  // A plain number, so that this check does not lean on Px and the conversion behind it.
  if (dpi == 96) {
    EXPECT_EQ(client.right, 296);
  }

  // Each rectangle is left, top, width, height in twips. Text1's 600, 240, 3255, 285 become 40,
  // 16, 217, 19 pixels at 96 DPI.
  const struct {
    const char* name;
    HWND control;
    app::TwipRect twips;
  } controls[] = {
      {"Text1", form->Text1(), {600, 240, 3255, 285}},
      {"Text2", form->Text2(), {600, 600, 3255, 285}},
      {"Command1", form->Command1(), {1440, 1440, 1335, 255}},
      {"Text3", form->Text3(), {600, 960, 3255, 285}},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    RECT r{};
    GetWindowRect(c.control, &r);
    // GetWindowRect answers in screen coordinates. Mapping the rectangle's two corner points makes
    // them relative to the form's client area, as the twip places are.
    MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, Px(c.twips.left));
    EXPECT_EQ(r.top, Px(c.twips.top));
    EXPECT_EQ(r.right - r.left, Px(c.twips.width));
    EXPECT_EQ(r.bottom - r.top, Px(c.twips.height));
  }

  // Centred on the work area of its monitor.
  MONITORINFO monitor{};
  // The call fails unless the structure's size is filled in first.
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(form->Handle(), MONITOR_DEFAULTTONEAREST), &monitor));
  RECT frame{};
  GetWindowRect(form->Handle(), &frame);
  // Left plus right is twice the centre, so a difference of 2 allows the centres to lie one pixel
  // apart, which rounding can cause.
  EXPECT_LE(std::abs((frame.left + frame.right) - (monitor.rcWork.left + monitor.rcWork.right)), 2);
  EXPECT_LE(std::abs((frame.top + frame.bottom) - (monitor.rcWork.top + monitor.rcWork.bottom)), 2);
}

TEST_F(Form1Win32Test, ControlsAreWhatTheyShouldBe) {
  Open();
  // A plain push button, not the default one, captioned without an access key.
  EXPECT_EQ(TextOf(form->Command1()), L"Command1");
  EXPECT_EQ(GetWindowLongW(form->Command1(), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  // The system's message font (possibly smaller, so that a digest shows whole).
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, form->Dpi()));
  for (HWND control : {form->Text1(), form->Text2(), form->Command1(), form->Text3()}) {
    // A null answer would mean that the control was given no font and draws with the system's old
    // one. The handle remains the form's, so it is not deleted here.
    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW used{};
    ASSERT_NE(GetObjectW(font, sizeof used, &used), 0);
    EXPECT_EQ(std::wstring(used.lfFaceName), std::wstring(metrics.lfMessageFont.lfFaceName));
    // Font heights are usually negative (a character height), so the sizes are compared without
    // their sign. Both are for the form's DPI.
    EXPECT_LE(std::abs(used.lfHeight), std::abs(metrics.lfMessageFont.lfHeight));
  }
  for (HWND box : {form->Text1(), form->Text2(), form->Text3()}) {
    const LONG style = GetWindowLongW(box, GWL_STYLE);
    EXPECT_EQ(style & (ES_MULTILINE | ES_READONLY | ES_PASSWORD | WS_HSCROLL | WS_VSCROLL), 0);
    EXPECT_TRUE(style & WS_TABSTOP);
    // No length limit of the box's own.
    EXPECT_GE(static_cast<unsigned long long>(SendMessageW(box, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEull);
    EXPECT_EQ(TextOf(box), L"");
  }
}

TEST_F(Form1Win32Test, TheFrameKeepsItsSizeWhateverAsksItToChange) {
  Open();
  const HWND window = form->Handle();
  // A caption with a minimise button; neither a sizing border nor a maximise button.
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
  // WS_CAPTION is made of two bits, so the whole combination is compared; a test for "not zero"
  // would pass with only a border.
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  TITLEBARINFO titleBar{};
  titleBar.cbSize = sizeof titleBar;
  ASSERT_TRUE(GetTitleBarInfo(window, &titleBar));
  EXPECT_EQ(titleBar.rgstate[2] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE), 0u);  // minimise
  EXPECT_NE(titleBar.rgstate[3] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE), 0u);  // maximise

  RECT before{};
  // This is the reference for every attempt below: position as well as size must come back to it.
  GetWindowRect(window, &before);
  // The mouse finds no edge or corner to size by, and no maximise button.
  const int x[] = {before.left, (before.left + before.right) / 2, before.right - 1};
  // The right and bottom of a rectangle lie just outside the window, hence the 1 taken off. Three
  // values each way give nine points: corners, edge middles and the centre.
  const int y[] = {before.top, (before.top + before.bottom) / 2, before.bottom - 1};
  for (const int px : x) {
    for (const int py : y) {
      const LRESULT hit = SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(px, py));
      // The eight sizing answers, from HTLEFT to HTBOTTOMRIGHT, are consecutive numbers, so one
      // range covers every edge and corner.
      EXPECT_FALSE((hit >= HTLEFT && hit <= HTBOTTOMRIGHT) || hit == HTMAXBUTTON) << px << "," << py << ": " << hit;
    }
  }

  const struct {
    const char* what;
    std::function<void()> attempt;
  } attempts[] = {
      {"SetWindowPos larger", [&] { SetWindowPos(window, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER); }},
      {"MoveWindow smaller", [&] { MoveWindow(window, before.left, before.top, 120, 60, TRUE); }},
      {"a double click on the caption",
       [&] { SendMessageW(window, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(before.left + 10, before.top + 5)); }},
      {"the maximise command", [&] { SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0); }},
      {"ShowWindow maximised", [&] { ShowWindow(window, SW_MAXIMIZE); }},
      {"opened maximised, as a shortcut can ask", [&] { form->Show(SW_SHOWMAXIMIZED); }},
  };
  // The attempts run one after another on the same window with no reset between them, so once one
  // has changed the size, later ones may fail too. The trace names the first.
  for (const auto& a : attempts) {
    SCOPED_TRACE(a.what);
    a.attempt();
    Pump();
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_TRUE(EqualRect(&after, &before)) << after.left << "," << after.top << " " << after.right - after.left
                                            << "x" << after.bottom - after.top;
    // Being maximised is a state of its own: a window could have the right size and still be
    // marked as maximised.
    EXPECT_FALSE(IsZoomed(window));
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, Px(4440));
    EXPECT_EQ(client.bottom, Px(1875));
  }

  // Minimising stays, and the window comes back as it was.
  SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Pump();
  EXPECT_TRUE(IsIconic(window));
  SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
  Pump();
  EXPECT_FALSE(IsIconic(window));
  RECT restored{};
  GetWindowRect(window, &restored);
  EXPECT_TRUE(EqualRect(&restored, &before));
}

// Whether the system keeps the names and descriptions given through IAccPropServices. Wine (8.0)
// does not: SetHwndPropStr answers E_NOTIMPL there.
bool SystemKeepsAccessibleNames() {
  IAccPropServices* properties = nullptr;
  // If the service cannot be made, which includes COM not being started on this thread, the answer
  // is that names are not kept.
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                              reinterpret_cast<void**>(&properties))))
    return false;
  // A throwaway window, never shown, takes the trial name, so the form's own controls are left
  // untouched.
  HWND scratch = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  const HRESULT set = properties->SetHwndPropStr(scratch, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                                 PROPID_ACC_NAME, L"scratch");
  MSAAPROPID name = PROPID_ACC_NAME;
  // Properties set on a window have to be cleared before it is destroyed, so this comes before
  // DestroyWindow.
  properties->ClearHwndProps(scratch, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &name, 1);
  DestroyWindow(scratch);
  properties->Release();
  return set == S_OK;
}

// Wine's ntdll exports this function and Windows' does not. The library is loaded in every
// process, so the handle is there to ask.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST_F(Form1Win32Test, AScreenReaderHearsWhatEachControlHolds) {
  Open();
  // Read as a screen reader reads them: through each control's IAccessible.
  const struct {
    HWND control;
    const wchar_t* name;
    const wchar_t* description;
    LONG role;
  } controls[] = {
      {form->Text1(), L"Text", L"The text whose MD5 digest is computed", ROLE_SYSTEM_TEXT},
      {form->Text2(), L"Digest by TextDigest", L"The MD5 digest of the text, computed by the TextDigest function",
       ROLE_SYSTEM_TEXT},
      {form->Command1(), L"Command1", L"Computes the MD5 digest of the text in both ways", ROLE_SYSTEM_PUSHBUTTON},
      {form->Text3(), L"Digest by Class1", L"The MD5 digest of the text, computed by a Class1 digest object",
       ROLE_SYSTEM_TEXT},
  };
  // This decides how much is checked below: names and descriptions of all four controls, or only
  // the button's caption. Roles and states are read either way.
  const bool named = SystemKeepsAccessibleNames();
  if (!named) {
    RecordProperty("not_shown", "accessible names and descriptions (IAccPropServices is not implemented)");
    std::printf("note: this system keeps no names given through IAccPropServices; only what it shows of its "
                "own is checked\n");
  }
  SetText(form->Text1(), L"abc");
  for (const auto& c : controls) {
    SCOPED_TRACE(::testing::Message() << static_cast<const void*>(c.control));
    IAccessible* accessible = nullptr;
    ASSERT_EQ(AccessibleObjectFromWindow(c.control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                         reinterpret_cast<void**>(&accessible)),
              S_OK);
    VARIANT self{};
    // The number CHILDID_SELF asks about the control itself and not about a part of it.
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr, description = nullptr;
    VARIANT role{}, state{};
    // These two results are not asserted, because a control may have no name or description. The
    // pointer then stays null and is read as an empty text below.
    accessible->get_accName(self, &name);
    accessible->get_accDescription(self, &description);
    ASSERT_EQ(accessible->get_accRole(self, &role), S_OK);
    ASSERT_EQ(accessible->get_accState(self, &state), S_OK);
    const std::wstring nameText = name != nullptr ? name : L"";
    const std::wstring descriptionText = description != nullptr ? description : L"";
    // The strings belong to the caller and are freed once copied; SysFreeString accepts null.
    SysFreeString(name);
    SysFreeString(description);
    accessible->Release();

    if (named) {
      EXPECT_EQ(nameText, c.name);
      EXPECT_EQ(descriptionText, c.description);
    } else if (c.role == ROLE_SYSTEM_PUSHBUTTON) {
      EXPECT_EQ(nameText, c.name);  // the button's caption, which the system reads itself
    }
    // Wine gives a button the role of a plain client area.
    if (c.role != ROLE_SYSTEM_PUSHBUTTON || !UnderWine()) {
      EXPECT_EQ(role.lVal, c.role);
    }
    // Every control can take the focus, and the output boxes are editable.
    EXPECT_TRUE(state.lVal & STATE_SYSTEM_FOCUSABLE);
    EXPECT_FALSE(state.lVal & STATE_SYSTEM_READONLY);
  }
}

TEST_F(Form1Win32Test, AWindowThatCannotBeMadeIsReportedAndTheProgramFails) {
  using Opener = std::function<std::unique_ptr<app::Form1Win32>()>;
  // Each opener throws in place of making a window, and the reason must follow the fixed first
  // line. In the second case the literal is split before the last "e" because a hexadecimal escape
  // swallows every hexadecimal digit after it, and "e" is one.
  const struct {
    const char* what;
    Opener open;
    std::wstring message;
  } cases[] = {
      {"the system refuses",
       []() -> std::unique_ptr<app::Form1Win32> {
         throw std::runtime_error("Cannot create the window Form1: Not enough quota. (error 1816)");
       },
       L"md5twin cannot open its window.\r\n\r\nCannot create the window Form1: Not enough quota. (error 1816)"},
      {"a reason beyond ASCII",
       []() -> std::unique_ptr<app::Form1Win32> { throw std::runtime_error("Fen\xC3\xAA" "tre refus\xC3\xA9" "e"); },
       L"md5twin cannot open its window.\r\n\r\nFen\u00EAtre refus\u00E9e"},
      {"memory exhausted", []() -> std::unique_ptr<app::Form1Win32> { throw std::bad_alloc(); },
       L"md5twin cannot open its window.\r\n\r\nOut of memory."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    catcher.texts.clear();
    // Open is not called, so the only window is the message box, whose own loop runs the catcher's
    // timer. RunForm1 must return 1 instead of letting the exception out.
    EXPECT_EQ(app::RunForm1(SW_SHOWNORMAL, c.open), 1);
    ASSERT_EQ(catcher.texts.size(), 1u);
    EXPECT_EQ(catcher.texts[0], c.message);
  }
}

// The text is pasted and not set with SetText, because an edit box's length limit applies to what
// a user enters and not to WM_SETTEXT.
TEST_F(Form1Win32Test, APasted100000CharacterTextIsDigestedWhole) {
  Open();
  std::string printable(100000, ' ');
  // This gives the 95 printable ASCII characters, one byte each and no line breaks. Each run of 95
  // is shifted by one: position 0 is a space, position 95 is '!'. The pattern repeats only after
  // 9025 characters, so a piece lost or doubled would change the digest.
  for (size_t i = 0; i < printable.size(); ++i) printable[i] = static_cast<char>(' ' + (i * 7 + i / 95) % 95);
  const std::wstring wide(printable.begin(), printable.end());
  ASSERT_TRUE(OpenClipboard(form->Handle()));
  // Emptying makes the form's window the clipboard's owner, which has to happen before data is put
  // there.
  EmptyClipboard();
  // Clipboard memory must be movable, and the extra character is the zero that ends the text:
  // 100001 characters of 2 bytes.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(memory), wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  // From here on the system owns the memory, so it is not freed.
  ASSERT_NE(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
  // The box opens the clipboard itself when it pastes, so it must be closed first.
  CloseClipboard();
  SetFocus(form->Text1());
  SendMessageW(form->Text1(), WM_PASTE, 0, 0);
  ASSERT_EQ(GetWindowTextLengthW(form->Text1()), 100000);  // not cut at 32,767

  EXPECT_TRUE(Click().empty());
  EXPECT_EQ(TextOf(form->Text2()), Upper(ReferenceMd5(printable)));
  EXPECT_EQ(TextOf(form->Text3()), Upper(ReferenceMd5(printable)));
}

TEST_F(Form1Win32Test, TheObjectIsMadeFirstHeldAloneAndCalledByNameWithText1) {
  // A weak pointer watches the object without keeping it alive, so a use count of 1 during the
  // call means that the caller's reference is the only one.
  std::weak_ptr<platform::Object> made;
  std::wstring text2AtCreation;
  platform::Text argument;
  long referencesDuringCall = 0;
  // The lambda reads form, which is null until the window has been made. That works because the
  // factory first runs at the click.
  Open([&] {
    text2AtCreation = TextOf(form->Text2());
    auto object = std::make_shared<FakeDigestObject>([&](const platform::Text& text) {
      argument = text;
      referencesDuringCall = made.use_count();
      return platform::Value(int32_t{-42});
    });
    made = object;
    return platform::ObjectRef(object);
  });
  SetText(form->Text2(), L"before");
  SetText(form->Text1(), L"\u00E9t\u00E9");
  EXPECT_TRUE(Click().empty());
  // Text2 still held its old text when the object was made, so the object comes before the first
  // digest is written.
  EXPECT_EQ(text2AtCreation, L"before");
  EXPECT_EQ(argument, u"\u00E9t\u00E9");
  EXPECT_EQ(referencesDuringCall, 1);
  EXPECT_EQ(TextOf(form->Text3()), L"-42");
  EXPECT_TRUE(made.expired());
}

// Which failure gives which message, and that the object is gone before it shows, is the Click
// handler's (form1_click_test.cpp); the window shows the message in a box, its lines ended as
// Windows ends them, and goes on.
TEST_F(Form1Win32Test, AFailedClickIsReportedAndTheWindowGoesOn) {
  enum class Where { Creation, Call };
  const struct {
    const char* what;
    Where where;
    std::function<void()> fail;
    std::wstring message;
  } cases[] = {
      {"overflow in the call", Where::Call, [] { platform::Raise(platform::err::Overflow); },
       L"Run-time error '6':\r\n\r\nOverflow"},
      {"object cannot be made", Where::Creation, [] { platform::Raise(platform::err::OutOfMemory); },
       L"Run-time error '7':\r\n\r\nOut of memory"},
  };
  // The factory captures these by reference, so the loop can change what fails without opening a
  // new window. A null pointer means that nothing fails.
  const std::function<void()>* failure = nullptr;
  Where failAt = Where::Call;
  std::weak_ptr<platform::Object> made;
  Open([&]() -> platform::ObjectRef {
    if (failure && failAt == Where::Creation) (*failure)();
    auto object = std::make_shared<FakeDigestObject>([&](const platform::Text& text) -> platform::Value {
      if (failure && failAt == Where::Call) (*failure)();
      // For the plain ASCII "abc" the UTF-8 bytes are the same as in the code page, so this equals
      // the known digest and the click after a failure can be checked against it.
      return platform::UCase(platform::FromAscii(ReferenceMd5(platform::ToUtf8(text))));
    });
    made = object;
    return platform::ObjectRef(object);
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Forgets the object of the previous case. When the making itself fails, no new one is
    // assigned, and expired() is then true simply because there never was an object.
    made.reset();
    SetText(form->Text1(), L"abc");
    SetText(form->Text2(), L"old 2");
    SetText(form->Text3(), L"old 3");
    failure = &c.fail;
    failAt = c.where;
    const std::vector<std::wstring> messages = Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], c.message);
    EXPECT_TRUE(made.expired());
    // A failing call comes after the first digest has been written, so Text2 is new by then. A
    // failing creation comes before any step, so the old text stays.
    EXPECT_EQ(TextOf(form->Text2()), c.where == Where::Call ? Digest("rfc-abc") : L"old 2");
    EXPECT_EQ(TextOf(form->Text3()), L"old 3");

    // The window is still there and the next click works.
    failure = nullptr;
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    EXPECT_TRUE(Click().empty());
    EXPECT_EQ(TextOf(form->Text3()), Digest("rfc-abc"));
  }
}

TEST_F(Form1Win32Test, LaysItselfOutAgainWhenTheDpiChanges) {
  Open();
  // What the system sends when the window moves to a monitor of 144 DPI.
  RECT suggested{100, 100, 100 + 500, 100 + 300};
  // Only the message speaks of 144 DPI; the window has not really moved. The client size expected
  // below follows from the twips and not from the proposed 500 x 300.
  SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(form->Dpi(), 144u);
  RECT client{};
  GetClientRect(form->Handle(), &client);
  EXPECT_EQ(client.right, 444);  // 4440 twips at 144 DPI
  EXPECT_EQ(client.bottom, 188);  // 1875 twips: 187.5, rounded
  RECT r{};
  GetWindowRect(form->Command1(), &r);
  MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 144);
  EXPECT_EQ(r.top, 144);
  EXPECT_EQ(r.right - r.left, 134);  // 1335 twips: 133.5, rounded
  EXPECT_EQ(r.bottom - r.top, 26);   // 255 twips: 25.5, rounded
}

// The width and height of an icon's image.
SIZE IconSize(HICON icon) {
  ICONINFO info{};
  // A size of 0 x 0 matches no system icon size, so a failure here fails the comparison in the
  // test.
  if (!GetIconInfo(icon, &info)) return SIZE{};
  BITMAP image{};
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof image, &image);
  // A monochrome icon has no colour bitmap; its mask holds the AND and the XOR image, one above the other.
  const SIZE size{image.bmWidth, info.hbmColor != nullptr ? image.bmHeight : image.bmHeight / 2};
  // GetIconInfo hands out copies of the bitmaps, which the caller must delete. The icon itself
  // belongs to the window and is left alone.
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return size;
}

TEST_F(Form1Win32Test, TheIconsHaveTheSizesTheSystemUsesAtTheWindowsDpi) {
  Open();
  // An ASSERT inside this lambda leaves only the lambda, so the test goes on to the second DPI
  // even if the first has failed.
  const auto expectIconsFor = [&](UINT dpi) {
    const struct {
      const char* which;
      WPARAM icon;
      int width, height;
    } icons[] = {
        {"large", ICON_BIG, SM_CXICON, SM_CYICON},
        {"small", ICON_SMALL, SM_CXSMICON, SM_CYSMICON},
    };
    for (const auto& i : icons) {
      SCOPED_TRACE(::testing::Message() << i.which << " icon at " << dpi << " DPI");
      const auto icon = reinterpret_cast<HICON>(SendMessageW(form->Handle(), WM_GETICON, i.icon, 0));
      ASSERT_NE(icon, nullptr);
      const SIZE size = IconSize(icon);
      EXPECT_EQ(size.cx, GetSystemMetricsForDpi(i.width, dpi));
      EXPECT_EQ(size.cy, GetSystemMetricsForDpi(i.height, dpi));
    }
  };
  expectIconsFor(form->Dpi());
  // Moved to a monitor of another DPI.
  const UINT other = form->Dpi() == 144 ? 96 : 144;
  RECT suggested{100, 100, 600, 400};
  // The new DPI always differs from the present one, so icons kept from before would have the
  // wrong size: a large icon is normally 32 pixels at 96 DPI and 48 at 144.
  SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(other, other), reinterpret_cast<LPARAM>(&suggested));
  expectIconsFor(other);
}

TEST_F(Form1Win32Test, TellsTheSystemItsFrameAtAnotherDpi) {
  Open();
  // The styles are read from the window itself, so that the frame worked out below is the one this
  // window really has.
  const LONG style = GetWindowLongW(form->Handle(), GWL_STYLE);
  const LONG exStyle = GetWindowLongW(form->Handle(), GWL_EXSTYLE);
  for (const UINT dpi : {96u, 120u, 144u, 192u}) {
    SCOPED_TRACE(dpi);
    // What the system asks before it moves the window to a monitor of `dpi`; whatever size it
    // proposes is replaced.
    SIZE size{};
    // The size goes in as 0 x 0 and is filled in by the window. A true answer tells the system to
    // use it in place of its own linear scaling.
    EXPECT_TRUE(SendMessageW(form->Handle(), WM_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(&size)));
    // Less the frame the system draws at that DPI, the client area of 4440 x 1875 twips is left.
    RECT frame{};
    // Starting from an empty rectangle, what comes back is the frame alone, with negative left and
    // top. At 120 DPI the client area left over is 370 x 156 pixels, from 4440 and 1875 twips.
    ASSERT_TRUE(AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(style), FALSE, static_cast<DWORD>(exStyle), dpi));
    EXPECT_EQ(size.cx - (frame.right - frame.left), app::TwipsToPixels(4440, dpi));
    EXPECT_EQ(size.cy - (frame.bottom - frame.top), app::TwipsToPixels(1875, dpi));
  }
  EXPECT_EQ(form->Dpi(), GetDpiForWindow(form->Handle()));  // asking changes nothing
}

TEST(Form1Win32Resources, TheResourcesAreWhereTheHeaderSaysTheyAre) {
  // The program's resource script and its code take the identifiers from one header; this
  // program is built with the same script.
  const struct {
    const char* what;
    int id;
    LPCWSTR type;
  } resources[] = {
      {"icon", IDI_MD5TWIN, RT_GROUP_ICON},
      {"manifest", IDR_MD5TWIN_MANIFEST, RT_MANIFEST},
      {"version", IDV_MD5TWIN_VERSION, RT_VERSION},
  };
  for (const auto& r : resources) {
    SCOPED_TRACE(r.what);
    // A null module means the running test program. Only the presence of each number under its
    // type is checked, not what the resource holds.
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(r.id), r.type), nullptr);
  }
}

}  // namespace
