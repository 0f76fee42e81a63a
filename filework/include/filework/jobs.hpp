// What the modes hand the runner: jobs, each some work and an emit; a file's work goes through a
// pool of lanes and leaves its outcome in the file's input. The modes make them, the runner
// orders them, the pools digest the files.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "filework/FileWork.hpp"
#include "filework/system.hpp"

namespace md5twin::filework {

// What digesting one input came to.
struct DigestOutcome {
  bool ok = false;
  std::string hex;     // 32 lower-case hex digits, when ok
  std::string second;  // with the engine `both`: the second engine's digest, when ok
  std::string error;   // the reason, when not ok
  bool missing = false;
  bool stopped = false;  // the run was stopped before the input was read to its end
  uint64_t bytes = 0;    // bytes read
  // Both engines ran and their digests differ.
  bool Disagree() const { return ok && !second.empty() && second != hex; }
};

// What the inputs of one run share while they are read: the stop its front end may ask for, and
// the bytes read so far (the progress shown while a large file is read).
struct RunMeter {
  const StopFlag* stop = nullptr;
  std::atomic<uint64_t> bytesRead{0};
  bool Stopped() const { return stop != nullptr && stop->Requested(); }
  void Read(uint64_t bytes) { bytesRead.fetch_add(bytes, std::memory_order_relaxed); }
};

// One named file (never standard input) to digest through a pool; `outcome` is set once it is done.
struct LaneInput {
  LaneInput(System& s, std::string n, int64_t sz = -1, RunMeter* m = nullptr)
      : system(s), name(std::move(n)), size(sz), meter(m) {}
  System& system;
  std::string name;
  int64_t size;  // as found before it was opened (-1: not known)
  RunMeter* meter;  // may be null
  DigestOutcome outcome;
};

// What a job does before its emit: one of three kinds.
// Work that may run on any thread, in any order (may be empty).
struct AnyThreadWork {
  std::function<void()> run;
};
// Work in its turn, on the submitting thread, right before its emit: it reads a stream, which is
// read alone and in the order given.
struct InTurnWork {
  std::function<void()> run;
};
// A file digested through a worker's lanes (see lane_pool.hpp); the outcome lands in the input.
struct LaneFile {
  std::shared_ptr<LaneInput> input;
};

struct Job {
  std::variant<AnyThreadWork, InTurnWork, LaneFile> work;
  std::function<void()> emit;  // may be empty

  const LaneFile* File() const { return std::get_if<LaneFile>(&work); }
  bool InTurn() const { return std::holds_alternative<InTurnWork>(work); }
  // Runs the work of any kind but a lane file.
  void RunWork() const {
    if (const auto* w = std::get_if<AnyThreadWork>(&work); w && w->run) w->run();
    if (const auto* w = std::get_if<InTurnWork>(&work); w && w->run) w->run();
  }
};

}  // namespace md5twin::filework
