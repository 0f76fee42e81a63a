// Files digested many at once by one thread through an engine's lanes (lanes::MessageLanes, the
// native engine's or Class1's, or both side by side): each file takes an idle lane, is read sequentially into that lane's own bounded buffer, and frees the
// lane for the next file when it ends. A pool belongs to one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filework/jobs.hpp"
#include "filework/file_engine.hpp"
#include "filework/system.hpp"

namespace md5twin::filework {

// The lanes a pool of the default engine keeps busy, as the processor's widest instruction set
// wants them.
int PoolLanes();

class LanePool {
 public:
  // `laneCount` 0: the engine's own count. The engine's lanes and their buffers are made when the
  // first file comes.
  explicit LanePool(int laneCount = 0, FileEngine engine = {});
  ~LanePool();
  LanePool(const LanePool&) = delete;
  LanePool& operator=(const LanePool&) = delete;

  int LaneCount() const { return static_cast<int>(laneCount_); }
  // Whether a lane is idle.
  bool HasRoom() const { return busy_ < laneCount_; }
  // Whether a lane is in work.
  bool Busy() const { return busy_ != 0; }
  // The number of idle lanes.
  size_t Idle() const { return laneCount_ - busy_; }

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
  struct Lane;
  // Opens lane l's file; false when it must wait for a free descriptor.
  bool Open(size_t lane);
  // Opens, in batches, the files of new lanes that a look found regular; the others one by one
  // (Open). Returns the number of lanes that hold an open file.
  size_t OpenNew();
  // Takes lane l's open as `f` found it; false when it must wait for a free descriptor.
  bool TakeOpen(size_t lane, const System::Opened& f, bool wait);
  // Reads into every lane that wants data, in batches, until each lane's buffer is full or its
  // file has ended; the ended files are closed together.
  void ReadAll();
  // Closes the files ReadAll found ended.
  void CloseEnded();
  // Closes the lane's file if it is open.
  static void Release(Lane& lane);
  void Fail(size_t lane, std::string error);
  void Complete(size_t lane);

  const FileEngine engine_;
  size_t laneCount_;
  std::vector<Lane> slots_;  // one per lane
  size_t busy_ = 0;
  std::unique_ptr<lanes::MessageLanes> first_;
  std::unique_ptr<lanes::MessageLanes> second_;  // with `both`: fed the same bytes as the first
  // What one Step hands the system in batches, kept from Step to Step.
  std::vector<size_t> batchLanes_;
  std::vector<System::OpenRequest> opens_;
  std::unique_ptr<bool[]> waits_;
  std::vector<System::ReadRequest> reads_;
  std::vector<size_t> ended_;  // lanes whose file has ended, to be closed
  std::vector<int> closing_;
};

}  // namespace md5twin::filework
