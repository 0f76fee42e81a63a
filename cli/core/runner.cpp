/*
 * Two of the three runners work entirely on the submitting thread: one handles a job at once, the
 * other collects a window of jobs and drains it. The threaded one puts each job into a
 * submission-order queue and, unless it must run in turn, also into a queue for workers, both
 * sharing one slot. The submitting thread emits from the head of the first queue, waiting there
 * for the slot's done flag. Finish must be called to emit what is still queued, as destruction
 * emits nothing.
 */
#include "core/runner.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace md5twin::cli {
namespace {

// Jobs that may be in work ahead of the one to be emitted, per thread.
constexpr size_t kAheadPerThread = 2;

class InOrder final : public Runner {
 public:
  void Submit(Job job) override {
    if (job.work) job.work();
    if (job.emit) job.emit();
  }
  void Finish() override {}
};

class Serial final : public Runner {
 public:
  // Zero jobs count as one, so the window is at least 2; 3 jobs give 6.
  explicit Serial(unsigned jobs) : window_(kAheadPerThread * (jobs == 0 ? 1 : jobs)) {}
  ~Serial() override = default;

  void Submit(Job job) override {
    pending_.push_back(std::move(job));
    if (pending_.size() == window_) Drain();
  }
  void Finish() override { Drain(); }

 private:
  void Drain() {
    // In-turn jobs are skipped here and work in the second loop, after the emits of all earlier
    // jobs.
    for (size_t i = pending_.size(); i-- > 0;)
      if (!pending_[i].inTurn && pending_[i].work) pending_[i].work();
    for (Job& job : pending_) {
      if (job.inTurn && job.work) job.work();
      if (job.emit) job.emit();
    }
    pending_.clear();
  }

  const size_t window_;
  std::vector<Job> pending_;
};

class Threads final : public Runner {
 public:
  explicit Threads(unsigned jobs) : window_(kAheadPerThread * jobs) {
    workers_.reserve(jobs);
    for (unsigned i = 0; i < jobs; ++i) workers_.emplace_back([this] { WorkLoop(); });
  }

  // Workers leave only once the waiting queue is empty, so work already handed over still runs
  // before the joins return.
  ~Threads() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    work_.notify_all();
    for (std::thread& w : workers_) w.join();
  }

  void Submit(Job job) override {
    while (order_.size() >= window_) EmitHead();
    auto slot = std::make_shared<Slot>();
    slot->job = std::move(job);
    order_.push_back(slot);
    if (!slot->job.inTurn) {
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_.push_back(slot);
      work_.notify_one();
    }
  }

  void Finish() override {
    while (!order_.empty()) EmitHead();
  }

 private:
  struct Slot {
    Job job;
    bool done = false;
  };

  void WorkLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      std::shared_ptr<Slot> slot = std::move(waiting_.front());
      waiting_.pop_front();
      // The lock is released during the work so that other workers and Submit can proceed.
      lock.unlock();
      if (slot->job.work) slot->job.work();
      lock.lock();
      slot->done = true;
      finished_.notify_all();
    }
  }

  void EmitHead() {
    std::shared_ptr<Slot> head = std::move(order_.front());
    order_.pop_front();
    if (head->job.inTurn) {
      if (head->job.work) head->job.work();
    } else {
      // Reading the flag under the mutex also makes the worker's results visible to emit, which
      // runs after the lock is released.
      std::unique_lock<std::mutex> lock(mutex_);
      finished_.wait(lock, [&] { return head->done; });
    }
    if (head->job.emit) head->job.emit();
  }

  const size_t window_;
  std::deque<std::shared_ptr<Slot>> order_;  // submitted, not yet emitted (this thread only)
  std::mutex mutex_;
  std::condition_variable work_, finished_;
  std::deque<std::shared_ptr<Slot>> waiting_;  // not yet taken by a worker
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

std::unique_ptr<Runner> ThreadRunner(unsigned jobs) {
  if (jobs <= 1) return std::make_unique<InOrder>();
  return std::make_unique<Threads>(jobs);
}

std::unique_ptr<Runner> SerialRunner(unsigned jobs) { return std::make_unique<Serial>(jobs); }

}  // namespace md5twin::cli
