// md5twin-files.exe: the file window. Started by Explorer once per selected item, it gathers the
// selection into the first start's window (Gathering), then checks the lists or makes the list
// there, and runs until the window is closed. A command line it cannot use, or a window that
// cannot be made, is reported in a message box and ends with exit code 1.
#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "filewindow/win32/FilesWindowWin32.hpp"
#include "filewindow/win32/Gathering.hpp"
#include "filewindow/win32/Start.hpp"
#include "filewindow/win32/WorkSource.hpp"

using namespace md5twin::filewindow::win32;

namespace {

std::vector<std::wstring> Arguments() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> args;
  for (int i = 1; argv != nullptr && i < count; ++i) args.emplace_back(argv[i]);
  if (argv != nullptr) LocalFree(argv);
  return args;
}

std::wstring Widen(const char* text) {
  std::wstring wide;
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (length <= 0) return L"An unknown error.";
  wide.resize(static_cast<size_t>(length));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  StartRequest request = ParseStart(Arguments());
  if (!request.error.empty()) {
    MessageBoxW(nullptr, (request.error + L"\r\n\r\n" + kUsage).c_str(), L"md5twin", MB_OK | MB_ICONINFORMATION);
    return 1;
  }
  Gathering gathering(request.kind);
  if (gathering.HandOver(request.paths)) return 0;
  request.paths = GatherSelection(gathering, std::move(request.paths));
  std::wstring reason;
  try {
    FilesWindowWin32 window(MakeWorkSource(request.kind, request.paths));
    window.Show(showCommand);
    window.Start();
    return RunFilesWindow(window);
  } catch (const std::bad_alloc&) {
    reason = L"Out of memory.";
  } catch (const std::exception& e) {
    reason = Widen(e.what());
  } catch (...) {
    reason = L"An unknown error.";
  }
  MessageBoxW(nullptr, (L"md5twin cannot open its window.\r\n\r\n" + reason).c_str(), L"md5twin", MB_OK | MB_ICONERROR);
  return 1;
}
