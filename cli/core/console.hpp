// Standard output, standard error and the run's progress line, as md5twin writes them.
//
// Standard output is gathered in whole lines (or NUL-ended records) and written in pieces of at
// most kWholeWrite bytes that end at a line's end: a pipe keeps a write of up to that size in one
// piece even when other processes write to the same pipe (as with `xargs -P`), so no line is ever
// cut by another writer's. Everything on standard output is written before any message on
// standard error, and a progress line on a terminal is wiped before anything else appears.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "filework/system.hpp"
#include "core/file_work.hpp"

namespace md5twin::cli {

// PIPE_BUF on Linux; the least any system md5twin runs on keeps whole.
inline constexpr size_t kWholeWrite = 4096;

class Console {
 public:
  explicit Console(System& system);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // `bytes` is one or more whole lines; they stay in one write when they fit.
  void Out(std::string_view bytes);
  void Err(std::string_view bytes);
  // Writes what standard output holds now, as before a wait whose length nobody knows.
  void Flush();
  // Writes what standard output still holds; returns 0 or the error number of the first failed write.
  int Finish();
  // Whether what was given to standard output ends after its last newline (a -z record): md5sum's
  // line-buffered output still holds that tail when it exits.
  bool EndsAfterLastNewline() const { return outGiven_ && lastOut_ != '\n'; }

  // How far the run has come, from any thread: on a terminal, standard error shows it in one line
  // (files and bytes done of those known, the rate, the time left) once the run has lasted a
  // moment and has more than one file or a large one; nothing when standard error is no terminal.
  void ShowProgress(const Progress& progress);
  bool ShowsProgress() const { return errTerminal_; }
  // The run is over: its progress line goes.
  void EndProgress();

 private:
  bool WipeLocked();
  void FlushLocked();
  void WriteOutLocked(std::string_view bytes);

  System& system_;
  const bool errTerminal_;
  const bool outTerminal_;
  std::mutex mutex_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point shown_{};  // when the line was last written
  bool ended_ = false;
  size_t shownWidth_ = 0;
  std::string pending_;  // whole lines of standard output not yet written
  int outError_ = 0;
  bool outGiven_ = false;  // some byte was given to standard output
  char lastOut_ = 0;       // the last of them
};

// The progress line for `progress` after `seconds` of the run: "3 of 12 files, 1.2 GiB of 4.0 GiB
// (30%), 310.5 MB/s, 9 s left"; "of 12+ files" while more may come.
std::string ProgressLine(const Progress& progress, double seconds);

}  // namespace md5twin::cli
