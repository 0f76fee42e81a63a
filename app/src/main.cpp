// md5twin-gui: opens Form1 and runs the event loop until the window is closed. The command line
// belongs to Qt alone (-platform, -display, ...); the program has no options of its own.
#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Form1.hpp"

using namespace md5twin;

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether Qt has somewhere to show the window. Without this check Qt aborts with a long message
// about platform plugins that does not say what to do.
bool DisplayAvailable(int argc, char** argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
  return false;
#else
  (void)argc;
  (void)argv;
  return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (!DisplayAvailable(argc, argv)) {
    std::fputs("md5twin-gui: no display is available; run it under a virtual display with: xvfb-run -a md5twin-gui\n",
               stderr);
    return 1;
  }
  QApplication application(argc, argv);
  // Lets the desktop match the window to md5twin.desktop and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("md5twin"));

  app::Form1 form;
  form.show();
  return application.exec();
}
