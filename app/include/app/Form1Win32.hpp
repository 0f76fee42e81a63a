// Form1 as a native Win32 window: Text1, Text2, Command1 and Text3 at their twip places at the
// window's DPI, the keyboard interface of a dialog (tab order, focus), and Command1's Click run by
// the shared handler.
#pragma once

#include <windows.h>

#include "app/Form1Click.hpp"
#include "digestclass/Class1.hpp"

namespace md5twin::app {

class Form1Win32 {
 public:
  // Creates the window, hidden, centred on the work area of its monitor, with the focus set to
  // go to Text1.
  explicit Form1Win32(ObjectFactory createObject = digestclass::CreateClass1);
  ~Form1Win32();
  Form1Win32(const Form1Win32&) = delete;
  Form1Win32& operator=(const Form1Win32&) = delete;

  void Show(int showCommand = SW_SHOWNORMAL);
  // Gives a message of the thread's loop to the dialog keyboard interface (Tab, Shift+Tab, Space
  // and Enter on the button); true when that handled it and it must not be dispatched.
  bool TranslateDialogMessage(MSG& message);

  HWND Handle() const noexcept { return window_; }
  HWND Text1() const noexcept { return text1_; }
  HWND Text2() const noexcept { return text2_; }
  HWND Command1() const noexcept { return command1_; }
  HWND Text3() const noexcept { return text3_; }
  // The DPI the window is laid out for.
  UINT Dpi() const noexcept { return dpi_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Places the controls and sizes the client area for `dpi`, with a font for that DPI.
  void Layout(UINT dpi);
  void CenterOnWorkArea();
  void Command1_Click();

  ObjectFactory createObject_;
  HWND window_ = nullptr;
  HWND text1_ = nullptr;
  HWND text2_ = nullptr;
  HWND command1_ = nullptr;
  HWND text3_ = nullptr;
  HWND lastFocus_ = nullptr;
  HFONT font_ = nullptr;
  UINT dpi_ = 96;
};

// Runs the thread's message loop for the window until it is closed; returns the exit code.
int RunMessageLoop(Form1Win32& form);

}  // namespace md5twin::app
