// Measures md5twin-files where a user would feel it (run by scripts/bench-files-window.sh):
//
//   filewindow_bench smooth [ROWS]   the Qt window taking ROWS rows (default 200,000) from a run that
//                                    hands them out as fast as it can: the longest the event loop
//                                    went without answering (a 5 ms timer's longest gap), the
//                                    longest Pump, the time to take them all, then failures only,
//                                    compare and a scroll to the end, and the peak memory (VmHWM);
//   filewindow_bench check LIST...   the session's check of LISTs over the real file work, pumped
//                                    as often as the window pumps it, with no window: its wall
//                                    time, to set beside md5twin -c's.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "filewindow/FilesWindow.hpp"
#include "filewindow/Runners.hpp"
#include "fast_run.hpp"

using namespace md5twin;

namespace {

long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int Smooth(int argc, char** argv, size_t rows) {
  QApplication app(argc, argv);
  filewindow::Runners runners{nullptr, [rows](const filework::MakeRequest&, filework::Events& events,
                                              const filework::StopFlag& stop,
                                              const filework::Settings&) { return bench::FastRun(rows, events, stop); }};
  filewindow::FilesWindow window(runners);
  window.show();
  // Shown and painted once (fonts loaded) before the clock starts.
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, longestGap = 0;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (std::getenv("BENCH_TRACE") && now - last > 40)
      std::fprintf(stderr, "gap %lld ms at %zu rows\n", static_cast<long long>(now - last), window.CurrentSession().RowCount());
    longestGap = std::max(longestGap, now - last);
    last = now;
  });
  probe.start();
  const auto started = std::chrono::steady_clock::now();
  window.StartMake({"/home/user/Pictures/Archive"});
  while (window.CurrentSession().Running()) QApplication::processEvents(QEventLoop::AllEvents, 5);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const qint64 gapDuringRun = longestGap;

  auto* table = window.findChild<QTableView*>(QStringLiteral("table"));
  const auto time = [](auto&& action) {
    const auto t0 = std::chrono::steady_clock::now();
    action();
    QApplication::processEvents();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  const double failuresOnly = time([&] { window.CurrentSession().SetFailuresOnly(true); });
  const double allAgain = time([&] { window.CurrentSession().SetFailuresOnly(false); });
  const double compare = time([&] { window.CurrentSession().Compare("0000000000000000ffffffffffffffff"); });
  const double scroll = time([&] { table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum()); });
  std::printf("rows shown: %zu of %zu\n", window.CurrentSession().RowCount(), rows);
  std::printf("taken in: %.2f s (%.0f rows/s)\n", seconds, static_cast<double>(rows) / seconds);
  std::printf("longest the event loop went unanswered during the run: %lld ms\n", static_cast<long long>(gapDuringRun));
  std::printf("failures only: %.1f ms, all again: %.1f ms, compare: %.1f ms, scroll to the end: %.1f ms\n",
              failuresOnly, allAgain, compare, scroll);
  std::printf("peak memory (VmHWM): %.1f MiB\n", static_cast<double>(PeakKiB()) / 1024.0);
  std::fflush(stdout);
  return 0;
}

class QuietView : public filewindow::View {
 public:
  void BeginInsertRows(size_t, size_t) override {}
  void EndInsertRows() override {}
  void BeginResetRows() override {}
  void EndResetRows() override {}
  void RowsChanged(size_t, size_t) override {}
  void StatusChanged() override {}
};

int Check(const std::vector<std::string>& lists) {
  QuietView view;
  filewindow::Session session(view, filewindow::FileWorkRunners());
  const auto started = std::chrono::steady_clock::now();
  session.StartCheck(lists);
  while (session.Running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(filewindow::FilesWindow::kPumpMilliseconds));
    session.Pump();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%.3f s\n%s\n%s\n", seconds, session.SummaryText().c_str(), session.Progress().text.c_str());
  return session.Counts().failed + session.Counts().missing + session.Counts().unreadable == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "smooth") return Smooth(argc, argv, argc > 2 ? std::stoul(argv[2]) : 200000);
  if (mode == "check" && argc > 2) return Check(std::vector<std::string>(argv + 2, argv + argc));
  std::fputs("usage: filewindow_bench smooth [ROWS] | check LIST...\n", stderr);
  return 2;
}
