// Runs jobs whose results must come out in the order the jobs were given: each job's work may run
// on any thread and in any order, its emit runs on the submitting thread, in submission order, once
// its work is done. Only a bounded number of jobs waits ahead of the one to be emitted, so Submit
// may emit (and so wait for) earlier jobs before it returns.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "filework/file_engine.hpp"
#include "filework/jobs.hpp"

namespace md5twin::filework {

// How a run is laid out: worker threads, and the lanes (files in work at once) of each.
struct RunShape {
  RunShape(unsigned t = 1, int l = 0, unsigned f = 1)  // NOLINT: a thread count is a shape
      : threads(t), lanes(l), filesPerThread(f) {}
  unsigned threads;
  int lanes;  // 0: PoolLanes()
  // The files one thread digests side by side at full speed: a worker with none takes a file only
  // when every busy worker has this many.
  unsigned filesPerThread;
  // The engine every worker's lanes run.
  FileEngine engine;
};

// The shape of a run with `inputs` inputs (0: not known in advance). `requested` threads (-j; 0 means
// one per core) are cut to one per `filesPerThread` inputs (the files one thread digests side by
// side at full speed) and to twice the cores, and all workers share one budget of
// open files and lane buffers: at most a quarter of `openFileLimit` (0: none) and 16 MiB of buffers,
// whatever -j says (`buffersPerLane` buffers to a lane). Threads beyond the cores get a worker only
// when the budget gives each its full `poolLanes`.
RunShape ShapeRun(unsigned requested, unsigned cores, size_t inputs, size_t openFileLimit, int poolLanes,
                  int filesPerThread, size_t buffersPerLane = 1);

// The same, for the engine's lanes and pace.
RunShape ShapeRun(unsigned requested, unsigned cores, size_t inputs, size_t openFileLimit, const FileEngine& engine);

class Runner {
 public:
  virtual ~Runner() = default;
  virtual void Submit(Job job) = 0;
  // Runs and emits every job submitted so far.
  virtual void Finish() = 0;
  // Starts a file's work ahead of its turn: a big file found far ahead of the jobs submitted, so
  // that it shares the lanes with the other big files rather than hold up the lines behind it
  // once its turn comes. Its job is submitted later, in its turn, with this same input, and
  // nothing of it is emitted before then. False when the runner starts nothing ahead (the
  // job then does the whole work in its turn).
  virtual bool Start(const std::shared_ptr<LaneInput>& input) {
    (void)input;
    return false;
  }
  // Whether Submit would wait now for work in progress (its window of jobs is full); what is done
  // at the head is emitted first. The time to look further ahead.
  virtual bool WouldWait() { return false; }
};

// Worker threads, `shape.threads` of them (one means everything on the submitting thread, in order).
// Each worker digests the files of several jobs at once through its `shape.lanes` lanes.
std::unique_ptr<Runner> ThreadRunner(RunShape shape);

// Everything on the submitting thread, as ThreadRunner with one thread, but with the reordering
// threads may bring: files enter the lanes last first within a window of 2 * `shape.threads` times
// the lanes. For unit tests and the fuzz target, where it is repeatable.
std::unique_ptr<Runner> SerialRunner(RunShape shape);

// Makes the runner for a run of the given shape.
using MakeRunner = std::function<std::unique_ptr<Runner>(RunShape shape)>;

}  // namespace md5twin::filework
