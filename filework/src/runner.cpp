#include "filework/runner.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "filework/file_scheduler.hpp"
#include "filework/lane_pool.hpp"

namespace md5twin::filework {
namespace {

// Jobs that may be in work ahead of the one to be emitted, per thread, and per lane of a thread for
// files, so that every lane of every worker can have a file while the window stays bounded.
constexpr size_t kAheadPerThread = 2;
// What the files waiting to be emitted may take in memory, told by their names' bytes: a waiting
// file holds no descriptor and no buffer, only its name and its bookkeeping. A wide window lets the
// big files of a shuffled list be found early and run side by side in the lanes, largest first,
// rather than come a few at a time and each hold up every line behind it (kept in order) while the
// other threads run dry; bounding it by bytes rather than by a count keeps long names from taking
// more.
constexpr size_t kWindowBytes = size_t{12} << 20;
// A waiting file's bookkeeping besides its name (the job, its input and outcome, its emit), about.
constexpr size_t kFileBytes = 640;

int LanesOf(const RunShape& shape) { return shape.lanes > 0 ? shape.lanes : shape.engine.LanesPerThread(); }

// The jobs submitted and not yet emitted: files weigh their bytes in memory (or one each, in a
// window of so many files), and a job of any other kind (which may read a stream or wait on something
// outside) weighs so much that at most kAheadPerThread of those a thread wait ahead.
class Window {
 public:
  Window(size_t limit, size_t threads, bool byBytes)
      : limit_(limit), other_(std::max<size_t>(1, (limit + kAheadPerThread * threads - 1) / (kAheadPerThread * threads))),
        byBytes_(byBytes) {}
  size_t Weight(const Job& job) const {
    if (const LaneFile* file = job.File()) return byBytes_ ? kFileBytes + 2 * file->input->name.size() : 1;
    return other_;
  }
  bool Full(size_t weight) const { return weight >= limit_; }

 private:
  size_t limit_;
  size_t other_;  // the weight of a job but a file
  bool byBytes_;
};

// The window of a run on worker threads: every lane of every worker can have a file.
Window ThreadsWindow(size_t threads, size_t lanes) {
  return Window(std::max(kWindowBytes, kAheadPerThread * threads * lanes * kFileBytes), threads, true);
}
// One thread takes its files in the order given, and digests none until the window is full or the
// run asks for every line so far: a window of the memory of some 4,000 files of short names (taking
// them in order, it has nothing to gain from reading further ahead).
constexpr size_t kOneThreadWindowBytes = size_t{4096} * kFileBytes;

// One thread does everything. Jobs without a file run and emit at once when nothing waits before
// them; files go through one pool of lanes, and each result is emitted as soon as it and everything
// before it are done. At most the window's jobs wait to be emitted; with `lastFirst` the files of
// the window enter the lanes last first, as threads may take them.
class SubmittingThreadRunner final : public Runner {
 public:
  SubmittingThreadRunner(int lanes, Window window, bool lastFirst, const FileEngine& engine)
      : window_(window), lastFirst_(lastFirst), pool_(lanes, engine) {}

  void Submit(Job job) override {
    if (!job.File() && order_.empty()) {
      job.RunWork();
      if (job.emit) job.emit();
      return;
    }
    auto submitted = std::make_shared<SubmittedJob>();
    submitted->job = std::move(job);
    weight_ += window_.Weight(submitted->job);
    order_.push_back(submitted);
    if (submitted->job.File()) waiting_.push_back(submitted);
    if (!lastFirst_) EmitReady();
    while (window_.Full(weight_)) Advance();
  }

  void Finish() override {
    EmitReady();
    while (!order_.empty()) Advance();
  }

 private:
  struct SubmittedJob {
    Job job;
    bool done = false;
  };

  // Moves the files on and emits what became ready.
  void Advance() {
    while (pool_.HasRoom() && !waiting_.empty()) {
      std::shared_ptr<SubmittedJob> submitted = lastFirst_ ? std::move(waiting_.back()) : std::move(waiting_.front());
      if (lastFirst_) {
        waiting_.pop_back();
      } else {
        waiting_.pop_front();
      }
      pool_.Add(submitted->job.File()->input, [submitted] { submitted->done = true; });
    }
    pool_.Step();
    EmitReady();
  }

  void EmitReady() {
    while (!order_.empty()) {
      SubmittedJob& head = *order_.front();
      if (head.job.File()) {
        if (!head.done) return;
      } else {
        head.job.RunWork();
      }
      if (head.job.emit) head.job.emit();
      weight_ -= window_.Weight(head.job);
      order_.pop_front();
    }
  }

  const Window window_;
  const bool lastFirst_;
  size_t weight_ = 0;
  std::deque<std::shared_ptr<SubmittedJob>> order_;    // submitted, not yet emitted
  std::deque<std::shared_ptr<SubmittedJob>> waiting_;  // files not yet in a lane
  LanePool pool_;
};

// Worker threads, each with a pool of lanes, and the submitting thread, which emits in order. Which
// worker takes which file is the scheduler's to say; the workers only ask it, under the lock, and
// run what it gives them.
class WorkerThreadRunner final : public Runner {
 public:
  explicit WorkerThreadRunner(RunShape shape)
      : lanes_(static_cast<size_t>(LanesOf(shape))),
        window_(ThreadsWindow(shape.threads, lanes_)),
        engine_(shape.engine),
        scheduler_(shape.threads, lanes_, shape.filesPerThread) {
    workers_.reserve(shape.threads);
    for (size_t w = 0; w < shape.threads; ++w) workers_.emplace_back([this, w] { WorkLoop(w); });
  }

  ~WorkerThreadRunner() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      scheduler_.Close();
    }
    work_.notify_all();
    for (std::thread& w : workers_) w.join();
  }

  void Submit(Job job) override {
    // What is done at the head goes out now: the first line as soon as it is known.
    EmitDone();
    const size_t weight = window_.Weight(job);
    while (window_.Full(weight_)) EmitHead();
    if (const LaneFile* file = job.File()) {
      // Started ahead: in work already, or done; its emit waits for its turn like any other.
      if (const auto s = started_.find(file->input.get()); s != started_.end()) {
        std::shared_ptr<SubmittedJob> submitted = std::move(s->second);
        started_.erase(s);
        submitted->job.emit = std::move(job.emit);  // the workers touch only its work
        order_.push_back(std::move(submitted));
        weight_ += weight;
        return;
      }
    }
    auto submitted = std::make_shared<SubmittedJob>();
    submitted->job = std::move(job);
    order_.push_back(submitted);
    weight_ += weight;
    if (submitted->job.InTurn()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (const LaneFile* file = submitted->job.File()) {
        AddFile(submitted, file->input->size);
        // Files are announced to the workers a lane pool's worth at a time: woken for each file, a
        // worker would take one, and on small files spend a Step's opens, reads and closes on it.
        // The rest are announced before this thread waits (EmitHead) and when the run asks for
        // every line so far (Finish), which it does before any read of its input that may wait.
        if (++unannounced_ < lanes_) return;
        unannounced_ = 0;
      } else {
        waiting_.push_back(submitted);
        unannounced_ = 0;
      }
    }
    work_.notify_one();
  }

  void Finish() override {
    Announce();
    while (!order_.empty()) EmitHead();
  }

  bool Start(const std::shared_ptr<LaneInput>& input) override {
    auto submitted = std::make_shared<SubmittedJob>();
    submitted->job.work = LaneFile{input};
    started_.emplace(input.get(), submitted);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      AddFile(submitted, input->size);
      // Announced as submitted files are: a worker woken for the first of a few big files named
      // together would take it alone before the others are known.
      if (++unannounced_ < lanes_) return true;
      unannounced_ = 0;
    }
    work_.notify_one();
    return true;
  }

  bool WouldWait() override {
    EmitDone();
    if (!window_.Full(weight_)) return false;
    Announce();  // the workers go on while this thread looks ahead
    return true;
  }

 private:
  struct SubmittedJob {
    Job job;
    std::atomic<bool> done{false};  // set under the lock; read without it by the emitting thread
    FileScheduler::Taken file;      // files: as the scheduler gave it out
  };

  // Worker `w`: takes what the scheduler gives it, runs it, and moves its lanes on; it blocks only
  // when none of its lanes has work.
  void WorkLoop(size_t w) {
    LanePool pool(static_cast<int>(lanes_), engine_);
    std::vector<FileScheduler::Taken> files;
    std::vector<std::shared_ptr<SubmittedJob>> taken;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!pool.Busy()) {
        // An idle worker starts on files once they are announced; a busy one takes what waits.
        work_.wait(lock, [&] {
          return scheduler_.Closing() || !waiting_.empty() || (scheduler_.Offers(w) && scheduler_.Waiting() > unannounced_);
        });
        if (waiting_.empty() && scheduler_.Waiting() == 0) return;
      }
      taken.assign(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.end()));
      waiting_.clear();
      files.clear();
      scheduler_.Take(w, files);
      for (const FileScheduler::Taken& file : files) {
        const auto f = files_.find(file.id);
        f->second->file = file;
        taken.push_back(std::move(f->second));
        files_.erase(f);
      }
      if (!files.empty() && scheduler_.Waiting() != 0) work_.notify_all();  // it may be another's turn now
      lock.unlock();
      for (const std::shared_ptr<SubmittedJob>& submitted : taken) {
        if (const LaneFile* file = submitted->job.File()) {
          pool.Add(file->input, [this, w, submitted] { MarkDone(*submitted, w); });
        } else {
          submitted->job.RunWork();
          MarkDone(*submitted, w);
        }
      }
      taken.clear();
      pool.Step();
      lock.lock();
    }
  }

  void MarkDone(SubmittedJob& submitted, size_t w) {
    bool idle = false, awaited = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      submitted.done.store(true, std::memory_order_release);
      awaited = &submitted == awaited_;
      if (submitted.job.File()) {
        scheduler_.Done(w, submitted.file);
        idle = scheduler_.Files(w) == 0 && scheduler_.Waiting() != 0;
      }
    }
    // Only the job the emitting thread waits for wakes it: on tiny files a wake for each file's end
    // was most of the run's system calls.
    if (awaited) finished_.notify_one();
    if (idle) work_.notify_all();  // with one busy worker fewer, idle workers may take files now
  }

  // Hands a file to the scheduler (under the lock).
  void AddFile(const std::shared_ptr<SubmittedJob>& submitted, int64_t size) {
    const uint64_t id = nextFile_++;
    files_.emplace(id, submitted);
    scheduler_.Add(id, static_cast<uint64_t>(std::max<int64_t>(0, size)));
  }

  // Emits the jobs at the head that are done.
  void EmitDone() {
    while (!order_.empty() && !order_.front()->job.InTurn() && order_.front()->done.load(std::memory_order_acquire))
      EmitHead();
  }

  // Wakes the workers for the files not yet announced.
  void Announce() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (unannounced_ == 0) return;
      unannounced_ = 0;
    }
    work_.notify_all();
  }

  void EmitHead() {
    std::shared_ptr<SubmittedJob> head = std::move(order_.front());
    order_.pop_front();
    weight_ -= window_.Weight(head->job);
    // Before this thread works or waits, the workers know every file it submitted: one of them
    // may be what the wait is for, or what another program waits for before it writes what this
    // thread reads.
    if (head->job.InTurn() || !head->done.load(std::memory_order_acquire)) Announce();
    if (head->job.InTurn()) {
      head->job.RunWork();
    } else {
      std::unique_lock<std::mutex> lock(mutex_);
      awaited_ = head.get();
      finished_.wait(lock, [&] { return head->done.load(std::memory_order_relaxed); });
      awaited_ = nullptr;
    }
    if (head->job.emit) head->job.emit();
  }

  const size_t lanes_;
  const Window window_;
  const FileEngine engine_;
  size_t weight_ = 0;                                // of the jobs in order_
  std::deque<std::shared_ptr<SubmittedJob>> order_;  // submitted, not yet emitted (this thread only)
  // Files started ahead and not yet submitted, by their input (this thread only).
  std::unordered_map<const LaneInput*, std::shared_ptr<SubmittedJob>> started_;
  std::mutex mutex_;
  std::condition_variable work_, finished_;
  const SubmittedJob* awaited_ = nullptr;  // the job the emitting thread waits for, if any (under the lock)
  size_t unannounced_ = 0;                 // files submitted since the workers were last woken (under the lock)
  FileScheduler scheduler_;
  std::deque<std::shared_ptr<SubmittedJob>> waiting_;                     // work but files, not yet taken
  std::unordered_map<uint64_t, std::shared_ptr<SubmittedJob>> files_;  // files not yet taken, by id
  uint64_t nextFile_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace

std::unique_ptr<Runner> ThreadRunner(RunShape shape) {
  const int lanes = LanesOf(shape);
  if (shape.threads <= 1)
    return std::make_unique<SubmittingThreadRunner>(
        lanes, Window(std::max(kOneThreadWindowBytes, kAheadPerThread * static_cast<size_t>(lanes) * kFileBytes), 1, true),
        false, shape.engine);
  return std::make_unique<WorkerThreadRunner>(shape);
}

std::unique_ptr<Runner> SerialRunner(RunShape shape) {
  const auto lanes = static_cast<size_t>(LanesOf(shape));
  const size_t threads = std::max(1u, shape.threads);
  return std::make_unique<SubmittingThreadRunner>(static_cast<int>(lanes), Window(kAheadPerThread * threads * lanes, threads, false),
                                                  true, shape.engine);
}

}  // namespace md5twin::filework
