// Files digested many at once by one thread through the lane engine (digestclass::Md5Lanes): each
// file takes an idle lane, is read sequentially into that lane's own bounded buffer, and frees the
// lane for the next file when it ends. A pool belongs to one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/system.hpp"

namespace md5twin::digestclass {
class Md5Lanes;
}

namespace md5twin::cli {

struct DigestOutcome {
  bool ok = false;
  std::string hex;    // 32 lower-case hex digits, when ok
  std::string error;  // the reason, when not ok
  bool missing = false;
};

// One named file (never standard input) to digest through a pool; `outcome` is set once it is done.
struct LaneInput {
  LaneInput(System& s, Console& c, std::string n) : system(s), console(c), name(std::move(n)) {}
  System& system;
  Console& console;
  std::string name;
  DigestOutcome outcome;
};

// The lanes a pool keeps busy, as the processor's widest instruction set wants them.
int PoolLanes();
// The files one pool digests side by side at full speed with that set (a second thread pays from
// twice as many).
int PoolFilesPerThread();

class LanePool {
 public:
  // `lanes` 0: PoolLanes(). The engine and its buffers are made when the first file comes.
  explicit LanePool(int lanes = 0);
  ~LanePool();
  LanePool(const LanePool&) = delete;
  LanePool& operator=(const LanePool&) = delete;

  int Lanes() const { return static_cast<int>(lanes_); }
  // Whether a lane is idle.
  bool HasRoom() const { return busy_ < lanes_; }
  // Whether a lane is in work.
  bool Busy() const { return busy_ != 0; }
  // The number of idle lanes.
  size_t Idle() const { return lanes_ - busy_; }

  // Gives the file an idle lane (there must be one); the file is opened when the lane starts
  // reading it, in the next Step. `done` is called (on this thread, from Step) once the outcome is
  // set.
  void Add(std::shared_ptr<LaneInput> input, std::function<void()> done);
  // Opens the files of new lanes, reads into every lane that wants data, transforms what the lanes
  // hold, and finishes the files that are done. Each call moves every busy lane on by an open, a
  // read or blocks. An open that finds no descriptor free is tried again in a later Step while a
  // file of ours may free one (open_files.hpp); with none, it fails.
  void Step();

 private:
  struct Slot;
  // Opens lane l's file; false when it must wait for a free descriptor.
  bool Open(size_t lane);
  // Closes the slot's file if it is open.
  static void Release(Slot& slot);
  void Fail(size_t lane, std::string error);
  void Complete(size_t lane);

  size_t lanes_;
  std::vector<Slot> slots_;
  size_t busy_ = 0;
  std::unique_ptr<digestclass::Md5Lanes> engine_;
};

}  // namespace md5twin::cli
