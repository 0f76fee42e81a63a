// Files digested through the runners' lanes, with a system of our own in memory: reads that return
// a few bytes at a time, files that fail in the middle, names that are missing, and many more files
// than the lanes of all workers hold.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/console.hpp"
#include "filework/file_engine.hpp"
#include "filework/lane_pool.hpp"
#include "core/main.hpp"
#include "filework/runner.hpp"
#include "core/file_work.hpp"
#include "filework/os_system.hpp"
#include "known_digests.hpp"
#include "lanes/MessageLanes.hpp"
#include "reference_md5.hpp"
#include "temp_dir.hpp"

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#endif
#ifdef __linux__
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <linux/io_uring.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>
#endif

namespace {

using md5twin::cli::Console;
using md5twin::cli::Job;
using md5twin::cli::LaneInput;
using md5twin::cli::LanePool;
using md5twin::cli::MakeRunner;
using md5twin::cli::Runner;
using md5twin::cli::System;

// Files in memory. A read returns at most `piece` bytes (fewer at random); a file named "bad..."
// fails after its first read. Safe for several threads.
class FileSystem final : public System {
 public:
  explicit FileSystem(size_t piece) : piece_(piece) {}

  std::map<std::string, std::string> files;
  // Sizes an open tells that are not the file's length, as procfs, sysfs and some network and FUSE
  // file systems tell them (by name; the others tell the truth).
  std::map<std::string, int64_t> toldSizes;
  // While set, reads wait: the files stay in work until the test lets them go.
  std::atomic<bool> held{false};

  Opened Open(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Opened r;
    const auto f = files.find(name);
    if (f == files.end()) {
      r.error = 2;
      r.missing = true;
      return r;
    }
    if (name == opener) openerOpened = true;
    r.handle = next_++;
    const bool failing = name.rfind("bad", 0) == 0;
    // A failing file's size is not told: a reader that has all the bytes it was told of may stop
    // without another read, and this one fails only after its first.
    r.size = failing ? -1 : static_cast<int64_t>(f->second.size());
    if (const auto told = toldSizes.find(name); told != toldSizes.end()) r.size = told->second;
    open_[r.handle] = {&f->second, 0, failing, name};
    maxOpen_ = std::max(maxOpen_, open_.size());
    ++fullOpens;
    return r;
  }
  // An open that takes an earlier look's word for the kind and size asks the system nothing more.
  Opened OpenLookedAt(const std::string& name, int64_t size) override {
    Opened r = Open(name);
    std::lock_guard<std::mutex> lock(mutex_);
    --fullOpens;
    ++lookedOpens;
    if (r.error == 0) r.size = size;
    return r;
  }
  size_t fullOpens = 0, lookedOpens = 0;
  // What a look finds, by name (others: a regular file of size 0; "-": a stream).
  std::map<std::string, int64_t> lookedSizes;
  int64_t RegularFileSize(const std::string& name) override {
    if (const auto s = lookedSizes.find(name); s != lookedSizes.end()) return s->second;
    return name != "-" ? 0 : -1;
  }
  // Reads of `gated` wait until `opener` is opened, or 30 s have passed (gateTimedOut): the file
  // at the head of a run stays in work until a file far behind it has started.
  std::string gated, opener;
  std::atomic<bool> openerOpened{false}, gateTimedOut{false};
  size_t OpenFileLimit() override { return 0; }
  long Read(int handle, uint8_t* buffer, size_t size, int& error) override {
    while (held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!gated.empty() && Gated(handle)) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!openerOpened.load() && !gateTimedOut.load()) {
        if (std::chrono::steady_clock::now() > end) gateTimedOut = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const auto h = open_.find(handle);
    if (h == open_.end()) {
      ADD_FAILURE() << "read of handle " << handle << ", which is not open";
      error = 9;
      return -1;
    }
    File& f = h->second;
    if (f.failing && f.at != 0) {
      error = 5;
      return -1;
    }
    reads.emplace_back(std::this_thread::get_id(), f.name);
    const size_t n = std::min({size, f.bytes->size() - f.at, 1 + rng_() % piece_});
    std::copy_n(f.bytes->data() + f.at, n, buffer);
    f.at += n;
    return static_cast<long>(n);
  }
  void Close(int handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_.erase(handle) == 0) ADD_FAILURE() << "close of handle " << handle << ", which is not open";
  }
  std::string ErrorText(int error) override { return "error " + std::to_string(error); }
  int Write(Stream stream, std::string_view bytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    (stream == Stream::Out ? out : err) += bytes;
    return 0;
  }
  std::string out, err;  // what was written to standard output and standard error
  std::vector<std::pair<std::thread::id, std::string>> reads;  // every read: its thread and file
  bool IsTerminal(Stream) override { return false; }
  size_t TerminalColumns() override { return 0; }
  unsigned Cores() override { return 2; }

  size_t OpenNow() {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_.size();
  }
  size_t MaxOpen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxOpen_;
  }

 private:
  bool Gated(int handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto h = open_.find(handle);
    return h != open_.end() && h->second.name == gated;
  }

  struct File {
    const std::string* bytes;
    size_t at;
    bool failing;
    std::string name;
  };
  const size_t piece_;
  std::mutex mutex_;
  std::mt19937 rng_{5};
  std::map<int, File> open_;
  int next_ = 3;
  size_t maxOpen_ = 0;
};

// The digest of `bytes` through Class1's streaming interface, as standard input is digested.
std::string ByClass1(const std::string& bytes) {
  md5twin::cli::Class1Stream digest;
  digest.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return digest.Finish();
}

struct PoolCase {
  const char* name;
  MakeRunner make;
  unsigned jobs;
  size_t piece;  // the most a read returns
};

void PrintTo(const PoolCase& c, std::ostream* os) { *os << c.name; }

class LaneRunnerTest : public ::testing::TestWithParam<PoolCase> {};

// Every file's outcome is Class1's digest or its own error, emitted in submission order among jobs
// of other kinds; no file stays open, and no more are open at once than all lanes hold.
TEST_P(LaneRunnerTest, DigestsEveryFileAsClass1InOrder) {
  const PoolCase& c = GetParam();
  FileSystem system(c.piece);
  std::mt19937 rng(11);
  const size_t edges[] = {0, 1, 55, 56, 63, 64, 65, 127, 128, 129, 40000, 65536, 65537};
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) {
    const size_t size = i < 13 ? edges[i] : i % 40 == 21 ? 300000 + rng() % 64 : rng() % (i % 4 == 0 ? 20000 : 200);
    const std::string name = (i % 29 == 9 ? "bad" : "f") + std::to_string(i);
    std::string bytes = md5twin::testing::Pattern(size + 3).substr(3);
    std::shuffle(bytes.begin(), bytes.end(), rng);
    system.files[name] = bytes;
    names.push_back(name);
    if (i % 23 == 4) names.push_back("gone" + std::to_string(i));
  }

  std::vector<std::string> emitted;
  {
    Console console(system);
    const std::unique_ptr<Runner> runner = c.make(c.jobs);
    for (size_t i = 0; i < names.size(); ++i) {
      auto input = std::make_shared<LaneInput>(system, names[i]);
      Job job;
      job.work = md5twin::cli::LaneFile{input};
      job.emit = [&emitted, input] {
        const md5twin::cli::DigestOutcome& o = input->outcome;
        emitted.push_back(input->name + " " + (o.ok ? o.hex : o.error + (o.missing ? " missing" : "")));
      };
      runner->Submit(std::move(job));
      if (i % 17 == 0) runner->Submit(Job{{}, [&emitted, i] { emitted.push_back("note " + std::to_string(i)); }});
    }
    runner->Finish();
  }

  std::vector<std::string> expected;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.rfind("gone", 0) == 0) {
      expected.push_back(name + " error 2 missing");
    } else if (name.rfind("bad", 0) == 0) {
      expected.push_back(name + " " + (system.files[name].empty() ? ByClass1("") : "error 5"));
    } else {
      expected.push_back(name + " " + ByClass1(system.files[name]));
    }
    if (i % 17 == 0) expected.push_back("note " + std::to_string(i));
  }
  EXPECT_EQ(emitted, expected);
  EXPECT_EQ(system.OpenNow(), 0u);
  EXPECT_LE(system.MaxOpen(), static_cast<size_t>(std::max(1u, c.jobs)) * static_cast<size_t>(md5twin::cli::PoolLanes()));
  EXPECT_GT(system.MaxOpen(), 1u) << "the files were not digested side by side";
}

// Files started ahead of their turn (Runner::Start) are told in their turn, each with its own
// digest, among files that were not; one started and never submitted is never told, and holds up
// nothing. A runner that starts nothing ahead says so, and the same jobs do the whole work in turn.
TEST_P(LaneRunnerTest, FilesStartedAheadAreToldInTheirTurn) {
  const PoolCase& c = GetParam();
  FileSystem system(c.piece);
  std::vector<std::shared_ptr<LaneInput>> inputs;
  for (int i = 0; i < 90; ++i) {
    const std::string name = (i % 31 == 7 ? "gone" : "f") + std::to_string(i);
    const size_t size = i % 9 == 0 ? 150000 + static_cast<size_t>(i) : static_cast<size_t>(i) * 37;
    if (name[0] == 'f') system.files[name] = md5twin::testing::Pattern(size);
    inputs.push_back(std::make_shared<LaneInput>(system, name, static_cast<int64_t>(size)));
  }
  system.files["never"] = md5twin::testing::Pattern(90000);
  std::vector<std::string> emitted;
  bool started = false;
  {
    Console console(system);
    const std::unique_ptr<Runner> runner = c.make(c.jobs);
    // Every third file, the last ones first, before any job is submitted.
    for (size_t i = inputs.size(); i-- > 0;)
      if (i % 3 == 0) started = runner->Start(inputs[i]) || started;
    runner->Start(std::make_shared<LaneInput>(system, "never", 90000));
    for (size_t i = 0; i < inputs.size(); ++i) {
      const std::shared_ptr<LaneInput>& input = inputs[i];
      Job job;
      job.work = md5twin::cli::LaneFile{input};
      job.emit = [&emitted, input] {
        const md5twin::cli::DigestOutcome& o = input->outcome;
        emitted.push_back(input->name + " " + (o.ok ? o.hex : o.error));
      };
      runner->Submit(std::move(job));
      if (i % 10 == 0) runner->Submit(Job{{}, [&emitted, i] { emitted.push_back("note " + std::to_string(i)); }});
    }
    runner->Finish();
  }
  EXPECT_EQ(started, std::string(c.name).rfind("threads", 0) == 0 && c.jobs > 1);
  std::vector<std::string> expected;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string& name = inputs[i]->name;
    expected.push_back(name + " " + (name[0] == 'g' ? std::string("error 2") : ByClass1(system.files[name])));
    if (i % 10 == 0) expected.push_back("note " + std::to_string(i));
  }
  EXPECT_EQ(emitted, expected);
  EXPECT_EQ(system.OpenNow(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Runners, LaneRunnerTest,
                         ::testing::Values(PoolCase{"threads1", md5twin::cli::ThreadRunner, 1, 70000},
                                           PoolCase{"threads2", md5twin::cli::ThreadRunner, 2, 70000},
                                           PoolCase{"threads3_short_reads", md5twin::cli::ThreadRunner, 3, 100},
                                           PoolCase{"serial1_short_reads", md5twin::cli::SerialRunner, 1, 7},
                                           PoolCase{"serial2", md5twin::cli::SerialRunner, 2, 70000}),
                         [](const ::testing::TestParamInfo<PoolCase>& p) { return std::string(p.param.name); });

// A few files or many on two workers, each digested right whatever thread took it. Which worker
// takes which file is the scheduler's to say, and its own tests try that on tables: here the threads
// race, and only what cannot depend on their timing is checked.
TEST(LaneRunner, AFewFilesOrManyOnTwoWorkersAreEachDigested) {
  for (const int files : {3, 12}) {
    FileSystem system(100);  // reads of at most 100 bytes: the files stay in work for a while
    Console console(system);
    std::vector<std::shared_ptr<LaneInput>> inputs;
    {
      const std::unique_ptr<Runner> runner = md5twin::cli::ThreadRunner(md5twin::cli::RunShape(2, 8, 4));
      system.held = true;  // every file is given out before any is read
      for (int i = 0; i < files; ++i) {
        const std::string name = "f" + std::to_string(i);
        system.files[name] = md5twin::testing::Pattern(200000 + static_cast<size_t>(i));
        inputs.push_back(std::make_shared<LaneInput>(system, name, static_cast<int64_t>(system.files[name].size())));
        Job job;
        job.work = md5twin::cli::LaneFile{inputs.back()};
        runner->Submit(std::move(job));
      }
      system.held = false;
      runner->Finish();
    }
    for (const auto& input : inputs) EXPECT_EQ(input->outcome.hex, ByClass1(system.files[input->name])) << input->name;
    EXPECT_EQ(system.OpenNow(), 0u);
  }
}

// A pool with one lane takes file after file; with several, a lane that ends takes the next file
// while the others go on, and each file keeps its own digest (the known digests).
// A file whose size a look found is opened on that look's word; a full open (the system looks
// again) only where the size is not known, or where the file's identity is wanted: a walk's file
// that may be standard output's own.
TEST(LanePoolTest, AFileIsLookedAtOnceUnlessItsIdentityIsWanted) {
  struct Case {
    int64_t size;
    bool outputKnown;
    bool looked;
  };
  for (const Case c : {Case{3, false, true}, Case{0, false, true}, Case{-1, false, false}, Case{3, true, false}}) {
    FileSystem system(1000);
    system.files["f"] = "abc";
    auto input = std::make_shared<LaneInput>(system, "f", c.size);
    if (c.outputKnown) input->output = System::FileId{1, 2};
    LanePool pool(1);
    pool.Add(input, [] {});
    while (pool.Busy()) pool.Step();
    EXPECT_EQ(input->outcome.hex, ByClass1("abc")) << c.size << " " << c.outputKnown;
    EXPECT_EQ(system.lookedOpens, c.looked ? 1u : 0u) << c.size << " " << c.outputKnown;
    EXPECT_EQ(system.fullOpens, c.looked ? 0u : 1u) << c.size << " " << c.outputKnown;
  }
}

TEST(LanePoolTest, RefillsLanesAndKeepsEachFilesDigest) {
  FileSystem system(1000);
  Console console(system);
  const auto& known = md5twin::testing::KnownDigests();
  for (const int lanes : {1, 4}) {
    LanePool pool(lanes);
    EXPECT_EQ(pool.LaneCount(), lanes);
    std::vector<std::shared_ptr<LaneInput>> inputs;
    size_t done = 0;
    for (size_t i = 0; i < known.size(); ++i) {
      const std::string name = "k" + std::to_string(i);
      system.files[name] = known[i].message;
      inputs.push_back(std::make_shared<LaneInput>(system, name));
      while (!pool.HasRoom()) pool.Step();
      pool.Add(inputs.back(), [&done] { ++done; });
    }
    while (pool.Busy()) pool.Step();
    EXPECT_EQ(done, known.size());
    for (size_t i = 0; i < known.size(); ++i) {
      EXPECT_TRUE(inputs[i]->outcome.ok) << lanes << " lanes, " << known[i].name;
      EXPECT_EQ(inputs[i]->outcome.hex, std::string(known[i].md5)) << lanes << " lanes, " << known[i].name;
    }
  }
  EXPECT_EQ(system.OpenNow(), 0u);
}

}  // namespace

namespace {

// A second engine that disagrees: its "transform" only mixes each block's first byte into word A.
template <int N>
void Scramble(int32_t* state, const uint8_t* const* blocks, int32_t* /*failed*/) {
  for (int l = 0; l < N; ++l) state[l] ^= blocks[l][0] + 1;
}
const md5twin::lanes::KernelTable kScrambled{{Scramble<1>, Scramble<2>, Scramble<4>, Scramble<8>, Scramble<16>, Scramble<32>}};
const md5twin::lanes::LaneArithmetic kDisagreeing{
    "disagreeing",
    {[]() -> const md5twin::lanes::KernelTable& { return kScrambled; }},
    [](int32_t (&w)[4], int32_t&) { w[0] = w[1] = w[2] = w[3] = 0; },
    [](int64_t bytes, int32_t& low, int32_t& high, int32_t&) {
      low = static_cast<int32_t>(bytes);
      high = 0;
    },
    [](md5twin::lanes::Isa) { return 8; },
};

// Runs md5twin in process on `system`; with `disagree`, the engine `both` gets the second engine above.
int RunMain(const std::vector<std::string>& args, FileSystem& system, bool disagree) {
  const MakeRunner make = [disagree](md5twin::cli::RunShape shape) {
    if (disagree)
      shape.engine.makeSecond = [](int lanes, md5twin::lanes::Isa isa) {
        return std::make_unique<md5twin::lanes::MessageLanes>(kDisagreeing, lanes, isa);
      };
    return md5twin::cli::ThreadRunner(shape);
  };
  return md5twin::cli::Main(args, system, make);
}

}  // namespace

// With --engine both every file goes through both engines; when they agree, the lines are the
// usual ones; when they differ, no line is printed for the file, a message names both digests, and
// the exit code is 3, in digest and in check mode alike.
TEST(BothEngines, AgreeingGivesTheUsualLinesAndDisagreeingExitsThree) {
  const std::string big = md5twin::testing::Pattern(300000);
  const std::string abc = "900150983cd24fb0d6963f7d28e17f72";
  struct Case {
    std::vector<std::string> args;
    bool disagree;
    int code;
  };
  for (const Case& c : {Case{{"--engine", "both", "a", "big"}, false, 0}, Case{{"--engine", "both", "a", "big"}, true, 3},
                        Case{{"--engine", "both", "-c", "list"}, false, 0}, Case{{"--engine", "both", "-c", "list"}, true, 3},
                        Case{{"--engine", "native", "a", "big"}, true, 0}}) {
    FileSystem system(70000);
    system.files["a"] = "abc";
    system.files["big"] = big;
    system.files["list"] = abc + "  a\n" + ByClass1(big) + "  big\n";
    const int code = RunMain(c.args, system, c.disagree);
    EXPECT_EQ(code, c.code) << c.args[1] << " " << c.args[2] << " " << c.disagree << ": " << system.err;
    const bool check = c.args[2] == "-c";
    if (c.code == 0) {
      EXPECT_EQ(system.out, check ? "a: OK\nbig: OK\n" : abc + "  a\n" + ByClass1(big) + "  big\n");
      EXPECT_EQ(system.err, "");
      continue;
    }
    EXPECT_EQ(system.out, check ? "a: FAILED\nbig: FAILED\n" : "");
    EXPECT_NE(system.err.find("md5twin: a: the two digests differ: native " + abc + ", class1 "), std::string::npos)
        << system.err;
    EXPECT_NE(system.err.find("md5twin: big: the two digests differ: native " + ByClass1(big) + ", class1 "),
              std::string::npos)
        << system.err;
  }
}

// A big file among small ones runs alone on its worker, at one stream's speed: while it is read,
// its thread reads no other file, however the threads run: while another worker may take files, the
// scheduler gives no other file to a worker that holds one that runs alone, nor such a file to a
// worker that holds others (here one always may: the big file's bytes are enough to share).
TEST(LaneRunner, ABigFileAmongSmallOnesRunsAloneOnItsWorker) {
  FileSystem system(70000);
  Console console(system);
  std::vector<std::shared_ptr<LaneInput>> inputs;
  {
    const std::unique_ptr<Runner> runner = md5twin::cli::ThreadRunner(md5twin::cli::RunShape(2, 8, 2));
    system.held = true;
    for (int i = 0; i < 60; ++i) {
      const std::string name = i == 7 ? "big" : "s" + std::to_string(i);
      system.files[name] = md5twin::testing::Pattern(i == 7 ? size_t{16} << 20 : 5000 + static_cast<size_t>(i));
      inputs.push_back(std::make_shared<LaneInput>(system, name, static_cast<int64_t>(system.files[name].size())));
      Job job;
      job.work = md5twin::cli::LaneFile{inputs.back()};
      runner->Submit(std::move(job));
    }
    system.held = false;
    runner->Finish();
  }
  for (const auto& input : inputs) EXPECT_EQ(input->outcome.hex, ByClass1(system.files[input->name])) << input->name;
  size_t first = system.reads.size(), last = 0;
  for (size_t i = 0; i < system.reads.size(); ++i) {
    if (system.reads[i].second != "big") continue;
    first = std::min(first, i);
    last = i;
  }
  ASSERT_LT(first, system.reads.size());
  const std::thread::id bigThread = system.reads[first].first;
  for (size_t i = first; i <= last; ++i) {
    if (system.reads[i].first == bigThread) {
      EXPECT_EQ(system.reads[i].second, "big") << "read " << i;
    }
  }
}

// A big file far down a regular list, past every job the run holds in its window, is started as
// soon as it is read, while the file at the head is still in work (its reads wait until the big
// file is opened), and every line comes out in the list's order: from --files0-from, from a check
// list, and as operands.
TEST(LaneRunner, ABigFileFarDownAListStartsLongBeforeItsTurn) {
  constexpr size_t kBefore = 26000;  // more jobs than the window holds
  const std::string small = "x", big = md5twin::testing::Pattern(70000);
  const std::string smallDigest = ByClass1(small), bigDigest = ByClass1(big);
  for (const char* mode : {"--files0-from=names", "-c", "operands"}) {
    FileSystem system(100000);
    std::vector<std::string> names;
    for (size_t i = 0; i < kBefore + 5; ++i) names.push_back(i == kBefore ? "big" : "t" + std::to_string(i));
    std::string list0, checks, expected;
    for (const std::string& name : names) {
      system.files[name] = name == "big" ? big : small;
      const std::string& digest = name == "big" ? bigDigest : smallDigest;
      list0 += name + '\0';
      checks += digest + "  " + name + "\n";
      expected += std::string(mode) == "-c" ? name + ": OK\n" : digest + "  " + name + "\n";
    }
    system.files["names"] = list0;
    system.files["list"] = checks;
    system.lookedSizes["big"] = 8 << 20;  // a look finds it big
    system.gated = "t0";
    system.opener = "big";
    std::vector<std::string> args{"-j", "2"};
    if (std::string(mode) == "-c") {
      args.insert(args.end(), {"-c", "list"});
    } else if (std::string(mode) == "operands") {
      args.insert(args.end(), names.begin(), names.end());
    } else {
      args.emplace_back(mode);
    }
    const int code = RunMain(args, system, false);
    EXPECT_FALSE(system.gateTimedOut.load()) << mode << ": the big file was not started before its turn";
    EXPECT_EQ(code, 0) << mode << ": " << system.err;
    EXPECT_TRUE(system.out == expected) << mode << ": the lines differ from the list's order";
    EXPECT_EQ(system.err, "") << mode;
  }
}

// A file whose open tells a size that is not its length, read in short pieces long before its end
// (/proc/crypto: size 0, 4006 bytes a read; a sysfs file: size 4096), is read until a read brings
// nothing, with every engine, at every -j, as operands, from a check list and from --files0-from.
TEST(LaneRunner, AFileWhoseSizeLiesIsReadUntilAReadBringsNothing) {
  const std::string crypto = md5twin::testing::Pattern(17838);
  const std::string sys = md5twin::testing::Pattern(100);
  const std::string grown = md5twin::testing::Pattern(70001);
  const std::string expectedLines = ByClass1(crypto) + "  crypto\n" + ByClass1(sys) + "  sys\n" + ByClass1(grown) + "  grown\n";
  for (const char* engine : {"native", "class1", "both"}) {
    for (const char* jobs : {"1", "2"}) {
      for (const std::vector<std::string>& mode :
           {std::vector<std::string>{"crypto", "sys", "grown"}, {"-c", "list"}, {"--files0-from=names"}}) {
        FileSystem system(4006);
        system.files = {{"crypto", crypto}, {"sys", sys}, {"grown", grown}};
        system.toldSizes = {{"crypto", 0}, {"sys", 4096}, {"grown", 4006}};
        system.files["list"] = expectedLines;
        system.files["names"] = std::string("crypto\0sys\0grown\0", 17);
        std::vector<std::string> args{"--engine", engine, "-j", jobs};
        args.insert(args.end(), mode.begin(), mode.end());
        const int code = RunMain(args, system, false);
        const std::string label = std::string(engine) + " -j " + jobs + " " + mode[0];
        EXPECT_EQ(code, 0) << label << ": " << system.err;
        EXPECT_EQ(system.out, mode[0] == "-c" ? "crypto: OK\nsys: OK\ngrown: OK\n" : expectedLines) << label;
        EXPECT_EQ(system.err, "") << label;
      }
    }
  }
}

namespace {

// Files whose sizes a look found, many lanes at once: the system gets them in batches, and each
// file still reads until a read brings nothing, whatever size was told.
TEST(LanePoolTest, FilesOfKnownSizeTakenTogetherKeepTheirDigests) {
  const auto& known = md5twin::testing::KnownDigests();
  for (const size_t piece : {size_t{1000}, size_t{7}}) {
    FileSystem system(piece);
    std::vector<std::shared_ptr<LaneInput>> inputs;
    LanePool pool(4);
    for (size_t i = 0; i < known.size(); ++i) {
      const std::string name = "k" + std::to_string(i);
      system.files[name] = known[i].message;
      // Every third file's size is told wrong, as procfs tells it.
      int64_t size = static_cast<int64_t>(known[i].message.size());
      if (i % 3 == 1) size = 0;
      inputs.push_back(std::make_shared<LaneInput>(system, name, size));
      while (!pool.HasRoom()) pool.Step();
      pool.Add(inputs.back(), [] {});
    }
    inputs.push_back(std::make_shared<LaneInput>(system, "missing", 10));
    while (!pool.HasRoom()) pool.Step();
    pool.Add(inputs.back(), [] {});
    while (pool.Busy()) pool.Step();
    for (size_t i = 0; i < known.size(); ++i)
      EXPECT_EQ(inputs[i]->outcome.hex, std::string(known[i].md5)) << piece << ", " << known[i].name;
    EXPECT_EQ(inputs.back()->outcome.error, "error 2");
    EXPECT_TRUE(inputs.back()->outcome.missing);
    EXPECT_EQ(system.lookedOpens, known.size() + 1);  // no full open
    EXPECT_EQ(system.OpenNow(), 0u);
  }
}

#ifdef __linux__
#if defined(__x86_64__)
// Makes the kernel refuse io_uring to the calling thread alone, as a container's seccomp profile
// refuses it to a whole program: io_uring_setup fails with EPERM. False where that cannot be done.
bool RefuseIoUringOnThisThread() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  // Only root may filter, unless the thread first gives up gaining privileges; both hold for this
  // thread alone (no SECCOMP_FILTER_FLAG_TSYNC).
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
#endif

// Through the system's own calls (batched where the kernel allows): files of every size around a
// read's and a lane's buffer, a procfs file whose size says 0, and names that cannot be read (their
// messages the system's own), in a pool of many lanes as in a pool of one; and all of it again on a
// thread the kernel refuses io_uring, which takes the plain calls.
TEST(LanePoolTest, RealFilesInManyLanesAsInOne) {
  namespace fs = std::filesystem;
  md5twin::testing::TempDir dir;
  const std::unique_ptr<System> system = md5twin::cli::OsSystem();
  size_t buffer = 0;
  {
    auto lanes = md5twin::cli::FileEngine{}.MakeFirst(1);
    lanes->Start(0);
    buffer = lanes->FreeSpace(0).size();
  }
  struct Expected {
    std::string name;
    std::string hex;    // empty: fails with `error`
    std::string error;
    bool missing = false;
  };
  std::vector<Expected> expected;
  std::mt19937 rng(11);
  const size_t sizes[] = {0, 1, 4095, 4096, 4097, buffer - 1, buffer, buffer + 1, 2 * buffer, 1 << 20, 300 << 10};
  for (int copy = 0; copy < 3; ++copy) {
    for (const size_t size : sizes) {
      std::string bytes(size, '\0');
      for (char& c : bytes) c = static_cast<char>(rng());
      const fs::path p = dir.Path() / ("f" + std::to_string(size) + "-" + std::to_string(copy));
      md5twin::testing::WriteWhole(p, bytes);
      expected.push_back({p.string(), md5twin::testing::ReferenceMd5(bytes), "", false});
    }
  }
  // Its size says 0.
  const std::string version = md5twin::testing::ReadWhole("/proc/version");
  ASSERT_FALSE(version.empty());
  expected.push_back({"/proc/version", md5twin::testing::ReferenceMd5(version), "", false});
  expected.push_back({(dir.Path() / "missing").string(), "", system->ErrorText(ENOENT), true});
  fs::create_directory(dir.Path() / "folder");
  expected.push_back({(dir.Path() / "folder").string(), "", system->ErrorText(EISDIR), false});
  if (::geteuid() != 0) {
    const fs::path p = dir.Path() / "unreadable";
    md5twin::testing::WriteWhole(p, "secret");
    fs::permissions(p, fs::perms::none);
    expected.push_back({p.string(), "", system->ErrorText(EACCES), false});
  }

  const auto digestAll = [&](const char* how) {
    for (const int laneCount : {1, 16}) {
      SCOPED_TRACE(how);
      LanePool pool(laneCount);
      std::vector<std::shared_ptr<LaneInput>> inputs;
      for (const Expected& e : expected) {
        // A look's size, as the scheduler passes it; the folder's and the missing file's are made up.
        const int64_t looked = std::max<int64_t>(system->RegularFileSize(e.name), 0);
        inputs.push_back(std::make_shared<LaneInput>(*system, e.name, looked));
        while (!pool.HasRoom()) pool.Step();
        pool.Add(inputs.back(), [] {});
      }
      while (pool.Busy()) pool.Step();
      for (size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const auto& outcome = inputs[i]->outcome;
        if (!e.hex.empty()) {
          EXPECT_TRUE(outcome.ok) << laneCount << " lanes, " << e.name << ": " << outcome.error;
          EXPECT_EQ(outcome.hex, e.hex) << laneCount << " lanes, " << e.name;
        } else {
          EXPECT_FALSE(outcome.ok) << laneCount << " lanes, " << e.name;
          EXPECT_EQ(outcome.error, e.error) << laneCount << " lanes, " << e.name;
          EXPECT_EQ(outcome.missing, e.missing) << laneCount << " lanes, " << e.name;
        }
      }
    }
  };
  digestAll("io_uring as the kernel gives it");
#if defined(__x86_64__)
  std::thread refused([&] {
    if (!RefuseIoUringOnThisThread()) {
      ADD_FAILURE() << "the thread could not be kept from io_uring";
      return;
    }
    io_uring_params params{};
    errno = 0;
    EXPECT_EQ(::syscall(__NR_io_uring_setup, 4, &params), -1);
    EXPECT_EQ(errno, EPERM) << "io_uring_setup is refused on this thread";
    digestAll("io_uring refused");
  });
  refused.join();
#endif
}
#endif

}  // namespace
