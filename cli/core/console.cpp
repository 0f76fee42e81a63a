#include "core/console.hpp"

#include <cstdio>


namespace md5twin::cli {
namespace {

using Clock = std::chrono::steady_clock;

// A run shows its progress once it has lasted kProgressDelay, with two files or more, or
// kProgressBytes; the line changes at most every kProgressPeriod.
constexpr auto kProgressDelay = std::chrono::seconds(1);
constexpr uint64_t kProgressBytes = uint64_t{64} << 20;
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

Console::~Console() = default;

void Console::Out(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The progress line is in the way only where the lines go to the same screen.
  if (outTerminal_) WipeLocked();
  if (pending_.size() + bytes.size() > kWholeWrite) FlushLocked();
  if (bytes.size() > kWholeWrite) {
    WriteOutLocked(bytes);  // too long to stay whole anyway: on its own, without a copy
  } else {
    pending_.append(bytes);
  }
  // On a terminal each line shows at once, as a line-buffered stream would show it.
  if (outTerminal_) FlushLocked();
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

void Console::ShowProgress(const Progress& progress) {
  if (!errTerminal_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const Clock::time_point now = Clock::now();
  if (ended_ || now - start_ < kProgressDelay || now - shown_ < kProgressPeriod) return;
  if (progress.filesKnown < 2 && progress.bytesKnown < kProgressBytes) return;
  shown_ = now;
  std::string line = ProgressLine(progress, std::chrono::duration<double>(now - start_).count());
  const size_t reported = system_.TerminalColumns();
  const size_t columns = reported > 1 ? reported : kDefaultColumns;
  if (line.size() > columns - 1) line.resize(columns - 1);
  std::string out = "\r" + line;
  if (line.size() < shownWidth_) out += std::string(shownWidth_ - line.size(), ' ') + "\r" + line;
  FlushLocked();
  system_.Write(System::Stream::Err, out);
  shownWidth_ = line.size();
}

void Console::EndProgress() {
  std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
  WipeLocked();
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

std::string ProgressLine(const Progress& p, double seconds) {
  const std::string more = p.complete ? "" : "+";
  std::string line = std::to_string(p.filesDone) + " of " + std::to_string(p.filesKnown) + more +
                     (p.filesKnown == 1 && p.complete ? " file" : " files");
  const auto done = static_cast<double>(p.bytesDone), known = static_cast<double>(p.bytesKnown);
  line += ", " + HumanBytes(done);
  if (p.bytesKnown > 0) {
    char percent[16];
    std::snprintf(percent, sizeof percent, " (%.0f%%)", 100.0 * done / known);
    line += " of " + HumanBytes(known) + more + percent;
  }
  if (seconds <= 0) return line;
  const double rate = done / seconds;
  char figures[32];
  std::snprintf(figures, sizeof figures, ", %.1f MB/s", rate / 1e6);
  line += figures;
  if (p.complete && rate > 0 && known > done) {
    const auto left = static_cast<uint64_t>((known - done) / rate + 0.5);
    char time[40];
    if (left < 60) {
      std::snprintf(time, sizeof time, ", %u s left", static_cast<unsigned>(left));
    } else if (left < 3600) {
      std::snprintf(time, sizeof time, ", %u min %02u s left", static_cast<unsigned>(left / 60), static_cast<unsigned>(left % 60));
    } else {
      std::snprintf(time, sizeof time, ", %u h %02u min left", static_cast<unsigned>(left / 3600),
                    static_cast<unsigned>(left / 60 % 60));
    }
    line += time;
  }
  return line;
}

}  // namespace md5twin::cli
