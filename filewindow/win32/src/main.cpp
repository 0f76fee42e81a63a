// md5twin-files.exe: the file window. Started by Explorer once per selected item, it gathers the
// selection into the first start's window (Gathering), then checks the lists or makes the list
// there, and runs until the window is closed. Started without paths (a double-click on the
// program), the window asks what to check or make a list of. A command line it cannot use, or a
// window that cannot be made, is reported in a message box and ends with exit code 1.
#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "filewindow/Session.hpp"
#include "filewindow/win32/FilesWindowWin32.hpp"
#include "filewindow/win32/Gathering.hpp"
#include "filewindow/Runners.hpp"
#include "platform/text.hpp"

using namespace md5twin::filewindow::win32;
namespace filewindow = md5twin::filewindow;
namespace platform = md5twin::platform;

namespace {

std::wstring Wide(const std::string& utf8) {
  const platform::Text text = platform::GeneralizedUtf8ToText(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string Utf8(const std::wstring& wide) {
  return platform::ToUtf8(platform::TextView(reinterpret_cast<const char16_t*>(wide.data()), wide.size()), true);
}

std::vector<std::string> Arguments() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; argv != nullptr && i < count; ++i) args.push_back(Utf8(argv[i]));
  if (argv != nullptr) LocalFree(argv);
  return args;
}

int Tell(const std::wstring& text, UINT icon) {
  MessageBoxW(nullptr, text.c_str(), L"md5twin", MB_OK | icon);
  return icon == MB_ICONERROR ? 1 : 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  filewindow::Launch launch = filewindow::ParseArguments(Arguments());
  if (!launch.error.empty()) return Tell(Wide(launch.error) + L"\r\n\r\n" + Wide(filewindow::UsageText()), MB_ICONERROR);
  if (launch.help) return Tell(Wide(filewindow::UsageText()), MB_ICONINFORMATION);
  std::vector<std::wstring> paths;
  for (const std::string& path : launch.paths) paths.push_back(WholePath(Wide(path)));
  // The starts of one Explorer selection end in one window. Explorer always gives a path: a start
  // without one is a user's, and gets a window of its own.
  std::optional<Gathering> gathering;
  if (launch.mode != filewindow::Mode::None) {
    gathering.emplace(launch.mode == filewindow::Mode::Check ? L"check" : L"make");
    if (gathering->HandOver(paths)) return 0;
    paths = GatherSelection(*gathering, std::move(paths));
  }
  std::wstring reason;
  try {
    FilesWindowWin32 window(filewindow::FileWorkRunners());
    window.Show(showCommand);
    if (launch.mode != filewindow::Mode::None) window.Start(launch.mode, paths);
    // A start of the selection that comes after the window opened adds its paths to it.
    if (gathering) gathering->OnPaths([&window](std::vector<std::wstring> more) { window.AddPaths(more); });
    const int code = RunFilesWindow(window);
    if (gathering) {
      gathering->OnPaths(nullptr);
      gathering->Close();
    }
    return code;
  } catch (const std::bad_alloc&) {
    reason = L"Out of memory.";
  } catch (const std::exception& e) {
    reason = Wide(e.what());
  } catch (...) {
    reason = L"An unknown error.";
  }
  return Tell(L"md5twin cannot open its window.\r\n\r\n" + reason, MB_ICONERROR);
}
