/*
 * Runs many files through one multi-lane MD5 engine on the calling thread. Add puts a file in an
 * idle slot; each Step then opens what is not yet open, fills the lanes' buffers, runs the engine
 * once and hands finished lanes to Complete. A slot and its lane share one index, and busy_ counts
 * the slots that hold an input. Fail and Complete both set the outcome, empty the slot and call
 * `done`, so a slot must be looked at afresh after either.
 */
#include "core/lane_pool.hpp"

#include <chrono>
#include <exception>
#include <span>
#include <thread>

#include "digestclass/Md5Lanes.hpp"
#include "core/open_files.hpp"
#include "core/reason.hpp"

namespace md5twin::cli {

using digestclass::Md5Lanes;

int PoolLanes() { return Md5Lanes::DefaultLanes(digestclass::BestLaneIsa()); }
int PoolFilesPerThread() { return Md5Lanes::MessagesAtFullSpeed(digestclass::BestLaneIsa()); }

struct LanePool::Slot {
  std::shared_ptr<LaneInput> input;  // null: the lane is idle
  std::function<void()> done;
  // Stays true after the file is closed at its end, when `handle` is -1 again; without it Step
  // would open the file a second time.
  bool opened = false;
  int handle = -1;  // open until the file's last byte has been read
  std::unique_ptr<Progress> progress;
};

LanePool::LanePool(int lanes) : lanes_(static_cast<size_t>(lanes > 0 ? lanes : PoolLanes())), slots_(lanes_) {}

LanePool::~LanePool() {
  // Files still in work are closed, but their `done` is not called.
  for (Slot& s : slots_)
    if (s.input) Release(s);
}

void LanePool::Release(Slot& s) {
  // Makes a second call harmless: Step closes a file at its end, and Fail may come later for the
  // same slot.
  if (s.handle < 0) return;
  CloseFile(s.input->system, s.input->name, s.handle);
  s.handle = -1;
}

void LanePool::Add(std::shared_ptr<LaneInput> input, std::function<void()> done) {
  size_t lane = 0;
  while (slots_[lane].input) ++lane;  // the caller made sure one is idle
  Slot& s = slots_[lane];
  s.input = std::move(input);
  s.done = std::move(done);
  ++busy_;
}

bool LanePool::Open(size_t lane) {
  Slot& s = slots_[lane];
  bool wait = false;
  const System::Opened f = TryOpenFile(s.input->system, s.input->name, wait);
  if (f.error != 0) {
    if (wait) return false;
    s.input->outcome.missing = f.missing;
    Fail(lane, s.input->system.ErrorText(f.error));
    return true;
  }
  s.opened = true;
  s.handle = f.handle;
  try {
    if (!engine_) engine_ = std::make_unique<Md5Lanes>(static_cast<int>(lanes_));
    engine_->Start(static_cast<int>(lane));
    s.progress = s.input->console.StartProgress(s.input->name, f.size);
  } catch (const std::exception& e) {
    Fail(lane, ErrorReason(e));
  }
  return true;
}

void LanePool::Step() {
  if (busy_ == 0) return;
  size_t reading = 0;
  for (size_t l = 0; l < lanes_; ++l) {
    Slot& s = slots_[l];
    if (s.input && !s.opened && !Open(l)) continue;  // waits for a descriptor
    // Open also returns true for a file that failed, so the input is tested again before the lane
    // is counted.
    if (s.input) ++reading;
  }
  if (reading == 0) {
    // Every lane waits for a descriptor that another thread's pool will give back.
    if (busy_ != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return;
  }
  Md5Lanes& lanes = *engine_;
  for (size_t l = 0; l < lanes_; ++l) {
    Slot& s = slots_[l];
    if (!s.input || !s.opened) continue;
    const int lane = static_cast<int>(l);
    try {
      while (lanes.WantsData(lane)) {
        const std::span<uint8_t> space = lanes.FreeSpace(lane);
        int error = 0;
        const long n = s.input->system.Read(s.handle, space.data(), space.size(), error);
        if (n < 0) {
          Fail(l, s.input->system.ErrorText(error));
          break;
        }
        if (n == 0) {
          // Closed before the digest is ready, which gives the descriptor back as early as
          // possible.
          Release(s);
          lanes.Finish(lane);
          break;
        }
        lanes.Commit(lane, static_cast<size_t>(n));
        if (s.progress) s.progress->Advance(static_cast<size_t>(n));
      }
    } catch (const std::exception& e) {
      Fail(l, ErrorReason(e));
    }
  }
  if (busy_ == 0) return;
  try {
    lanes.Run();
  } catch (const std::exception& e) {  // not expected: a range test fails lane by lane, at TakeDigest
    for (size_t l = 0; l < lanes_; ++l)
      if (slots_[l].input) Fail(l, ErrorReason(e));
    return;
  }
  for (size_t l = 0; l < lanes_; ++l)
    if (slots_[l].input && lanes.Done(static_cast<int>(l))) Complete(l);
}

void LanePool::Fail(size_t lane, std::string error) {
  Slot& s = slots_[lane];
  // There is no engine yet if the first file could not be opened.
  if (engine_) engine_->Abandon(static_cast<int>(lane));
  Release(s);
  s.input->outcome.error = std::move(error);
  // The input and `done` are moved out and the lane is made idle before the call, so `done` finds
  // the outcome set and may Add a file; resetting the slot first would otherwise destroy both.
  std::shared_ptr<LaneInput> input = std::move(s.input);
  std::function<void()> done = std::move(s.done);
  s = Slot{};
  --busy_;
  done();
}

void LanePool::Complete(size_t lane) {
  Slot& s = slots_[lane];
  try {
    const digestclass::Digest digest = engine_->TakeDigest(static_cast<int>(lane));
    s.input->outcome.hex = digestclass::DigestHex(digest);
    s.input->outcome.ok = true;
  } catch (const std::exception& e) {
    // A digest that cannot be taken ends as this file's error, and `done` is still called.
    s.input->outcome.error = ErrorReason(e);
    engine_->Abandon(static_cast<int>(lane));
  }
  std::shared_ptr<LaneInput> input = std::move(s.input);
  std::function<void()> done = std::move(s.done);
  s = Slot{};
  --busy_;
  done();
}

}  // namespace md5twin::cli
