// Files digested many at once by one thread through an engine's lanes (lanes::MessageLanes, the
// native engine's or Class1's, or both side by side): each file takes an idle lane, is read sequentially into that lane's own bounded buffer, and frees the
// lane for the next file when it ends. A pool belongs to one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/file_engine.hpp"
#include "core/system.hpp"

namespace md5twin::cli {

struct DigestOutcome {
  bool ok = false;
  std::string hex;     // 32 lower-case hex digits, when ok
  std::string second;  // with the engine `both`: the second engine's digest, when ok
  std::string error;   // the reason, when not ok
  bool missing = false;
  // Both engines ran and their digests differ.
  bool Disagree() const { return ok && !second.empty() && second != hex; }
};

// One named file (never standard input) to digest through a pool; `outcome` is set once it is done.
struct LaneInput {
  LaneInput(System& s, Console& c, std::string n, int64_t sz = -1)
      : system(s), console(c), name(std::move(n)), size(sz) {}
  System& system;
  Console& console;
  std::string name;
  int64_t size;  // as found before it was opened (-1: not known)
  DigestOutcome outcome;
};

// The lanes a pool of the default engine keeps busy, as the processor's widest instruction set
// wants them.
int PoolLanes();

class LanePool {
 public:
  // `lanes` 0: the engine's own count. The engine's lanes and their buffers are made when the
  // first file comes.
  explicit LanePool(int lanes = 0, FileEngine engine = {});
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

  const FileEngine engine_;
  size_t lanes_;
  std::vector<Slot> slots_;
  size_t busy_ = 0;
  std::unique_ptr<lanes::MessageLanes> first_;
  std::unique_ptr<lanes::MessageLanes> second_;  // with `both`: fed the same bytes as the first
};

}  // namespace md5twin::cli
