// Form1 as a native Win32 window: Text1, Text2, Command1 and Text3 at their twip places at the
// window's DPI, in a frame of one size (no sizing border, no maximise button), with the icon for
// that DPI, the keyboard interface of a dialog (tab order, focus), names and descriptions for a
// screen reader, and Command1's Click run by the shared handler.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "app/Form1Click.hpp"
#include "digestclass/Class1.hpp"

struct IAccPropServices;

namespace md5twin::app {

class Form1Win32 {
 public:
  // Creates the window, hidden, centred on the work area of its monitor, with the focus set to
  // go to Text1. Throws std::runtime_error, with the system's reason, when it cannot.
  explicit Form1Win32(ObjectFactory createObject = digestclass::CreateClass1);
  ~Form1Win32();
  Form1Win32(const Form1Win32&) = delete;
  Form1Win32& operator=(const Form1Win32&) = delete;

  // Shows the window as `showCommand` says, except that a window of one size opens normal when
  // asked to open maximised (a shortcut set to "Run: Maximised").
  void Show(int showCommand = SW_SHOWNORMAL);
  // Gives a message of the thread's loop to the dialog keyboard interface (Tab, Shift+Tab, Space
  // and Enter on the button); true when that handled it and it must not go to DispatchMessageW.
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
  // Places the controls and sizes the client area for `dpi`, with a font and icons for that DPI.
  void Layout(UINT dpi);
  // Gives the window the program's icon in the sizes the system uses at `dpi`.
  void SetIcons(UINT dpi);
  void CenterOnWorkArea();
  // Gives each control its name and description for screen readers, and takes them away again.
  void NameControls();
  void ForgetControlNames();
  // Destroys what the constructor made.
  void Destroy();
  void Command1_Click();

  ObjectFactory createObject_;
  HWND window_ = nullptr;
  HWND text1_ = nullptr;
  HWND text2_ = nullptr;
  HWND command1_ = nullptr;
  HWND text3_ = nullptr;
  HWND lastFocus_ = nullptr;
  HFONT font_ = nullptr;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  UINT dpi_ = 96;
  // The one size of the frame, set by Layout; zero until then.
  SIZE frame_{};
  bool comStarted_ = false;
  IAccPropServices* accessibleProperties_ = nullptr;
};

// Opens the window `open` makes, shows it as `showCommand` says and runs the message loop until
// it is closed; returns the exit code. When the window cannot be made, tells the user why in a
// message box and returns 1.
int RunForm1(int showCommand, const std::function<std::unique_ptr<Form1Win32>()>& open);

// Runs the thread's message loop for the window until it is closed; returns the exit code.
int RunMessageLoop(Form1Win32& form);

}  // namespace md5twin::app
