// md5twin's side of the operating system: file descriptors, the terminal, the progress line and
// the worker threads. Everything else lives in the core library.
#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "core/program.hpp"
#include "core/quoting.hpp"

namespace md5twin::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kProgressThreshold = int64_t{64} << 20;  // inputs larger than this show progress
constexpr auto kProgressPeriod = std::chrono::milliseconds(250);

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

// Writes all of `bytes` to `fd` with write(2), again after a signal or a short write. Returns 0 or
// the errno value of the failure.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// The most a write may hold when its lines must stay whole. A pipe keeps a write of up to PIPE_BUF
// bytes in one piece even when other processes write to the same pipe (as with `xargs -P`), so the
// lines of standard output are gathered into writes of whole lines no longer than that.
constexpr size_t kWholeWrite = PIPE_BUF;

// Standard output and the one progress line on standard error. All writes to both pass through
// here, so that the progress line is wiped before anything else appears on the terminal and that
// standard output goes out before any message on standard error.
class Console {
 public:
  Console() : terminal_(isatty(STDERR_FILENO) == 1), outTerminal_(isatty(STDOUT_FILENO) == 1) {
    pending_.reserve(kWholeWrite);
  }
  ~Console() { StopDisplay(); }

  struct Entry {
    std::string name;
    int64_t size = 0;
    std::atomic<uint64_t> done{0};
    Clock::time_point start = Clock::now();
  };

  bool Terminal() const { return terminal_; }

  // `bytes` is one or more whole lines (or NUL-ended records); they stay in one write when they fit.
  void Out(std::string_view bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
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

  void Err(std::string_view bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    WipeLocked();
    FlushLocked();
    WriteAll(STDERR_FILENO, bytes);
  }

  // Writes what standard output still holds; returns 0 or the errno value of the first failed write.
  int Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    FlushLocked();
    return outError_;
  }

  std::shared_ptr<Entry> Add(const std::string& name, int64_t size) {
    auto e = std::make_shared<Entry>();
    e->name = QuoteForMessage(name);
    e->size = size;
    std::lock_guard<std::mutex> lock(mutex_);
    active_.push_back(e);
    if (!display_.joinable()) display_ = std::thread([this] { DisplayLoop(); });
    return e;
  }

  void Remove(const std::shared_ptr<Entry>& e) {
    std::lock_guard<std::mutex> lock(mutex_);
    active_.remove(e);
    if (active_.empty()) WipeLocked();
  }

 private:
  // Clears the progress line if one is shown; returns whether one was.
  bool WipeLocked() {
    if (shownWidth_ == 0) return false;
    std::string blank(shownWidth_ + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    WriteAll(STDERR_FILENO, blank);
    shownWidth_ = 0;
    return true;
  }

  void FlushLocked() {
    WriteOutLocked(pending_);
    pending_.clear();
  }

  // After a failed write standard output takes nothing more; the failure is reported at the end.
  void WriteOutLocked(std::string_view bytes) {
    if (outError_ == 0 && !bytes.empty()) outError_ = WriteAll(STDOUT_FILENO, bytes);
  }

  void DisplayLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      wake_.wait_for(lock, kProgressPeriod, [this] { return stop_; });
      if (stop_ || active_.empty()) continue;
      const Entry& e = *active_.front();
      const double seconds = std::chrono::duration<double>(Clock::now() - e.start).count();
      if (seconds < 0.2) continue;
      const double done = static_cast<double>(e.done.load(std::memory_order_relaxed));
      const double percent = e.size > 0 ? 100.0 * done / static_cast<double>(e.size) : 0.0;
      char figures[96];
      std::snprintf(figures, sizeof figures, " (%.0f%%), %.1f MB/s", percent, done / 1e6 / seconds);
      std::string line = e.name + ": " + HumanBytes(done) + " of " + HumanBytes(static_cast<double>(e.size)) + figures;
      winsize ws{};
      const size_t columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 ? ws.ws_col : 80;
      if (line.size() > columns - 1) line.resize(columns - 1);
      std::string out = "\r" + line;
      if (line.size() < shownWidth_) out += std::string(shownWidth_ - line.size(), ' ') + "\r" + line;
      FlushLocked();
      WriteAll(STDERR_FILENO, out);
      shownWidth_ = line.size();
    }
  }

  void StopDisplay() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (display_.joinable()) display_.join();
  }

  const bool terminal_;     // standard error
  const bool outTerminal_;  // standard output
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread display_;
  bool stop_ = false;
  std::list<std::shared_ptr<Entry>> active_;
  size_t shownWidth_ = 0;
  std::string pending_;  // whole lines of standard output not yet written
  int outError_ = 0;
};

class ConsoleProgress final : public Progress {
 public:
  ConsoleProgress(Console& c, std::shared_ptr<Console::Entry> e) : console_(c), entry_(std::move(e)) {}
  ~ConsoleProgress() override { console_.Remove(entry_); }
  void Advance(size_t bytes) override { entry_->done.fetch_add(bytes, std::memory_order_relaxed); }

 private:
  Console& console_;
  std::shared_ptr<Console::Entry> entry_;
};

class PosixSystem final : public System {
 public:
  Opened Open(const std::string& name) override {
    Opened r;
    int fd = STDIN_FILENO;
    if (name != "-") {
      do {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) {
        r.error = errno;
        return r;
      }
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      r.size = static_cast<int64_t>(st.st_size);
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    r.handle = fd;
    return r;
  }

  long Read(int handle, uint8_t* buffer, size_t size, int& error) override {
    for (;;) {
      const ssize_t n = ::read(handle, buffer, size);
      if (n >= 0) return static_cast<long>(n);
      if (errno != EINTR) {
        error = errno;
        return -1;
      }
    }
  }

  void Close(int handle) override {
    if (handle > STDERR_FILENO) ::close(handle);
  }

  void Out(std::string_view bytes) override { console_.Out(bytes); }
  void Err(std::string_view bytes) override { console_.Err(bytes); }

  unsigned Cores() override { return std::max(1u, std::thread::hardware_concurrency()); }

  void RunInOrder(unsigned jobs, const std::function<std::unique_ptr<Task>()>& next) override {
    if (jobs <= 1) {
      while (std::unique_ptr<Task> t = next()) {
        t->Work();
        t->Emit();
      }
      return;
    }
    struct Slot {
      std::unique_ptr<Task> task;
      bool done = false;
    };
    std::mutex m;
    std::condition_variable work, finished;
    std::deque<std::shared_ptr<Slot>> waiting;  // not yet taken by a worker
    bool closing = false;
    std::vector<std::thread> workers;
    workers.reserve(jobs);
    for (unsigned i = 0; i < jobs; ++i) {
      workers.emplace_back([&] {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
          work.wait(lock, [&] { return closing || !waiting.empty(); });
          if (waiting.empty()) return;
          std::shared_ptr<Slot> slot = waiting.front();
          waiting.pop_front();
          lock.unlock();
          slot->task->Work();
          lock.lock();
          slot->done = true;
          finished.notify_all();
        }
      });
    }
    // Emit in order; keep at most a few tasks per worker ahead of the one being emitted.
    const size_t window = size_t{2} * jobs;
    std::deque<std::shared_ptr<Slot>> order;
    bool more = true;
    for (;;) {
      while (more && order.size() < window) {
        std::unique_ptr<Task> t = next();
        if (!t) {
          more = false;
          break;
        }
        auto slot = std::make_shared<Slot>();
        const bool serial = t->ReadsStandardInput();
        slot->task = std::move(t);
        order.push_back(slot);
        if (!serial) {
          std::lock_guard<std::mutex> lock(m);
          waiting.push_back(slot);
          work.notify_one();
        }
      }
      if (order.empty()) break;
      std::shared_ptr<Slot> head = order.front();
      order.pop_front();
      if (head->task->ReadsStandardInput()) {
        head->task->Work();
      } else {
        std::unique_lock<std::mutex> lock(m);
        finished.wait(lock, [&] { return head->done; });
      }
      head->task->Emit();
    }
    {
      std::lock_guard<std::mutex> lock(m);
      closing = true;
    }
    work.notify_all();
    for (std::thread& w : workers) w.join();
  }

  // Writes the rest of standard output: 0, or the errno value of the first failed write.
  int FinishOutput() { return console_.Finish(); }

  std::unique_ptr<Progress> StartProgress(const std::string& name, int64_t size) override {
    if (!console_.Terminal() || size <= kProgressThreshold) return nullptr;
    return std::make_unique<ConsoleProgress>(console_, console_.Add(name, size));
  }

 private:
  Console console_;
};

}  // namespace
}  // namespace md5twin::cli

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = 0;
  int outError = 0;
  {
    md5twin::cli::PosixSystem system;
    code = md5twin::cli::Main(args, system);
    outError = system.FinishOutput();
  }
  // Nothing goes to stdout through stdio; closing it still reports a descriptor that failed.
  if (outError != 0 || std::fclose(stdout) != 0) {
    std::fputs("md5twin: write error\n", stderr);
    return 1;
  }
  return code;
}
