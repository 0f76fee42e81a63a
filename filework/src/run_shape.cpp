// How a run is laid out: its threads and their lanes, within one budget of open files and buffers.
#include <algorithm>
#include <cstddef>

#include "filework/runner.hpp"
#include "lanes/MessageLanes.hpp"

namespace md5twin::filework {
namespace {

// Lane buffers all workers may hold at once: 16 MiB.
constexpr size_t kMaxLaneBuffers = (size_t{16} << 20) / lanes::MessageLanes::kDefaultBufferBytes;

// The largest lane count the engine is built for that is at most `n` (at least the smallest).
int LaneCountAtMost(size_t n) {
  int best = lanes::kLaneCounts[0];
  for (const int c : lanes::kLaneCounts)
    if (static_cast<size_t>(c) <= n) best = std::max(best, c);
  return best;
}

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

}  // namespace md5twin::filework
