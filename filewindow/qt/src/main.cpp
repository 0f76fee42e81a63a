// md5twin-files: checks MD5 lists, or makes one of files and folders, in a window. The file
// manager starts it with the selected paths (see --help); Qt's own options (-platform, ...) are
// taken out first.
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filewindow/FilesWindow.hpp"
#include "filewindow/Runners.hpp"

using namespace md5twin;

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether Qt has somewhere to show the window; without this Qt aborts with a long message about
// platform plugins that does not say what to do.
bool DisplayAvailable(int argc, char** argv) {
  if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(filewindow::UsageText().c_str(), stdout);
      return 0;
    }
  }
  if (!DisplayAvailable(argc, argv)) {
    std::fputs("md5twin-files: no display is available; run it under a virtual display with: xvfb-run -a md5twin-files\n",
               stderr);
    return 1;
  }
  QApplication application(argc, argv);
  // Lets the desktop match the window to md5twin-files.desktop and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("md5twin-files"));
  QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("md5twin")));

  // The paths as the system gives them, bytes and all: names need not be valid UTF-8.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const filewindow::Launch launch = filewindow::ParseArguments(args);
  if (!launch.error.empty()) {
    std::fprintf(stderr, "md5twin-files: %s\nTry 'md5twin-files --help' for more information.\n", launch.error.c_str());
    return 1;
  }

  filewindow::FilesWindow window(filewindow::FileWorkRunners());
  // Started before it shows, so it opens sized for the run's columns.
  if (launch.mode == filewindow::Mode::Check) window.StartCheck(launch.paths);
  if (launch.mode == filewindow::Mode::Make) window.StartMake(launch.paths);
  window.show();
  return application.exec();
}
