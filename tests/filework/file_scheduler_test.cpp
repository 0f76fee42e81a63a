// The scheduler's answers on tables of file sizes and worker states: which files each worker takes,
// when an idle worker joins, and which file runs alone, without a thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "filework/file_scheduler.hpp"

namespace {

using md5twin::filework::FileScheduler;
using Taken = FileScheduler::Taken;

constexpr uint64_t kKiB = 1024, kMiB = 1024 * 1024;

// The scheduler with the files each worker holds, so that a test can end them.
class Play {
 public:
  Play(size_t workers, size_t lanes, size_t perWorker) : s(workers, lanes, perWorker), held(workers) {}

  void Add(uint64_t bytes) {
    s.Add(sizes.size(), bytes);
    sizes.push_back(bytes);
  }
  void Add(size_t count, uint64_t bytes) {
    for (size_t i = 0; i < count; ++i) Add(bytes);
  }
  // Worker w asks once; what it took. Offers must have foretold it.
  std::vector<Taken> Ask(size_t w) {
    const bool offered = s.Offers(w);
    std::vector<Taken> taken;
    s.Take(w, taken);
    EXPECT_EQ(offered, !taken.empty()) << "worker " << w;
    EXPECT_LE(s.Files(w), s.LaneCount()) << "worker " << w;
    for (size_t i = 1; i < taken.size(); ++i) EXPECT_GE(taken[i - 1].bytes, taken[i].bytes) << "largest first";
    held[w].insert(held[w].end(), taken.begin(), taken.end());
    return taken;
  }
  // The workers ask in turn until none takes a file.
  void Settle() {
    for (bool took = true; took;) {
      took = false;
      for (size_t w = 0; w < held.size(); ++w) took |= !Ask(w).empty();
    }
  }
  // Worker w's files end, all of them or those `end` picks.
  template <typename Pick>
  void End(size_t w, Pick end) {
    std::vector<Taken> kept;
    for (const Taken& t : held[w]) {
      if (end(t)) {
        s.Done(w, t);
      } else {
        kept.push_back(t);
      }
    }
    held[w] = kept;
    EXPECT_EQ(s.Files(w), kept.size());
  }
  void EndAll(size_t w) {
    End(w, [](const Taken&) { return true; });
  }
  std::vector<size_t> Counts() const {
    std::vector<size_t> n;
    for (const auto& h : held) n.push_back(h.size());
    return n;
  }

  FileScheduler s;
  std::vector<std::vector<Taken>> held;  // per worker
  std::vector<uint64_t> sizes;           // by id
};

std::string Show(const std::vector<size_t>& v) {
  std::string s;
  for (const size_t n : v) s += (s.empty() ? "" : " ") + std::to_string(n);
  return s;
}

// All files known before any worker asks: a few stay on one worker (it digests them side by side as
// fast as one), past what one worker runs at full speed they are spread evenly, and never beyond the
// lanes.
TEST(FileScheduler, AFewFilesStayOnOneWorkerMoreAreSpread) {
  struct Case {
    const char* name;
    size_t workers, lanes, perWorker;
    size_t files;
    uint64_t bytes;
    std::vector<size_t> held;  // per worker, once they settle
    size_t bigFiles = 0;       // of 40 MiB, before the others
  };
  const Case cases[] = {
      {"3 files fit one worker", 2, 8, 4, 3, 200 * kKiB, {3, 0}},
      {"4 files fit one worker", 2, 8, 4, 4, 200 * kKiB, {4, 0}},
      {"a fifth goes to a second", 2, 8, 4, 5, 200 * kKiB, {4, 1}},
      {"12 files spread over two", 2, 8, 4, 12, 200 * kKiB, {6, 6}},
      {"12 of unknown size", 2, 8, 4, 12, 0, {6, 6}},
      {"40 fill every lane", 2, 8, 4, 40, 200 * kKiB, {8, 8}},
      {"12 over three", 3, 8, 4, 12, 200 * kKiB, {4, 4, 4}},
      {"one worker takes its lanes", 1, 8, 4, 12, 200 * kKiB, {8}},
      {"a lane each", 2, 1, 4, 5, 200 * kKiB, {1, 1}},
      {"eight a worker at full speed", 2, 16, 8, 15, 200 * kKiB, {8, 7}},
      // Enough bytes to share pay for a second thread whatever the count.
      {"two files of 8 MiB", 2, 8, 4, 2, 8 * kMiB, {1, 1}},
      {"two files of 1 MiB", 2, 8, 4, 2, 1 * kMiB, {2, 0}},
      // A big file beyond every worker's share of the bytes holds up none of the small ones.
      {"3 big files and 20 small ones", 2, 8, 4, 20, 100 * kKiB, {8, 8}, 3},
  };
  for (const Case& c : cases) {
    Play play(c.workers, c.lanes, c.perWorker);
    play.Add(c.bigFiles, 40 * kMiB);
    play.Add(c.files, c.bytes);
    play.Settle();
    EXPECT_EQ(Show(play.Counts()), Show(c.held)) << c.name;
    size_t held = 0;
    for (const size_t n : c.held) held += n;
    EXPECT_EQ(play.s.Waiting(), c.bigFiles + c.files - held) << c.name;
  }
}

// Whether an idle worker joins a busy one: when the busy one has the files it runs at full speed,
// or bytes enough to share, or the run is closing; an idle worker takes when none is busy.
TEST(FileScheduler, AnIdleWorkerJoinsOnlyWhenItShould) {
  struct Case {
    const char* name;
    size_t heldFiles;  // by worker 0
    uint64_t heldBytes;  // each
    size_t waitingFiles;
    uint64_t waitingBytes;  // each
    bool closing;
    bool joins;
  };
  const Case cases[] = {
      {"none busy", 0, 0, 1, 10, false, true},
      {"3 small held, 1 waits", 3, 100 * kKiB, 1, 100 * kKiB, false, false},
      {"4 small held, 1 waits", 4, 100 * kKiB, 1, 100 * kKiB, false, true},
      {"3 MiB in all", 2, 1 * kMiB, 1, 1 * kMiB, false, false},
      {"4 MiB in all", 2, 1 * kMiB, 2, 1 * kMiB, false, true},
      {"one 8 MiB held, a small one waits", 1, 8 * kMiB, 1, 10, false, true},
      {"closing", 1, 10, 1, 10, true, true},
      {"closing, nothing waits", 1, 10, 0, 10, true, false},
  };
  for (const Case& c : cases) {
    Play play(2, 8, 4);
    play.Add(c.heldFiles, c.heldBytes);
    while (!play.Ask(0).empty()) {
    }
    ASSERT_EQ(play.s.Files(0), c.heldFiles) << c.name;
    play.Add(c.waitingFiles, c.waitingBytes);
    if (c.closing) play.s.Close();
    EXPECT_EQ(play.s.Offers(1), c.joins) << c.name;
    EXPECT_EQ(play.Ask(1).empty(), !c.joins) << c.name;
  }
}

// Whether a file runs alone on a worker, at one stream's speed: when it is big (4 MiB and more) and
// most of a thread's share of all the bytes, so that its own time would be the run's.
TEST(FileScheduler, AFileFarBiggerThanTheRestRunsAlone) {
  struct Case {
    const char* name;
    size_t workers;
    uint64_t big;
    size_t others;
    uint64_t otherBytes;
    bool alone;
  };
  const Case cases[] = {
      {"16 MiB among 59 files of 5 KB", 2, 16 * kMiB, 59, 5000, true},
      {"16 MiB among 40 of 1 MiB", 2, 16 * kMiB, 40, 1 * kMiB, false},
      {"3 MiB among 59 files of 5 KB", 2, 3 * kMiB, 59, 5000, false},
      {"one worker", 1, 16 * kMiB, 59, 5000, false},
      {"16 MiB among 59 of 5 KB on four", 4, 16 * kMiB, 59, 5000, true},
  };
  for (const Case& c : cases) {
    Play play(c.workers, 8, 2);
    play.Add(7, c.otherBytes);
    play.Add(c.big);
    play.Add(c.others - 7, c.otherBytes);
    play.Settle();
    size_t bigWorker = c.workers;
    for (size_t w = 0; w < c.workers; ++w)
      for (const Taken& t : play.held[w])
        if (t.bytes == c.big) bigWorker = w;
    ASSERT_LT(bigWorker, c.workers) << c.name << ": the big file was not taken first";
    EXPECT_EQ(play.held[bigWorker].front().alone, c.alone) << c.name;
    if (!c.alone) continue;
    // Its worker holds it alone while the others end their files and take the rest.
    while (play.s.Waiting() != 0) {
      EXPECT_EQ(play.held[bigWorker].size(), 1u) << c.name;
      for (size_t w = 0; w < c.workers; ++w)
        if (w != bigWorker) play.EndAll(w);
      play.Settle();
    }
    EXPECT_EQ(play.held[bigWorker].size(), 1u) << c.name;
    // Once it ends, the worker takes files again.
    play.EndAll(bigWorker);
    play.Add(5, c.otherBytes);
    EXPECT_FALSE(play.Ask(bigWorker).empty()) << c.name;
  }
}

// A shuffled mix played out round by round: each round the next names arrive, every worker asks,
// and every file in a lane moves on (one alone on its worker at a whole stream's pace, one among
// others at a lane's); the files that end are done.
struct Played {
  size_t rounds = 0;
  size_t mostBigTogether = 0;  // the most big files in one worker's lanes at once
  size_t bigRoundsAlone = 0;   // rounds a big file spent alone on its worker
};

Played PlayMix(const std::vector<uint64_t>& sizes, size_t arrivePerRound, uint64_t bigFrom) {
  constexpr uint64_t kLanePace = 256 * kKiB, kStreamPace = 768 * kKiB;
  Play play(2, 8, 4);
  std::vector<uint64_t> left;
  Played r;
  size_t next = 0;
  for (; r.rounds < 100000; ++r.rounds) {
    for (size_t i = 0; i < arrivePerRound && next < sizes.size(); ++i, ++next) {
      play.Add(sizes[next]);
      left.push_back(sizes[next]);
    }
    play.Settle();
    bool any = false;
    for (size_t w = 0; w < 2; ++w) {
      size_t big = 0;
      for (const Taken& t : play.held[w]) {
        any = true;
        if (t.bytes < bigFrom) continue;
        ++big;
        if (play.held[w].size() == 1) ++r.bigRoundsAlone;
      }
      r.mostBigTogether = std::max(r.mostBigTogether, big);
      const uint64_t pace = play.held[w].size() == 1 ? kStreamPace : kLanePace;
      for (const Taken& t : play.held[w]) left[t.id] -= std::min(left[t.id], pace);
      play.End(w, [&](const Taken& t) { return left[t.id] == 0; });
    }
    if (!any && next == sizes.size() && play.s.Waiting() == 0) break;
  }
  return r;
}

// Big files that come late among many small ones, a few at a time, still end up side by side in
// the lanes rather than each alone in turn.
TEST(FileScheduler, BigFilesArrivingLateShareLanes) {
  std::mt19937 rng(3);
  std::vector<uint64_t> small(600), big(8, 48 * kMiB);
  for (uint64_t& s : small) s = 1 * kKiB + rng() % (128 * kKiB);
  // The big files in the second half, shuffled among the small ones there.
  std::vector<uint64_t> sizes(small.begin(), small.begin() + 300);
  std::vector<uint64_t> second(small.begin() + 300, small.end());
  second.insert(second.end(), big.begin(), big.end());
  std::shuffle(second.begin(), second.end(), rng);
  sizes.insert(sizes.end(), second.begin(), second.end());
  const Played late = PlayMix(sizes, 16, 4 * kMiB);
  std::sort(sizes.begin(), sizes.end(), std::greater<>());
  const Played sorted = PlayMix(sizes, sizes.size(), 4 * kMiB);
  EXPECT_GE(late.mostBigTogether, 3u);
  EXPECT_LT(late.bigRoundsAlone * 10, late.rounds) << "big files ran alone one after another";
  EXPECT_LE(late.rounds * 4, sorted.rounds * 5) << "the late big files took much longer than the same files sorted";
}

}  // namespace
