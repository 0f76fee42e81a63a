#include "core/console.hpp"

#include <cstdio>

#include "core/quoting.hpp"

namespace md5twin::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kProgressThreshold = int64_t{64} << 20;  // inputs larger than this show progress
constexpr auto kProgressPeriod = std::chrono::milliseconds(250);
constexpr size_t kDefaultColumns = 80;

std::string HumanBytes(double bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int u = 0;
  while (bytes >= 1024.0 && u < 4) {
    bytes /= 1024.0;
    ++u;
  }
  char text[32];
  std::snprintf(text, sizeof text, u == 0 ? "%.0f %s" : "%.1f %s", bytes, units[u]);
  return text;
}

}  // namespace

Console::Console(System& system)
    : system_(system),
      errTerminal_(system.IsTerminal(System::Stream::Err)),
      outTerminal_(system.IsTerminal(System::Stream::Out)) {
  pending_.reserve(kWholeWrite);
}

Console::~Console() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (display_.joinable()) display_.join();
}

void Console::Out(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!bytes.empty()) {
    outGiven_ = true;
    lastOut_ = bytes.back();
  }
  const bool wiped = WipeLocked();
  if (pending_.size() + bytes.size() > kWholeWrite) FlushLocked();
  if (bytes.size() > kWholeWrite) {
    WriteOutLocked(bytes);  // too long to stay whole anyway: on its own, without a copy
  } else {
    pending_.append(bytes);
  }
  // On a terminal each line shows at once, as a line-buffered stream would show it.
  if (wiped || outTerminal_) FlushLocked();
}

void Console::Err(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  WipeLocked();
  FlushLocked();
  system_.Write(System::Stream::Err, bytes);
}

void Console::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  FlushLocked();
}

int Console::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  FlushLocked();
  return outError_;
}

std::unique_ptr<Progress> Console::StartProgress(const std::string& name, int64_t size) {
  if (!errTerminal_ || size <= kProgressThreshold) return nullptr;
  auto e = std::make_shared<ProgressLine>();
  e->name = QuoteForMessage(name);
  e->size = size;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    active_.push_back(e);
    if (!display_.joinable()) display_ = std::thread([this] { DisplayLoop(); });
  }
  return std::make_unique<Progress>(*this, std::move(e));
}

void Console::Remove(const std::shared_ptr<ProgressLine>& e) {
  std::lock_guard<std::mutex> lock(mutex_);
  active_.remove(e);
  if (active_.empty()) WipeLocked();
}

// Clears the progress line if one is shown; returns whether one was.
bool Console::WipeLocked() {
  if (shownWidth_ == 0) return false;
  std::string blank(shownWidth_ + 2, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  system_.Write(System::Stream::Err, blank);
  shownWidth_ = 0;
  return true;
}

void Console::FlushLocked() {
  WriteOutLocked(pending_);
  pending_.clear();
}

// After a failed write standard output takes nothing more; the failure is reported at the end.
void Console::WriteOutLocked(std::string_view bytes) {
  if (outError_ == 0 && !bytes.empty()) outError_ = system_.Write(System::Stream::Out, bytes);
}

void Console::DisplayLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    wake_.wait_for(lock, kProgressPeriod, [this] { return stop_; });
    if (stop_ || active_.empty()) continue;
    const ProgressLine& e = *active_.front();
    const double seconds = std::chrono::duration<double>(Clock::now() - e.start).count();
    if (seconds < 0.2) continue;
    const double done = static_cast<double>(e.done.load(std::memory_order_relaxed));
    const double percent = e.size > 0 ? 100.0 * done / static_cast<double>(e.size) : 0.0;
    char figures[96];
    std::snprintf(figures, sizeof figures, " (%.0f%%), %.1f MB/s", percent, done / 1e6 / seconds);
    std::string line = e.name + ": " + HumanBytes(done) + " of " + HumanBytes(static_cast<double>(e.size)) + figures;
    const size_t reported = system_.TerminalColumns();
    const size_t columns = reported > 1 ? reported : kDefaultColumns;
    if (line.size() > columns - 1) line.resize(columns - 1);
    std::string out = "\r" + line;
    if (line.size() < shownWidth_) out += std::string(shownWidth_ - line.size(), ' ') + "\r" + line;
    FlushLocked();
    system_.Write(System::Stream::Err, out);
    shownWidth_ = line.size();
  }
}

}  // namespace md5twin::cli
