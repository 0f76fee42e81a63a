// md5twin-gui.exe: opens Form1 and runs the message loop until the window is closed. The program
// takes no command line. A window that cannot be made is reported in a message box, and the
// program ends with exit code 1.
#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "app/Form1Win32.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  return md5twin::app::RunForm1(showCommand, [] { return std::make_unique<md5twin::app::Form1Win32>(); });
}
