// md5twin on Windows: the arguments as the system has them (UTF-16), a double-click from Explorer
// greeted, and the runs Explorer's entries start. The System is the file work's
// (filework/os_system.hpp).
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/exit_codes.hpp"
#include "core/explorer.hpp"
#include "core/help.hpp"
#include "core/main.hpp"
#include "core/quoting.hpp"
#include "filework/os_system.hpp"
#include "platform/system_error.hpp"

namespace md5twin::cli {
namespace {

bool IsConsole(HANDLE h) { return filework::IsConsoleHandle(h); }

// Whether the program has a console of its own (no shell shares it) that is also its standard
// input: Explorer started it, by a double-click or with files dropped onto it, and the console
// closes as soon as the program ends.
bool InConsoleOfItsOwn() {
  if (!IsConsole(GetStdHandle(STD_INPUT_HANDLE))) return false;
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

// md5twin.exe's own full path, as Windows started it.
std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return "md5twin.exe";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  if (path.starts_with(L"\\\\?\\") && !path.starts_with(L"\\\\?\\UNC\\")) path.erase(0, 4);
  return filework::WideToUtf8(path);
}

// Waits for a key pressed at the console; standard input that is no console (a pipe, a file)
// ends the wait with its first byte or its end.
void WaitForKey() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsole(in)) {
    char byte = 0;
    DWORD got = 0;
    if (in != nullptr && in != INVALID_HANDLE_VALUE) ReadFile(in, &byte, 1, &got, nullptr);
    return;
  }
  FlushConsoleInputBuffer(in);
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(in, &record, 1, &got) || got == 0) return;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

// Says what the program is and how to use it, then waits for a key before the console closes.
void GreetAndWaitForKey(System& system) {
  system.Write(System::Stream::Out, DoubleClickGreeting());
  WaitForKey();
}

// md5twin started by an Explorer entry (core/explorer.hpp): runs in the folder of the path it was
// given, says how it went and keeps the console open until a key is pressed.
int RunForExplorer(const std::vector<std::string>& args, System& system) {
  int code = exit_code::kFailure;
  const std::optional<ExplorerRun> run = PlanExplorerRun(args);
  if (!run) {
    system.Write(System::Stream::Err, Prefix() + "--explorer: give a file or folder by its full path, last\n");
  } else if (!SetCurrentDirectoryW(filework::Utf8ToWide(run->folder).c_str())) {
    const DWORD error = GetLastError();
    system.Write(System::Stream::Err, Prefix() + QuoteForMessage(run->folder, system.CommandLineHabits()) + ": " + platform::SystemErrorText(static_cast<int>(error)) + "\n");
  } else {
    code = Main(run->args, system);
  }
  if (run) system.Write(System::Stream::Out, ExplorerClosing(*run, code, ProgramPath()));
  else system.Write(System::Stream::Out, "Press any key to close this window.\n");
  WaitForKey();
  return code;
}

}  // namespace
}  // namespace md5twin::cli

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(md5twin::filework::WideToUtf8(argv[i]));
  const std::unique_ptr<md5twin::filework::System> owned = md5twin::filework::OsSystem();
  md5twin::filework::System& system = *owned;
  if (!args.empty() && args.front() == "--explorer")
    return md5twin::cli::RunForExplorer(std::vector<std::string>(args.begin() + 1, args.end()), system);
  if (!md5twin::cli::InConsoleOfItsOwn()) return md5twin::cli::Main(args, system);
  // Reading standard input would wait, silently, for typing nobody expects.
  if (args.empty()) {
    md5twin::cli::GreetAndWaitForKey(system);
    return 0;
  }
  // Files dropped onto the program: the results stay until a key closes the window.
  const int code = md5twin::cli::Main(args, system);
  system.Write(md5twin::filework::System::Stream::Out, "\nPress any key to close this window.\n");
  md5twin::cli::WaitForKey();
  return code;
}
