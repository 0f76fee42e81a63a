// Standard output, standard error and the progress line, as md5twin writes them.
//
// Standard output is gathered in whole lines (or NUL-ended records) and written in pieces of at
// most kWholeWrite bytes that end at a line's end: a pipe keeps a write of up to that size in one
// piece even when other processes write to the same pipe (as with `xargs -P`), so no line is ever
// cut by another writer's. Everything on standard output is written before any message on
// standard error, and a progress line on a terminal is wiped before anything else appears.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/system.hpp"

namespace md5twin::cli {

// PIPE_BUF on Linux; the least any system md5twin runs on keeps whole.
inline constexpr size_t kWholeWrite = 4096;

// Shows how far the digest of one large input has come; gone when the digest ends.
class Progress;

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

  // A progress display for the digest of `name`, or null when none is shown (standard error is no
  // terminal, or the input is small).
  std::unique_ptr<Progress> StartProgress(const std::string& name, int64_t size);

 private:
  friend class Progress;
  struct ProgressLine {
    std::string name;
    int64_t size = 0;
    std::atomic<uint64_t> done{0};
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  };

  void Remove(const std::shared_ptr<ProgressLine>& e);
  bool WipeLocked();
  void FlushLocked();
  void WriteOutLocked(std::string_view bytes);
  void DisplayLoop();

  System& system_;
  const bool errTerminal_;
  const bool outTerminal_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread display_;
  bool stop_ = false;
  std::list<std::shared_ptr<ProgressLine>> active_;
  size_t shownWidth_ = 0;
  std::string pending_;  // whole lines of standard output not yet written
  int outError_ = 0;
  bool outGiven_ = false;  // some byte was given to standard output
  char lastOut_ = 0;       // the last of them
};

class Progress {
 public:
  Progress(Console& console, std::shared_ptr<Console::ProgressLine> entry) : console_(console), entry_(std::move(entry)) {}
  ~Progress() { console_.Remove(entry_); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void Advance(size_t bytes) { entry_->done.fetch_add(bytes, std::memory_order_relaxed); }

 private:
  Console& console_;
  std::shared_ptr<Console::ProgressLine> entry_;
};

}  // namespace md5twin::cli
