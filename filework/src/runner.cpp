#include "filework/runner.hpp"

#include <algorithm>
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
// files (see Weight), so that every lane of every worker can have a file while the window stays
// bounded.
constexpr size_t kAheadPerThread = 2;
// Files waiting to be emitted, at least: a waiting file holds no descriptor and no buffer, only its
// name, and a wide window lets a big file start early, among the first, rather than hold up every
// line behind it (kept in order) while the other threads run dry.
constexpr size_t kMinWindow = 4096;

int LanesOf(const RunShape& shape) { return shape.lanes > 0 ? shape.lanes : shape.engine.Lanes(); }

size_t WindowOf(size_t threads, size_t lanes) { return std::max(kMinWindow, kAheadPerThread * threads * lanes); }

// A job's weight in the window: 1 for a file, `other` for a job of any other kind (which may read a
// stream or wait on something outside): at most kAheadPerThread of those a thread wait ahead.
size_t Weight(const Job& job, size_t other) { return job.File() ? 1 : other; }
size_t OtherWeight(size_t window, size_t threads) {
  const size_t ahead = kAheadPerThread * threads;
  return std::max<size_t>(1, (window + ahead - 1) / ahead);
}

// One thread does everything. Jobs without a file run and emit at once when nothing waits before
// them; files go through one pool of lanes, and each result is emitted as soon as it and everything
// before it are done. At most `window` jobs wait to be emitted; with `lastFirst` the files of the
// window enter the lanes last first, as threads may take them.
class SubmittingThreadRunner final : public Runner {
 public:
  SubmittingThreadRunner(int lanes, size_t window, size_t threadsAhead, bool lastFirst, const FileEngine& engine)
      : window_(window), other_(OtherWeight(window, threadsAhead)), lastFirst_(lastFirst), pool_(lanes, engine) {}

  void Submit(Job job) override {
    if (!job.File() && order_.empty()) {
      job.RunWork();
      if (job.emit) job.emit();
      return;
    }
    auto submitted = std::make_shared<SubmittedJob>();
    submitted->job = std::move(job);
    weight_ += Weight(submitted->job, other_);
    order_.push_back(submitted);
    if (submitted->job.File()) waiting_.push_back(submitted);
    if (!lastFirst_) EmitReady();
    while (weight_ >= window_) Advance();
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
      weight_ -= Weight(head.job, other_);
      order_.pop_front();
    }
  }

  const size_t window_;
  const size_t other_;  // the weight of a job but a file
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
        window_(WindowOf(shape.threads, lanes_)),
        other_(OtherWeight(window_, shape.threads)),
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
    const size_t weight = Weight(job, other_);
    while (weight_ >= window_) EmitHead();
    auto submitted = std::make_shared<SubmittedJob>();
    submitted->job = std::move(job);
    order_.push_back(submitted);
    weight_ += weight;
    if (submitted->job.InTurn()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (const LaneFile* file = submitted->job.File()) {
        const uint64_t id = nextFile_++;
        files_.emplace(id, submitted);
        scheduler_.Add(id, static_cast<uint64_t>(std::max<int64_t>(0, file->input->size)));
      } else {
        waiting_.push_back(submitted);
      }
    }
    work_.notify_one();
  }

  void Finish() override {
    while (!order_.empty()) EmitHead();
  }

 private:
  struct SubmittedJob {
    Job job;
    bool done = false;
    FileScheduler::Taken file;  // files: as the scheduler gave it out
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
        work_.wait(lock, [&] { return scheduler_.Closing() || !waiting_.empty() || scheduler_.Offers(w); });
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
    bool idle = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      submitted.done = true;
      if (submitted.job.File()) {
        scheduler_.Done(w, submitted.file);
        idle = scheduler_.Files(w) == 0 && scheduler_.Waiting() != 0;
      }
    }
    finished_.notify_all();
    if (idle) work_.notify_all();  // with one busy worker fewer, idle workers may take files now
  }

  void EmitHead() {
    std::shared_ptr<SubmittedJob> head = std::move(order_.front());
    order_.pop_front();
    weight_ -= Weight(head->job, other_);
    if (head->job.InTurn()) {
      head->job.RunWork();
    } else {
      std::unique_lock<std::mutex> lock(mutex_);
      finished_.wait(lock, [&] { return head->done; });
    }
    if (head->job.emit) head->job.emit();
  }

  const size_t lanes_;
  const size_t window_;
  const size_t other_;  // the weight of a job but a file
  const FileEngine engine_;
  size_t weight_ = 0;                                // of the jobs in order_
  std::deque<std::shared_ptr<SubmittedJob>> order_;  // submitted, not yet emitted (this thread only)
  std::mutex mutex_;
  std::condition_variable work_, finished_;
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
    return std::make_unique<SubmittingThreadRunner>(lanes, WindowOf(1, static_cast<size_t>(lanes)), 1, false, shape.engine);
  return std::make_unique<WorkerThreadRunner>(shape);
}

std::unique_ptr<Runner> SerialRunner(RunShape shape) {
  const auto lanes = static_cast<size_t>(LanesOf(shape));
  const size_t threads = std::max(1u, shape.threads);
  return std::make_unique<SubmittingThreadRunner>(static_cast<int>(lanes), kAheadPerThread * threads * lanes, threads, true, shape.engine);
}

}  // namespace md5twin::filework
