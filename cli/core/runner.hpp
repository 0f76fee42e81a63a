// Runs jobs whose results must come out in the order the jobs were given: each job's work may run
// on any thread and in any order, its emit runs on the submitting thread, in submission order, once
// its work is done. Only a bounded number of jobs waits ahead of the one to be emitted, so Submit
// may emit (and so wait for) earlier jobs before it returns.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace md5twin::cli {

struct Job {
  std::function<void()> work;  // may be empty
  std::function<void()> emit;  // may be empty
  // Reads standard input: its work runs on the submitting thread, in its turn.
  bool inTurn = false;
};

class Runner {
 public:
  virtual ~Runner() = default;
  virtual void Submit(Job job) = 0;
  // Runs and emits every job submitted so far.
  virtual void Finish() = 0;
};

// Worker threads, `jobs` of them (one means everything on the submitting thread, in order).
std::unique_ptr<Runner> ThreadRunner(unsigned jobs);

// Everything on the submitting thread, but with the reordering threads may bring: the work of a
// window of up to 2 * `jobs` jobs runs last first, then they are emitted in order. For unit tests
// and the fuzz target, where it is repeatable.
std::unique_ptr<Runner> SerialRunner(unsigned jobs);

// Makes the runner for a run with up to `jobs` files in work at once.
using MakeRunner = std::function<std::unique_ptr<Runner>(unsigned jobs)>;

}  // namespace md5twin::cli
