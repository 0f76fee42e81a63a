// Measures the Win32 file window as filewindow_bench measures the Qt one (run by
// scripts/bench-files-window.sh under Wine):
//
//   filewindow_win32_bench [ROWS]   the window taking ROWS rows (default 200,000) from a run that hands
//                                   them out as fast as it can: the longest the message loop went
//                                   without answering (a 5 ms timer's longest gap), the time to take
//                                   them all, then failures only, compare and a scroll to the end, and
//                                   the peak working set, with the window's own share (the peak less
//                                   what the process held with the window open and empty).
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "fast_run.hpp"
#include "filewindow/win32/FilesWindowWin32.hpp"

using namespace md5twin;
using filewindow::win32::Ask;
using filewindow::win32::FilesWindowWin32;

namespace {

double PeakMiB() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs the thread's messages for the window until `done` says so; the longest gap between two
// ticks of a 5 ms timer (a timer's message comes only when nothing else waits) in `longestGap`.
template <typename Done>
void Loop(FilesWindowWin32& window, Done done, double& longestGap) {
  const UINT_PTR timer = SetTimer(nullptr, 0, 5, nullptr);
  Clock::time_point last = Clock::now();
  MSG message;
  while (!done() && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == nullptr) {
      const Clock::time_point now = Clock::now();
      if (std::getenv("BENCH_TRACE") && Ms(now - last) > 40)
        std::fprintf(stderr, "gap %.0f ms at %zu rows\n", Ms(now - last), window.TheSession().RowCount());
      longestGap = std::max(longestGap, Ms(now - last));
      last = now;
      continue;
    }
    if (window.TranslateMessageFor(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  KillTimer(nullptr, timer);
}

// Everything the window has to do now, done.
void Settle(FilesWindowWin32& window) {
  double ignored = 0;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(50);
  Loop(window, [&] { return Clock::now() >= until; }, ignored);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const size_t rows = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 200000;
  filewindow::Runners runners{nullptr, [rows](const filework::MakeRequest&, filework::Events& events,
                                              const filework::StopFlag& stop,
                                              const filework::Settings&) { return bench::FastRun(rows, events, stop); }};
  FilesWindowWin32 window(
      runners, [](HWND, const std::wstring&) -> std::optional<std::wstring> { return std::nullopt; },
      filewindow::SteadySeconds, [](HWND, Ask) { return std::vector<std::wstring>{}; });
  window.Show(SW_SHOWNORMAL);
  // Shown and painted (fonts loaded) before the clock starts.
  for (int i = 0; i < 4; ++i) Settle(window);
  const double before = PeakMiB();

  double longestGap = 0;
  const Clock::time_point started = Clock::now();
  window.Start(filewindow::Mode::Make, {L"C:\\Users\\user\\Pictures\\Archive"});
  Loop(window, [&] { return !window.TheSession().Running(); }, longestGap);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  Settle(window);

  const auto time = [&](auto&& action) {
    const Clock::time_point t0 = Clock::now();
    action();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return Ms(Clock::now() - t0);
  };
  const double failuresOnly = time([&] { window.TheSession().SetFailuresOnly(true); });
  const double allAgain = time([&] { window.TheSession().SetFailuresOnly(false); });
  const double compare = time([&] { window.TheSession().Compare("0000000000000000ffffffffffffffff"); });
  const double scroll = time([&] {
    ListView_EnsureVisible(window.List(), ListView_GetItemCount(window.List()) - 1, FALSE);
    UpdateWindow(window.List());
  });
  const double peak = PeakMiB();
  std::printf("rows shown: %d of %zu\n", ListView_GetItemCount(window.List()), rows);
  std::printf("taken in: %.2f s (%.0f rows/s)\n", seconds, static_cast<double>(rows) / seconds);
  std::printf("longest the message loop went unanswered during the run: %.0f ms\n", longestGap);
  std::printf("failures only: %.1f ms, all again: %.1f ms, compare: %.1f ms, scroll to the end: %.1f ms\n",
              failuresOnly, allAgain, compare, scroll);
  std::printf("peak working set: %.1f MiB (with the window open and empty: %.1f MiB; the rows' share %.1f MiB)\n",
              peak, before, peak - before);
  std::fflush(stdout);
  return 0;
}
