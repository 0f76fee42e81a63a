#include "filework/runner.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "filework/lane_pool.hpp"
#include "lanes/MessageLanes.hpp"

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
// Bytes in work and waiting, per busy worker, from which an idle worker joins in whatever the count
// of files: enough to pay for starting a thread many times over.
constexpr uint64_t kBytesToShare = uint64_t{4} << 20;

// Lane buffers all workers may hold at once: 16 MiB.
constexpr size_t kMaxLaneBuffers = (size_t{16} << 20) / lanes::MessageLanes::kDefaultBufferBytes;

// The largest lane count the engine is built for that is at most `n` (at least the smallest).
int LaneCountAtMost(size_t n) {
  int best = lanes::kLaneCounts[0];
  for (const int c : lanes::kLaneCounts)
    if (static_cast<size_t>(c) <= n) best = std::max(best, c);
  return best;
}

int LanesOf(const RunShape& shape) { return shape.lanes > 0 ? shape.lanes : shape.engine.LanesPerThread(); }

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

class WorkerThreadRunner final : public Runner {
 public:
  explicit WorkerThreadRunner(RunShape shape)
      : threads_(shape.threads),
        lanes_(static_cast<size_t>(LanesOf(shape))),
        filesPerThread_(std::clamp<size_t>(shape.filesPerThread, 1, lanes_)),
        window_(WindowOf(threads_, lanes_)),
        other_(OtherWeight(window_, threads_)),
        engine_(shape.engine) {
    workers_.reserve(threads_);
    for (size_t i = 0; i < threads_; ++i) workers_.emplace_back([this] { WorkLoop(); });
  }

  ~WorkerThreadRunner() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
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
    if (!submitted->job.InTurn()) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (submitted->job.File()) {
        submitted->seq = submitted_++;
        submitted->bytes = static_cast<uint64_t>(std::max<int64_t>(0, submitted->job.File()->input->size));
        waitingBytes_ += submitted->bytes;
        files_.push_back(submitted);
        std::push_heap(files_.begin(), files_.end(), LaterOrSmaller);
      } else {
        waiting_.push_back(submitted);
      }
      work_.notify_one();
    }
  }

  void Finish() override {
    while (!order_.empty()) EmitHead();
  }

 private:
  struct SubmittedJob {
    Job job;
    bool done = false;
    uint64_t seq = 0;   // files: the order they came in
    uint64_t bytes = 0;  // files: the size found before the open
    bool alone = false;  // files: digested alone on its worker (Alone)
  };

  // The order files are taken in: largest first (a big file started last would run alone at the
  // end, on one core), then in the order given. A heap whose top is the next to take.
  static bool LaterOrSmaller(const std::shared_ptr<SubmittedJob>& a, const std::shared_ptr<SubmittedJob>& b) {
    const int64_t sa = a->job.File()->input->size, sb = b->job.File()->input->size;
    return sa != sb ? sa < sb : a->seq > b->seq;
  }
  std::shared_ptr<SubmittedJob> TakeLargestFile() {
    std::pop_heap(files_.begin(), files_.end(), LaterOrSmaller);
    std::shared_ptr<SubmittedJob> submitted = std::move(files_.back());
    files_.pop_back();
    return submitted;
  }

  // Whether a file of `bytes` should run alone on a worker, at one stream's full speed, rather than
  // at a lane's share of it among many: when it is most of a thread's share of all the bytes in
  // work and waiting, its own time would be the run's (a big file among small ones). A small file
  // is never worth a thread.
  bool Alone(uint64_t bytes) const {
    return threads_ > 1 && bytes >= kBytesToShare && bytes * threads_ * 4 >= (inWorkBytes_ + waitingBytes_) * 3;
  }

  // `held`: the bytes of the files the worker holds, when the submitted is its file.
  void MarkDone(SubmittedJob& submitted, uint64_t* held = nullptr) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      submitted.done = true;
      if (submitted.job.File()) {
        --inWork_;
        inWorkBytes_ -= submitted.bytes;
        if (held) *held -= submitted.bytes;
      }
    }
    finished_.notify_all();
  }

  // Whether a worker whose lanes are all idle may take a file: when every busy worker has the
  // files a thread digests at full speed, or enough bytes to share (or the run is closing).
  bool IdleMayTakeFiles() const {
    return closing_ || inWork_ >= filesPerThread_ * busyWorkers_ ||
           inWorkBytes_ + waitingBytes_ >= kBytesToShare * busyWorkers_;
  }

  // A worker's fair share of the bytes in work and waiting.
  uint64_t FairBytes() const { return (inWorkBytes_ + waitingBytes_ + threads_ - 1) / threads_; }

  // Each worker keeps its lanes busy and blocks only when none of its lanes has work. Files go to
  // busy workers first: one thread digests a few files side by side about as fast as one, so a
  // second thread given some of them would burn a core for the same wall time. Past
  // `filesPerThread_` files a worker, they are spread evenly: a worker takes files up to an equal
  // share of all the files in work or waiting, so that no thread idles while another holds files
  // it could have had. Nor more than its share of the bytes: a worker that holds files takes no
  // file that would bring it past an equal share of the bytes in work and waiting, so that the
  // biggest files go to different threads, and one far bigger than the rest runs on a thread of
  // its own, at one stream's full speed, while the others digest the rest.
  void WorkLoop() {
    LanePool pool(static_cast<int>(lanes_), engine_);
    std::vector<std::shared_ptr<SubmittedJob>> taken;
    uint64_t held = 0;  // bytes of the files in this worker's lanes
    size_t alone = 0;   // of them, files that run alone (Alone)
    bool counted = false;  // among busyWorkers_
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const bool busy = pool.Busy();
      if (counted && !busy) {
        counted = false;
        --busyWorkers_;
        if (!files_.empty()) work_.notify_all();  // idle workers may take files now
      }
      if (!busy) {
        work_.wait(lock, [this] { return closing_ || !waiting_.empty() || (!files_.empty() && IdleMayTakeFiles()); });
        if (waiting_.empty() && files_.empty()) return;
      }
      const size_t room = pool.Idle();
      const size_t load = lanes_ - room;
      size_t want = 0;
      if (load > 0 || IdleMayTakeFiles()) {
        const size_t fair = std::max(filesPerThread_, (inWork_ + files_.size() + threads_ - 1) / threads_);
        want = fair > load ? std::min(room, fair - load) : 0;
      }
      while (!waiting_.empty()) {
        taken.push_back(std::move(waiting_.front()));
        waiting_.pop_front();
      }
      bool tookFile = false;
      for (; want > 0 && !files_.empty(); --want) {
        const uint64_t bytes = files_.front()->bytes;  // the heap's top
        // (Unless no idle worker may take it: then it would only wait.)
        if (held != 0 && held + bytes > FairBytes() && IdleMayTakeFiles()) break;
        // A file that runs alone goes to a worker with none, and such a worker takes no more.
        const bool runsAlone = Alone(bytes);
        if ((alone != 0 || (runsAlone && held != 0)) && IdleMayTakeFiles()) break;
        files_.front()->alone = runsAlone;
        alone += runsAlone;
        taken.push_back(TakeLargestFile());
        ++inWork_;
        held += bytes;
        inWorkBytes_ += bytes;
        waitingBytes_ -= bytes;
        tookFile = true;
      }
      if (tookFile && !counted) {
        counted = true;
        ++busyWorkers_;
      }
      if (tookFile && !files_.empty()) work_.notify_all();  // it may be another's turn now
      lock.unlock();
      for (const std::shared_ptr<SubmittedJob>& submitted : taken) {
        if (const LaneFile* file = submitted->job.File()) {
          pool.Add(file->input, [this, submitted, &held, &alone] {
            if (submitted->alone) --alone;
            MarkDone(*submitted, &held);
          });
        } else {
          submitted->job.RunWork();
          MarkDone(*submitted);
        }
      }
      taken.clear();
      pool.Step();
      lock.lock();
    }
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

  const size_t threads_;
  const size_t lanes_;
  const size_t filesPerThread_;
  const size_t window_;
  const size_t other_;  // the weight of a job but a file
  const FileEngine engine_;
  size_t weight_ = 0;                        // of the jobs in order_
  std::deque<std::shared_ptr<SubmittedJob>> order_;  // submitted, not yet emitted (this thread only)
  std::mutex mutex_;
  std::condition_variable work_, finished_;
  std::deque<std::shared_ptr<SubmittedJob>> waiting_;  // work but files, not yet taken by a worker
  std::vector<std::shared_ptr<SubmittedJob>> files_;   // files not yet taken, a heap (LaterOrSmaller)
  uint64_t submitted_ = 0;                     // files submitted so far
  uint64_t waitingBytes_ = 0;                  // the sizes of the files in files_
  uint64_t inWorkBytes_ = 0;                   // ... and of those in the workers' lanes
  size_t inWork_ = 0;                          // files in the workers' lanes
  size_t busyWorkers_ = 0;                     // workers with a file in a lane
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

RunShape ShapeRun(unsigned requested, unsigned cores, size_t inputs, size_t openFileLimit, const FileEngine& engine) {
  // Two engines side by side hold two buffers a lane.
  const size_t buffersPerLane = engine.kind == EngineKind::Both ? 2 : 1;
  RunShape shape = ShapeRun(requested, cores, inputs, openFileLimit, engine.LanesPerThread(), engine.FilesPerThread(), buffersPerLane);
  shape.engine = engine;
  return shape;
}

RunShape ShapeRun(unsigned requested, unsigned cores, size_t inputs, size_t openFileLimit, int poolLanes,
                  int filesPerThread, size_t buffersPerLane) {
  cores = std::max(1u, cores);
  size_t threads = requested != 0 ? requested : cores;
  // One thread runs a few messages side by side about as fast as one each (their chains are
  // latency-bound and interleave), so a thread more pays only from `filesPerThread` files a thread
  // on: with fewer, it burns a core for the same wall time.
  const size_t perThread = static_cast<size_t>(std::max(1, filesPerThread));
  if (inputs != 0) threads = std::min(threads, std::max<size_t>(1, inputs / perThread));
  // Files held open ahead of their turn: a quarter of the limit, less the list being read and the
  // stream read in its turn.
  size_t budget = kMaxLaneBuffers / std::max<size_t>(1, buffersPerLane);
  const size_t quarter = openFileLimit / 4;
  if (openFileLimit != 0) budget = std::min(budget, quarter > 2 ? quarter - 2 : size_t{1});
  const auto full = static_cast<size_t>(std::max(1, poolLanes));
  // Each thread already has many files in work; beyond twice the cores, threads only contend.
  threads = std::min(threads, size_t{2} * cores);
  if (threads * full > budget) threads = std::min(threads, std::max<size_t>(cores, budget / full));
  threads = std::max<size_t>(1, std::min(threads, budget));
  const int lanes = LaneCountAtMost(std::min(full, budget / threads));
  return RunShape(static_cast<unsigned>(threads), lanes, static_cast<unsigned>(perThread));
}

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
