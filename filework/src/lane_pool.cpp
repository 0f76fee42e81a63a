#include "filework/lane_pool.hpp"

#include <chrono>
#include <exception>
#include <span>
#include <thread>

#include "filework/open_files.hpp"
#include "filework/reason.hpp"

namespace md5twin::filework {

int PoolLanes() { return FileEngine{}.LanesPerThread(); }

struct LanePool::Lane {
  std::shared_ptr<LaneInput> input;  // null: the lane is idle
  std::function<void()> done;
  bool opened = false;
  int handle = -1;  // open until the file's last byte has been read
};

LanePool::LanePool(int laneCount, FileEngine engine)
    : engine_(std::move(engine)),
      laneCount_(static_cast<size_t>(laneCount > 0 ? laneCount : engine_.LanesPerThread())),
      slots_(laneCount_) {}

LanePool::~LanePool() {
  for (Lane& s : slots_)
    if (s.input) Release(s);
}

void LanePool::Release(Lane& s) {
  if (s.handle < 0) return;
  CloseFile(s.input->system, s.input->name, s.handle);
  s.handle = -1;
}

void LanePool::Add(std::shared_ptr<LaneInput> input, std::function<void()> done) {
  size_t lane = 0;
  while (slots_[lane].input) ++lane;  // the caller made sure one is idle
  Lane& s = slots_[lane];
  s.input = std::move(input);
  s.done = std::move(done);
  ++busy_;
}

bool LanePool::Open(size_t lane) {
  Lane& s = slots_[lane];
  if (s.input->meter != nullptr && s.input->meter->Stopped()) {
    s.input->outcome.stopped = true;
    Fail(lane, "stopped");
    return true;
  }
  bool wait = false;
  // The look that found its size stands for the open's own, unless its identity is wanted.
  const int64_t looked = s.input->output.Known() ? -1 : s.input->size;
  // (The open first: it says whether to wait, and arguments have no order of evaluation.)
  const System::Opened f = TryOpenFile(s.input->system, s.input->name, wait, looked);
  return TakeOpen(lane, f, wait);
}

bool LanePool::TakeOpen(size_t lane, const System::Opened& f, bool wait) {
  Lane& s = slots_[lane];
  if (f.error != 0) {
    if (wait) return false;
    s.input->outcome.missing = f.missing;
    Fail(lane, s.input->system.ErrorText(f.error));
    return true;
  }
  s.opened = true;
  s.handle = f.handle;
  if (s.input->output.Known() && f.id == s.input->output) {
    s.input->outcome.isOutput = true;
    Fail(lane, {});
    return true;
  }
  try {
    if (!first_) {
      first_ = engine_.MakeFirst(static_cast<int>(laneCount_));
      second_ = engine_.MakeSecond(static_cast<int>(laneCount_));
    }
    first_->Start(static_cast<int>(lane));
    if (second_) second_->Start(static_cast<int>(lane));
  } catch (const std::exception& e) {
    Fail(lane, ErrorReason(e));
  }
  return true;
}

size_t LanePool::OpenNew() {
  // A batch takes the regular files (as their look found them) of one System whose identity is
  // not wanted: the identity needs the open's own look.
  batchLanes_.clear();
  System* system = nullptr;
  for (size_t l = 0; l < laneCount_; ++l) {
    Lane& s = slots_[l];
    if (!s.input || s.opened) continue;
    if (s.input->meter != nullptr && s.input->meter->Stopped()) {
      s.input->outcome.stopped = true;
      Fail(l, "stopped");
      continue;
    }
    const bool batched = s.input->size >= 0 && !s.input->output.Known() && s.input->name != "-" &&
                         (system == nullptr || system == &s.input->system);
    if (!batched) {
      Open(l);
      continue;
    }
    system = &s.input->system;
    batchLanes_.push_back(l);
  }
  if (!batchLanes_.empty()) {
    opens_.clear();
    for (const size_t l : batchLanes_) {
      System::OpenRequest r;
      r.name = &slots_[l].input->name;
      r.size = slots_[l].input->size;
      opens_.push_back(r);
    }
    if (!waits_) waits_ = std::make_unique<bool[]>(laneCount_);
    TryOpenFiles(*system, opens_, std::span<bool>(waits_.get(), opens_.size()));
    for (size_t i = 0; i < batchLanes_.size(); ++i) TakeOpen(batchLanes_[i], opens_[i].opened, waits_[i]);
  }
  size_t reading = 0;
  for (const Lane& s : slots_)
    if (s.input && s.opened) ++reading;
  return reading;
}

void LanePool::ReadAll() {
  lanes::MessageLanes& first = *first_;
  for (size_t l = 0; l < laneCount_; ++l) {
    Lane& s = slots_[l];
    if (s.input && s.opened && s.input->meter != nullptr && s.input->meter->Stopped()) {
      s.input->outcome.stopped = true;
      Fail(l, "stopped");
    }
  }
  ended_.clear();
  for (;;) {
    // Every lane that wants data reads once; again while one still wants it (a short read, or a
    // buffer filled whole, whose next read may bring the end).
    batchLanes_.clear();
    reads_.clear();
    bool oneSystem = true;
    for (size_t l = 0; l < laneCount_; ++l) {
      Lane& s = slots_[l];
      if (!s.input || !s.opened) continue;
      const int lane = static_cast<int>(l);
      try {
        if (!first.WantsData(lane)) continue;
        System::ReadRequest r;
        r.handle = s.handle;
        r.buffer = first.FreeSpace(lane);
        reads_.push_back(r);
      } catch (const std::exception& e) {
        Fail(l, ErrorReason(e));
        continue;
      }
      if (!batchLanes_.empty() && &s.input->system != &slots_[batchLanes_.front()].input->system)
        oneSystem = false;
      batchLanes_.push_back(l);
    }
    if (reads_.empty()) break;
    if (oneSystem) {
      slots_[batchLanes_.front()].input->system.ReadBatch(reads_);
    } else {
      for (size_t i = 0; i < reads_.size(); ++i) {
        System::ReadRequest& r = reads_[i];
        r.read = slots_[batchLanes_[i]].input->system.Read(r.handle, r.buffer.data(), r.buffer.size(), r.error);
      }
    }
    for (size_t i = 0; i < reads_.size(); ++i) {
      const size_t l = batchLanes_[i];
      Lane& s = slots_[l];
      const int lane = static_cast<int>(l);
      const long n = reads_[i].read;
      try {
        if (n < 0) {
          Fail(l, s.input->system.ErrorText(reads_[i].error));
          continue;
        }
        if (n > 0) {
          // The second engine's buffers move in step with the first's: the same bytes always fit.
          if (second_) second_->Feed(lane, reads_[i].buffer.first(static_cast<size_t>(n)));
          first.Commit(lane, static_cast<size_t>(n));
          s.input->outcome.bytes += static_cast<uint64_t>(n);
          if (s.input->meter != nullptr) s.input->meter->Read(static_cast<uint64_t>(n));
          continue;
        }
        // The end is a read that brings nothing, as md5sum finds it: the size the open found does
        // not say it (procfs and sysfs give 0 or 4096 and short reads long before their end, some
        // network and FUSE file systems sizes that are not the file's length).
        ended_.push_back(l);
        first.Finish(lane);
        if (second_) second_->Finish(lane);
      } catch (const std::exception& e) {
        Fail(l, ErrorReason(e));
      }
    }
  }
  CloseEnded();
}

void LanePool::CloseEnded() {
  // The ended files of one System are closed together; a lane that failed since closed its own.
  std::vector<int>& handles = closing_;
  handles.clear();
  System* system = nullptr;
  for (const size_t l : ended_) {
    Lane& s = slots_[l];
    if (!s.input || s.handle < 0) continue;
    if (s.input->name == "-" || (system != nullptr && system != &s.input->system)) {
      Release(s);
      continue;
    }
    system = &s.input->system;
    handles.push_back(s.handle);
    s.handle = -1;
  }
  if (system != nullptr) CloseFiles(*system, handles);
}

void LanePool::Step() {
  if (busy_ == 0) return;
  if (OpenNew() == 0) {
    // Every lane waits for a descriptor that another thread's pool will give back.
    if (busy_ != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return;
  }
  lanes::MessageLanes& first = *first_;
  ReadAll();
  if (busy_ == 0) return;
  try {
    first.Run();
    if (second_) second_->Run();
  } catch (const std::exception& e) {  // not expected: a range test fails lane by lane, at TakeDigest
    for (size_t l = 0; l < laneCount_; ++l)
      if (slots_[l].input) Fail(l, ErrorReason(e));
    return;
  }
  for (size_t l = 0; l < laneCount_; ++l)
    if (slots_[l].input && first.Done(static_cast<int>(l))) Complete(l);
}

void LanePool::Fail(size_t lane, std::string error) {
  Lane& s = slots_[lane];
  if (first_) first_->Abandon(static_cast<int>(lane));
  if (second_) second_->Abandon(static_cast<int>(lane));
  Release(s);
  s.input->outcome.error = std::move(error);
  std::shared_ptr<LaneInput> input = std::move(s.input);
  std::function<void()> done = std::move(s.done);
  s = Lane{};
  --busy_;
  done();
}

void LanePool::Complete(size_t lane) {
  Lane& s = slots_[lane];
  const int l = static_cast<int>(lane);
  DigestOutcome& outcome = s.input->outcome;
  try {
    outcome.hex = lanes::DigestHex(first_->TakeDigest(l));
    if (second_) outcome.second = lanes::DigestHex(second_->TakeDigest(l));
    outcome.ok = true;
  } catch (const std::exception& e) {
    outcome.error = ErrorReason(e);
    first_->Abandon(l);
    if (second_) second_->Abandon(l);
  }
  std::shared_ptr<LaneInput> input = std::move(s.input);
  std::function<void()> done = std::move(s.done);
  s = Lane{};
  --busy_;
  done();
}

}  // namespace md5twin::filework
