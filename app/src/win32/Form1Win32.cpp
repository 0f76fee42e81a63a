#include "app/Form1Win32.hpp"

#include <commctrl.h>
#include <objbase.h>
// The GUIDs of the accessibility interfaces and properties are defined here, once: mingw-w64's
// libuuid and liboleacc both define some of them, and cannot be linked together.
#include <initguid.h>
#include <oleacc.h>

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "app/resource_ids.h"
#include "platform/system_error.hpp"
#include "platform/text.hpp"

namespace md5twin::app {

namespace {

constexpr wchar_t kClassName[] = L"md5twin.Form1";
// A frame of one size: a caption with the system menu and the minimise button, and neither a
// sizing border nor a maximise button, since the controls keep their twip places.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = 0;
// Control identifiers. None is IDOK or IDCANCEL, which the dialog keyboard interface sends for
// Enter and Esc: neither key presses Command1.
constexpr int kIdText1 = 101, kIdText2 = 102, kIdCommand1 = 103, kIdText3 = 104;

// `what` failed, with the system's reason for the thread's last error.
std::runtime_error SystemError(const char* what) {
  const DWORD code = GetLastError();
  std::string message = what;
  if (code != 0) message += ": " + platform::SystemErrorText(static_cast<int>(code));
  return std::runtime_error(message + " (error " + std::to_string(code) + ")");
}

// A message for the user, from an exception's text (UTF-8 where it is valid, as ours are).
std::wstring MessageText(const char* text) {
  if (!platform::IsValidUtf8(text)) return L"An unknown error.";
  const platform::Text wide = platform::FromUtf8(text);
  return std::wstring(wide.begin(), wide.end());
}

platform::Text ReadText(HWND box) {
  const int length = GetWindowTextLengthW(box);
  platform::Text text(static_cast<size_t>(length) + 1, u'\0');
  const int got = GetWindowTextW(box, reinterpret_cast<LPWSTR>(text.data()), length + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

void WriteText(HWND box, const platform::Text& text) {
  SetWindowTextW(box, reinterpret_cast<LPCWSTR>(text.c_str()));
}

HWND MakeControl(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle, int id) {
  HWND control = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 0, 0,
                                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                 nullptr);
  if (control == nullptr) throw SystemError("Cannot create a control of Form1");
  return control;
}

HWND MakeTextBox(HWND parent, int id) {
  HWND box = MakeControl(parent, L"EDIT", L"", ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, id);
  // No length limit of the box's own (the default is 32,767 characters).
  SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
  return box;
}

// The system's message font for `dpi`, made smaller when 32 of its widest hexadecimal digits
// would not show whole in a box `boxWidth` pixels wide.
HFONT MakeFont(UINT dpi, int boxWidth) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    metrics.lfMessageFont = LOGFONTW{};
    metrics.lfMessageFont.lfHeight = -MulDiv(9, static_cast<int>(dpi), 72);
    lstrcpyW(metrics.lfMessageFont.lfFaceName, L"Segoe UI");
  }
  LOGFONTW font = metrics.lfMessageFont;
  // Frame, inner margins and the caret.
  const int room = boxWidth - 2 * GetSystemMetricsForDpi(SM_CXEDGE, dpi) - MulDiv(6, static_cast<int>(dpi), 96);
  HDC dc = GetDC(nullptr);
  for (;;) {
    HFONT candidate = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(dc, candidate);
    int widest = 0;
    for (const wchar_t digit : std::wstring(L"0123456789ABCDEF")) {
      SIZE size{};
      GetTextExtentPoint32W(dc, &digit, 1, &size);
      widest = std::max(widest, static_cast<int>(size.cx));
    }
    SelectObject(dc, old);
    const int height = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
    if (32 * widest <= room || height <= MulDiv(7, static_cast<int>(dpi), 96)) {
      ReleaseDC(nullptr, dc);
      return candidate;
    }
    DeleteObject(candidate);
    font.lfHeight = font.lfHeight < 0 ? font.lfHeight + 1 : font.lfHeight - 1;
  }
}

// The program's icon at `width` x `height` pixels, scaled down from a larger image of it where the
// icon has no image of that size (never up from a smaller one, which blurs). The common controls
// 6, which the manifest asks for, have LoadIconWithScaleDown; mingw-w64's import library does not,
// so it is looked up, and without it the system's own choice of image is taken.
HICON LoadProgramIcon(int width, int height) {
  using LoadIconWithScaleDownFunction = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);
  static const auto loadIconWithScaleDown = [] {
    HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    if (controls == nullptr) controls = LoadLibraryW(L"comctl32.dll");
    const FARPROC found = controls != nullptr ? GetProcAddress(controls, "LoadIconWithScaleDown") : nullptr;
    return reinterpret_cast<LoadIconWithScaleDownFunction>(reinterpret_cast<void (*)()>(found));
  }();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  HICON icon = nullptr;
  if (loadIconWithScaleDown != nullptr &&
      SUCCEEDED(loadIconWithScaleDown(instance, MAKEINTRESOURCEW(IDI_MD5TWIN), width, height, &icon)))
    return icon;
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_MD5TWIN), IMAGE_ICON, width, height, 0));
}

// The size of the frame around a client area of 4440 x 1875 twips at `dpi`, as the system makes
// a frame for that DPI.
SIZE FrameForDpi(UINT dpi) {
  const auto px = [dpi](int twips) { return TwipsToPixels(twips, static_cast<double>(dpi)); };
  RECT frame{0, 0, px(kClientWidth), px(kClientHeight)};
  AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, dpi);
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace

Form1Win32::Form1Win32(ObjectFactory createObject) : createObject_(std::move(createObject)) {
  static const ATOM windowClass = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Form1Win32::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    // The class's icons, for the system's DPI; each window sets its own for its DPI (Layout).
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(IDI_MD5TWIN));
    wc.hIconSm = static_cast<HICON>(LoadImageW(wc.hInstance, MAKEINTRESOURCEW(IDI_MD5TWIN), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
  }();
  if (windowClass == 0) throw SystemError("Cannot register the window class of Form1");
  window_ = CreateWindowExW(kExStyle, kClassName, L"Form1", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, 300, 200, nullptr,
                            nullptr, GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) throw SystemError("Cannot create the window Form1");
  try {
    // Made in tab order: the dialog keyboard interface walks the controls in the order they were
    // made.
    text1_ = MakeTextBox(window_, kIdText1);
    text2_ = MakeTextBox(window_, kIdText2);
    // A plain push button, not a default one; its caption has no access key.
    command1_ = MakeControl(window_, L"BUTTON", L"Command1", BS_PUSHBUTTON, 0, kIdCommand1);
    text3_ = MakeTextBox(window_, kIdText3);
    lastFocus_ = text1_;
    Layout(GetDpiForWindow(window_));
    CenterOnWorkArea();
    NameControls();
  } catch (...) {
    Destroy();
    throw;
  }
}

Form1Win32::~Form1Win32() { Destroy(); }

void Form1Win32::Destroy() {
  ForgetControlNames();
  if (window_ != nullptr) {
    // Destroyed by its owner, not closed by the user: the message loop goes on.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    window_ = nullptr;
  }
  if (font_ != nullptr) DeleteObject(font_);
  font_ = nullptr;
  for (HICON* icon : {&bigIcon_, &smallIcon_}) {
    if (*icon != nullptr) DestroyIcon(*icon);
    *icon = nullptr;
  }
  if (comStarted_) CoUninitialize();
  comStarted_ = false;
}

void Form1Win32::NameControls() {
  // The names go on through the system's accessibility annotations, which are COM objects. A
  // system without them (or without COM on this thread) gives a window that works all the same,
  // only with less for a screen reader to say.
  const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  comStarted_ = SUCCEEDED(started);
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                              reinterpret_cast<void**>(&accessibleProperties_)))) {
    accessibleProperties_ = nullptr;
    return;
  }
  const auto name = [this](HWND control, const AccessibleLabel& label) {
    accessibleProperties_->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                                          reinterpret_cast<LPCWSTR>(label.name));
    accessibleProperties_->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                          PROPID_ACC_DESCRIPTION, reinterpret_cast<LPCWSTR>(label.description));
  };
  name(text1_, kText1Label);
  name(text2_, kText2Label);
  name(command1_, kCommand1Label);
  name(text3_, kText3Label);
}

void Form1Win32::ForgetControlNames() {
  if (accessibleProperties_ == nullptr) return;
  // The annotations outlive the controls unless they are cleared while the controls still exist.
  MSAAPROPID properties[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION};
  for (HWND control : {text1_, text2_, command1_, text3_}) {
    if (control != nullptr && IsWindow(control))
      accessibleProperties_->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, properties, 2);
  }
  accessibleProperties_->Release();
  accessibleProperties_ = nullptr;
}

void Form1Win32::Show(int showCommand) {
  if (showCommand == SW_SHOWMAXIMIZED) showCommand = SW_SHOWNORMAL;
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  SetFocus(lastFocus_);
}

bool Form1Win32::TranslateDialogMessage(MSG& message) {
  return window_ != nullptr && IsDialogMessageW(window_, &message);
}

void Form1Win32::Layout(UINT dpi) {
  dpi_ = dpi;
  const auto px = [dpi](int twips) { return TwipsToPixels(twips, static_cast<double>(dpi)); };
  // The frame around the client area as the system computes it for the DPI, then as it really
  // is: some systems (Wine) keep the frame of the system's DPI. frame_ is set before each move,
  // since the window takes no other size (WM_WINDOWPOSCHANGING).
  frame_ = FrameForDpi(dpi);
  SetWindowPos(window_, nullptr, 0, 0, frame_.cx, frame_.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT outer{}, client{};
  GetWindowRect(window_, &outer);
  GetClientRect(window_, &client);
  if (client.right != px(kClientWidth) || client.bottom != px(kClientHeight)) {
    frame_ = SIZE{outer.right - outer.left + px(kClientWidth) - client.right,
                  outer.bottom - outer.top + px(kClientHeight) - client.bottom};
    SetWindowPos(window_, nullptr, 0, 0, frame_.cx, frame_.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const auto place = [&](HWND control, const TwipRect& r) {
    SetWindowPos(control, nullptr, px(r.left), px(r.top), px(r.width), px(r.height), SWP_NOZORDER | SWP_NOACTIVATE);
  };
  place(text1_, kText1);
  place(text2_, kText2);
  place(command1_, kCommand1);
  place(text3_, kText3);
  HFONT font = MakeFont(dpi, px(kText2.width));
  for (HWND control : {text1_, text2_, command1_, text3_}) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (font_ != nullptr) DeleteObject(font_);
  font_ = font;
  SetIcons(dpi);
}

void Form1Win32::SetIcons(UINT dpi) {
  HICON large = LoadProgramIcon(GetSystemMetricsForDpi(SM_CXICON, dpi), GetSystemMetricsForDpi(SM_CYICON, dpi));
  HICON little =
      LoadProgramIcon(GetSystemMetricsForDpi(SM_CXSMICON, dpi), GetSystemMetricsForDpi(SM_CYSMICON, dpi));
  // Without an icon of its own the window keeps its class's.
  const auto replace = [this](HICON& held, HICON icon, WPARAM which) {
    if (icon == nullptr) return;
    SendMessageW(window_, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
    if (held != nullptr) DestroyIcon(held);
    held = icon;
  };
  replace(bigIcon_, large, ICON_BIG);
  replace(smallIcon_, little, ICON_SMALL);
}

void Form1Win32::CenterOnWorkArea() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  RECT frame{};
  GetWindowRect(window_, &frame);
  const RECT& work = monitor.rcWork;
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const int left = work.left + (work.right - work.left - width) / 2;
  const int top = work.top + (work.bottom - work.top - height) / 2;
  SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form1Win32::Command1_Click() {
  class View final : public Form1View {
   public:
    explicit View(Form1Win32& form) : form_(form) {}
    platform::Text ReadText1() override { return ReadText(form_.text1_); }
    void WriteText2(const platform::Text& text) override { WriteText(form_.text2_, text); }
    void WriteText3(const platform::Text& text) override { WriteText(form_.text3_, text); }
    void ShowRunTimeError(const platform::Text& message) override {
      // The edit control and the message box break lines at CR LF.
      std::wstring text;
      for (const char16_t c : message) {
        if (c == u'\n') text.push_back(L'\r');
        text.push_back(static_cast<wchar_t>(c));
      }
      MessageBoxW(form_.window_, text.c_str(), L"md5twin", MB_OK | MB_ICONERROR);
    }

   private:
    Form1Win32& form_;
  } view(*this);
  app::Command1_Click(view, createObject_);
}

LRESULT CALLBACK Form1Win32::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Form1Win32*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    form->window_ = window;
  }
  auto* form = reinterpret_cast<Form1Win32*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return form->OnMessage(message, wParam, lParam);
}

LRESULT Form1Win32::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kIdCommand1 && HIWORD(wParam) == BN_CLICKED) {
        Command1_Click();
        return 0;
      }
      break;
    case WM_ACTIVATE:
      // The control that had the focus gets it back when the window is activated again.
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (HWND focus = GetFocus(); focus != nullptr && IsChild(window_, focus)) lastFocus_ = focus;
      } else if (lastFocus_ != nullptr) {
        SetFocus(lastFocus_);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      if (lastFocus_ != nullptr) SetFocus(lastFocus_);
      return 0;
    case WM_WINDOWPOSCHANGING: {
      // Whoever asks for another size (another program, the shell) gets this one; a maximised
      // window also stays where it was. Minimised, the system places and sizes the window itself.
      auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
      if (frame_.cx > 0 && !IsIconic(window_)) {
        if (!(position->flags & SWP_NOSIZE)) {
          position->cx = frame_.cx;
          position->cy = frame_.cy;
        }
        if (IsZoomed(window_)) position->flags |= SWP_NOMOVE;
      }
      break;
    }
    case WM_GETMINMAXINFO: {
      if (frame_.cx > 0) {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = limits->ptMaxTrackSize = limits->ptMaxSize = POINT{frame_.cx, frame_.cy};
      }
      return 0;
    }
    case WM_SIZE:
      // Maximised all the same (ShowWindow from another program): back to the normal state.
      if (wParam == SIZE_MAXIMIZED) PostMessageW(window_, WM_SYSCOMMAND, SC_RESTORE, 0);
      break;
    case WM_SYSCOMMAND:
      // The system menu offers neither, but the commands can still be sent.
      if ((wParam & 0xFFF0) == SC_MAXIMIZE || (wParam & 0xFFF0) == SC_SIZE) return 0;
      break;
    case WM_GETDPISCALEDSIZE: {
      // About to move to a monitor of another DPI: the frame the window will have there is the
      // one around its twips at that DPI, not the present frame scaled, which rounds otherwise.
      *reinterpret_cast<SIZE*>(lParam) = FrameForDpi(static_cast<UINT>(wParam));
      return TRUE;
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI: take the place the system suggests, lay out again.
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      Layout(HIWORD(wParam));
      return 0;
    }
    case WM_DESTROY:
      ForgetControlNames();
      if (GetWindowLongPtrW(window_, GWLP_USERDATA) != 0) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        window_ = nullptr;
        PostQuitMessage(0);
      }
      return 0;
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

int RunForm1(int showCommand, const std::function<std::unique_ptr<Form1Win32>()>& open) {
  std::unique_ptr<Form1Win32> form;
  std::wstring reason;
  try {
    form = open();
  } catch (const std::bad_alloc&) {
    reason = L"Out of memory.";
  } catch (const std::exception& e) {
    reason = MessageText(e.what());
  } catch (...) {
    reason = L"An unknown error.";
  }
  if (form == nullptr) {
    if (reason.empty()) reason = L"An unknown error.";
    MessageBoxW(nullptr, (L"md5twin cannot open its window.\r\n\r\n" + reason).c_str(), L"md5twin",
                MB_OK | MB_ICONERROR);
    return 1;
  }
  form->Show(showCommand);
  return RunMessageLoop(*form);
}

int RunMessageLoop(Form1Win32& form) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (form.TranslateDialogMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace md5twin::app
