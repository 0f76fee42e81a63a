// Runs jobs whose results must come out in the order the jobs were given: each job's work may run
// on any thread and in any order, its emit runs on the submitting thread, in submission order, once
// its work is done. Only a bounded number of jobs waits ahead of the one to be emitted, so Submit
// may emit (and so wait for) earlier jobs before it returns.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace md5twin::cli {

struct LaneInput;

struct Job {
  std::function<void()> work;  // may be empty
  std::function<void()> emit;  // may be empty
  // Reads standard input: its work runs on the submitting thread, in its turn.
  bool inTurn = false;
  // A file to digest through a worker's lanes (see lane_pool.hpp) before emit; set instead of
  // `work`. The outcome lands in the input.
  std::shared_ptr<LaneInput> input = nullptr;
};

class Runner {
 public:
  virtual ~Runner() = default;
  virtual void Submit(Job job) = 0;
  // Runs and emits every job submitted so far.
  virtual void Finish() = 0;
};

// Worker threads, `jobs` of them (one means everything on the submitting thread, in order). Each
// worker digests the files of several jobs at once through its lanes.
std::unique_ptr<Runner> ThreadRunner(unsigned jobs);

// Everything on the submitting thread, but with the reordering threads may bring: the work of a
// window of up to 2 * `jobs` jobs (or that many times the lanes
// of a pool, for jobs that digest a file) runs last first, files through one pool, then they are emitted in order. For unit tests
// and the fuzz target, where it is repeatable.
std::unique_ptr<Runner> SerialRunner(unsigned jobs);

// Makes the runner for a run with up to `jobs` files in work at once.
using MakeRunner = std::function<std::unique_ptr<Runner>(unsigned jobs)>;

}  // namespace md5twin::cli
