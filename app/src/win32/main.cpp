// md5twin-gui.exe: opens Form1 and runs the message loop until the window is closed. The program
// takes no command line.
#include <windows.h>
#include <commctrl.h>

#include "app/Form1Win32.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  md5twin::app::Form1Win32 form;
  form.Show(showCommand);
  return md5twin::app::RunMessageLoop(form);
}
