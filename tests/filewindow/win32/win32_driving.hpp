// What the tests of the Win32 file window use to drive it as a person would: keys, the texts of
// controls, the clipboard, and message boxes closed as they come.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace md5twin::testing::win32 {

inline std::wstring TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

inline std::wstring ClipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT); data != nullptr) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data)); chars != nullptr) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// A key pressed and released on the window that has the focus, with Shift or Ctrl held if asked;
// the caller runs the messages, then calls ReleaseModifiers.
inline void PressKey(UINT key, bool shift = false, bool control = false) {
  BYTE state[256];
  GetKeyboardState(state);
  state[VK_SHIFT] = shift ? 0x80 : 0;
  state[VK_CONTROL] = control ? 0x80 : 0;
  SetKeyboardState(state);
  HWND focus = GetFocus();
  const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  PostMessageW(focus, WM_KEYDOWN, key, static_cast<LPARAM>(1 | (scan << 16)));
  if (key == VK_SPACE) PostMessageW(focus, WM_CHAR, L' ', 1);
  PostMessageW(focus, WM_KEYUP, key, static_cast<LPARAM>(1 | (scan << 16) | (1u << 30) | (1u << 31)));
}

// Lets go of Shift and Ctrl again.
inline void ReleaseModifiers() {
  BYTE state[256];
  GetKeyboardState(state);
  state[VK_SHIFT] = state[VK_CONTROL] = 0;
  SetKeyboardState(state);
}

// Closes every message box of the thread and keeps its text: a thread timer, which the message
// box's own loop runs. `answer` is the button it is closed with.
class MessageBoxCatcher {
 public:
  explicit MessageBoxCatcher(int answer = IDOK) : answer_(answer) {
    current_ = this;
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
    if (current_ == nullptr || std::wstring(className) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    wchar_t text[1024] = {};
    GetDlgItemTextW(window, 0xFFFF, text, 1024);  // the message box's text
    current_->texts.push_back(text);
    EndDialog(window, current_->answer_);
    return TRUE;
  }
  static inline MessageBoxCatcher* current_ = nullptr;
  int answer_;
  UINT_PTR timer_ = 0;
};

}  // namespace md5twin::testing::win32
