// A run that hands out a make's entries as fast as it can (a file in 997 unreadable), for measuring
// how a window takes many rows: shared by the Qt and the Win32 window's benchmarks.
#pragma once

#include <cstddef>
#include <cstdio>

#include "filework/FileWork.hpp"

namespace md5twin::bench {

inline filework::RunResult FastRun(size_t rows, filework::Events& events, const filework::StopFlag& stop) {
  filework::RunResult result;
  filework::Progress progress;
  progress.filesKnown = rows;
  progress.complete = true;
  filework::Entry e;
  e.outcome = filework::Outcome::Ok;
  for (size_t i = 0; i < rows && !stop.Requested(); ++i) {
    e.index = i;
    char name[96];
    std::snprintf(name, sizeof name, "/home/user/Pictures/Archive/%04zu/%02zu/IMG_%07zu.jpg", i / 5000, i / 100 % 50, i);
    e.name = name;
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016zx%016zx", static_cast<size_t>(i * 0x9e3779b97f4a7c15ULL), ~i);
    e.actual = hex;
    e.outcome = i % 997 == 0 ? filework::Outcome::Unreadable : filework::Outcome::Ok;
    e.error = e.outcome == filework::Outcome::Ok ? "" : "Permission denied";
    if (e.outcome != filework::Outcome::Ok) e.actual.clear();
    e.bytes = 100000 + i % 5000;
    events.OnEntry(e);
    progress.filesDone = i + 1;
    progress.bytesDone += e.bytes;
    progress.bytesKnown = progress.bytesDone;
    if (i % 256 == 0) events.OnProgress(progress);
  }
  events.OnProgress(progress);
  return result;
}

}  // namespace md5twin::bench
