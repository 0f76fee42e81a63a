// The ordered runner and the console, with a system of our own in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/console.hpp"
#include "filework/runner.hpp"
#include "core/file_work.hpp"

namespace {

using md5twin::cli::Console;
using md5twin::cli::Job;
using md5twin::cli::kWholeWrite;
using md5twin::cli::MakeRunner;
using md5twin::cli::Runner;
using md5twin::cli::System;

struct RunnerCase {
  const char* name;
  MakeRunner make;
  unsigned jobs;
};

void PrintTo(const RunnerCase& c, std::ostream* os) { *os << c.name; }

class RunnerTest : public ::testing::TestWithParam<RunnerCase> {};

// Emits come in submission order, each after its own work, on the submitting thread; a job in turn
// works on the submitting thread too; no more than the window of jobs is ever submitted but not
// emitted.
TEST_P(RunnerTest, EmitsInOrderAfterEachWork) {
  const RunnerCase& c = GetParam();
  constexpr int kJobs = 200;
  const std::thread::id self = std::this_thread::get_id();
  std::vector<std::atomic<bool>> worked(kJobs);
  std::vector<int> emitted;
  std::atomic<int> maxAhead{0};
  int submitted = 0;
  std::mt19937 rng(7);
  {
    const std::unique_ptr<Runner> runner = c.make(c.jobs);
    for (int i = 0; i < kJobs; ++i) {
      const bool inTurn = i % 17 == 3;
      const int pause = static_cast<int>(rng() % 200);
      ++submitted;
      const std::function<void()> work = [&, i, inTurn, pause] {
        if (inTurn) {
          EXPECT_EQ(std::this_thread::get_id(), self) << i;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pause));
        worked[i] = true;
      };
      using Work = decltype(Job::work);
      runner->Submit(Job{
          inTurn ? Work{md5twin::cli::InTurnWork{work}} : Work{md5twin::cli::AnyThreadWork{work}},
          [&, i] {
            EXPECT_EQ(std::this_thread::get_id(), self) << i;
            EXPECT_TRUE(worked[i].load()) << i;
            emitted.push_back(i);
            maxAhead = std::max(maxAhead.load(), submitted - static_cast<int>(emitted.size()));
          }});
    }
    runner->Finish();
  }
  ASSERT_EQ(emitted.size(), static_cast<size_t>(kJobs));
  for (int i = 0; i < kJobs; ++i) EXPECT_EQ(emitted[i], i);
  EXPECT_LE(maxAhead.load(), static_cast<int>(2 * std::max(1u, c.jobs)));
}

// Jobs without work or without emit are fine.
TEST_P(RunnerTest, EmptyStepsAreSkipped) {
  const RunnerCase& c = GetParam();
  int emits = 0;
  const std::unique_ptr<Runner> runner = c.make(c.jobs);
  runner->Submit(Job{{}, [&] { ++emits; }});
  runner->Submit(Job{md5twin::cli::AnyThreadWork{[] {}}, {}});
  runner->Submit(Job{md5twin::cli::InTurnWork{}, {}});
  runner->Finish();
  EXPECT_EQ(emits, 1);
}

INSTANTIATE_TEST_SUITE_P(Runners, RunnerTest,
                         ::testing::Values(RunnerCase{"threads1", md5twin::cli::ThreadRunner, 1},
                                           RunnerCase{"threads2", md5twin::cli::ThreadRunner, 2},
                                           RunnerCase{"threads5", md5twin::cli::ThreadRunner, 5},
                                           RunnerCase{"serial1", md5twin::cli::SerialRunner, 1},
                                           RunnerCase{"serial3", md5twin::cli::SerialRunner, 3}),
                         [](const ::testing::TestParamInfo<RunnerCase>& p) { return std::string(p.param.name); });

// Whatever -j, the core count and the open-file limit, a run holds at most a quarter of the limit
// and 16 MiB of lane buffers, never more threads than asked for, than twice the cores or than one
// per four inputs (the files a thread runs at full speed, here), and keeps the full lanes where the
// budget allows it.
TEST(ShapeRun, StaysWithinTheBudgetOfOpenFilesAndBuffers) {
  constexpr int kPoolLanes = 32, kFilesPerThread = 4;
  for (const unsigned requested : {0u, 1u, 2u, 3u, 16u, 64u, 1000u}) {
    for (const unsigned cores : {1u, 2u, 32u}) {
      for (const size_t inputs : {size_t{0}, size_t{1}, size_t{4}, size_t{10000}}) {
        for (const size_t limit : {size_t{0}, size_t{20}, size_t{64}, size_t{256}, size_t{1024}, size_t{1} << 20}) {
          const md5twin::cli::RunShape s = md5twin::cli::ShapeRun(requested, cores, inputs, limit, kPoolLanes, kFilesPerThread);
          const auto held = static_cast<size_t>(s.threads) * static_cast<size_t>(s.lanes);
          const std::string at = "-j " + std::to_string(requested) + ", " + std::to_string(cores) + " cores, " +
                                 std::to_string(inputs) + " inputs, limit " + std::to_string(limit);
          EXPECT_GE(s.threads, 1u) << at;
          EXPECT_TRUE(s.lanes == 1 || s.lanes == 2 || s.lanes == 4 || s.lanes == 8 || s.lanes == 16 || s.lanes == 32) << at;
          if (limit != 0) {
            EXPECT_LE(held, std::max<size_t>(1, limit / 4)) << at;
          }
          EXPECT_LE(held * 32 * 1024, size_t{16} << 20) << at;
          EXPECT_LE(s.threads, requested != 0 ? requested : cores) << at;
          if (inputs != 0) {
            EXPECT_LE(s.threads, std::max<size_t>(1, inputs / kFilesPerThread)) << at;
          }
          const unsigned wanted = requested != 0 ? requested : cores;
          EXPECT_LE(s.threads, 2 * cores) << at;
          if (limit == 0 && wanted <= 2 * cores && wanted <= 16 && (inputs == 0 || inputs >= kFilesPerThread * wanted)) {
            EXPECT_EQ(s.threads, wanted) << at;
            EXPECT_EQ(s.lanes, kPoolLanes) << at;
          }
        }
      }
    }
  }
  // A few big files: one thread runs four side by side as fast as one; a second pays from eight.
  EXPECT_EQ(md5twin::cli::ShapeRun(2, 2, 2, 1024, kPoolLanes, kFilesPerThread).threads, 1u);
  EXPECT_EQ(md5twin::cli::ShapeRun(2, 2, 7, 1024, kPoolLanes, kFilesPerThread).threads, 1u);
  EXPECT_EQ(md5twin::cli::ShapeRun(2, 2, 8, 1024, kPoolLanes, kFilesPerThread).threads, 2u);
  // Where a thread runs eight at full speed, a second pays from sixteen.
  EXPECT_EQ(md5twin::cli::ShapeRun(2, 2, 15, 1024, kPoolLanes, 8).threads, 1u);
  EXPECT_EQ(md5twin::cli::ShapeRun(2, 2, 16, 1024, kPoolLanes, 8).threads, 2u);
  EXPECT_EQ(md5twin::cli::ShapeRun(2, 2, 0, 1024, kPoolLanes, 8).filesPerThread, 8u);
  // The default on two cores under the usual limit is today's shape.
  const md5twin::cli::RunShape usual = md5twin::cli::ShapeRun(0, 2, 10000, 1024, kPoolLanes, kFilesPerThread);
  EXPECT_EQ(usual.threads, 2u);
  EXPECT_EQ(usual.lanes, kPoolLanes);
}

// Records every write.
class MemorySystem final : public System {
 public:
  struct Written {
    Stream stream;
    std::string bytes;
  };
  std::vector<Written> writes;

  Opened Open(const std::string&) override { return {}; }
  int64_t RegularFileSize(const std::string& name) override { return name != "-" ? 0 : -1; }
  size_t OpenFileLimit() override { return 0; }
  long Read(int, uint8_t*, size_t, int&) override { return 0; }
  void Close(int) override {}
  std::string ErrorText(int) override { return "error"; }
  int Write(Stream stream, std::string_view bytes) override {
    writes.push_back({stream, std::string(bytes)});
    return 0;
  }
  bool IsTerminal(Stream) override { return false; }
  size_t TerminalColumns() override { return 0; }
  unsigned Cores() override { return 1; }
};

// Standard output goes out in writes of whole lines, none over kWholeWrite unless a single line is
// longer; standard output is written before any message on standard error.
TEST(ConsoleTest, WritesWholeLinesWithinTheLimit) {
  MemorySystem system;
  std::string expected;
  {
    Console console(system);
    for (int i = 0; i < 1000; ++i) {
      const std::string line = std::string(32 + i % 40, 'a' + i % 26) + "  name" + std::to_string(i) + "\n";
      console.Out(line);
      expected += line;
      if (i == 500) {
        const std::string longLine = std::string(3 * kWholeWrite, 'L') + "\n";
        console.Out(longLine);
        expected += longLine;
      }
    }
    console.Err("message\n");
    console.Out("last\n");
    expected += "last\n";
    EXPECT_EQ(console.Finish(), 0);
  }
  std::string out;
  bool errSeen = false;
  for (const MemorySystem::Written& w : system.writes) {
    if (w.stream == System::Stream::Err) {
      errSeen = true;
      EXPECT_EQ(w.bytes, "message\n");
      EXPECT_EQ(out.size() + 5, expected.size()) << "standard output not written before the message";
      continue;
    }
    ASSERT_FALSE(w.bytes.empty());
    EXPECT_EQ(w.bytes.back(), '\n');
    if (w.bytes.size() > kWholeWrite) {
      EXPECT_EQ(w.bytes.find('\n'), w.bytes.size() - 1) << "a long line not alone";
    }
    out += w.bytes;
  }
  EXPECT_TRUE(errSeen);
  EXPECT_EQ(out, expected);
}

}  // namespace
