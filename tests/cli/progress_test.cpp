// The whole run's progress line on standard error: shown on a terminal as a run goes (files and
// bytes done of those known, the rate, the time left), wiped before the run ends, and never written
// where standard error is no terminal, so that scripts see md5sum's output alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/console.hpp"
#include "core/main.hpp"
#include "reference_md5.hpp"
#include "stub_system.hpp"

namespace {

using md5twin::cli::Progress;
using md5twin::cli::ProgressLine;

// Files that take a while to read, so that a run lasts long enough to show its progress.
class SlowFiles : public md5twin::testing::StubSystem {
 public:
  explicit SlowFiles(bool errTerminal) : errTerminal_(errTerminal) {}

  Opened Open(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Opened r;
    const auto f = files.find(name);
    if (f == files.end()) {
      r.error = 2;
      r.missing = true;
      return r;
    }
    r.handle = next_++;
    r.size = static_cast<int64_t>(f->second.size());
    open_[r.handle] = {&f->second, 0};
    return r;
  }
  int64_t RegularFileSize(const std::string& name) override {
    const auto f = files.find(name);
    return f == files.end() ? -1 : static_cast<int64_t>(f->second.size());
  }
  long Read(int handle, uint8_t* buffer, size_t size, int&) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::lock_guard<std::mutex> lock(mutex_);
    auto& [bytes, at] = open_.at(handle);
    const size_t n = std::min(size, bytes->size() - at);
    std::copy_n(bytes->data() + at, n, buffer);
    at += n;
    return static_cast<long>(n);
  }
  void Close(int handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(handle);
  }
  int Write(Stream stream, std::string_view bytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    (stream == Stream::Out ? out : err) += bytes;
    return 0;
  }
  bool IsTerminal(Stream stream) override { return stream == Stream::Err && errTerminal_; }
  size_t TerminalColumns() override { return 100; }

  std::map<std::string, std::string> files;
  std::string out, err;

 private:
  const bool errTerminal_;
  std::mutex mutex_;
  std::map<int, std::pair<const std::string*, size_t>> open_;
  int next_ = 3;
};

struct RunCase {
  const char* label;
  bool check;  // -c of a list of the files, else the files as operands
};

class ProgressLineTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(ProgressLineTest, ShowsOnATerminalOnlyAndLeavesTheOutputAsItIs) {
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "stderr a terminal" : "stderr no terminal");
    SlowFiles system(terminal);
    std::vector<std::string> args;
    std::string lines, list;
    for (int i = 0; i < 60; ++i) {
      const std::string name = "f" + std::to_string(i), bytes(1000, static_cast<char>('a' + i % 26));
      system.files[name] = bytes;
      args.push_back(name);
      list += md5twin::testing::ReferenceMd5(bytes) + "  " + name + "\n";
      lines += GetParam().check ? name + ": OK\n" : md5twin::testing::ReferenceMd5(bytes) + "  " + name + "\n";
    }
    if (GetParam().check) {
      system.files["list"] = list;
      args = {"-c", "list"};
    }
    EXPECT_EQ(md5twin::cli::Main(args, system, md5twin::cli::SerialRunner), 0);
    EXPECT_EQ(system.out, lines);
    if (!terminal) {
      EXPECT_EQ(system.err, "");
      continue;
    }
    EXPECT_NE(system.err.find(" of 60 files, "), std::string::npos) << system.err;
    EXPECT_NE(system.err.find(" MB/s"), std::string::npos) << system.err;
    // Wiped at the end: the last thing written is blanks between two carriage returns.
    ASSERT_GE(system.err.size(), 2u);
    EXPECT_EQ(system.err.back(), '\r');
    const size_t before = system.err.rfind('\r', system.err.size() - 2);
    ASSERT_NE(before, std::string::npos);
    EXPECT_EQ(system.err.find_first_not_of(' ', before + 1), system.err.size() - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgressLineTest,
                         ::testing::Values(RunCase{"operands", false}, RunCase{"check", true}),
                         [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.label); });

TEST(ProgressLine, SaysWhatIsDoneOfWhatIsKnown) {
  struct Case {
    Progress progress;
    double seconds;
    std::string line;
  };
  const uint64_t MiB = uint64_t{1} << 20;
  const std::vector<Case> cases = {
      {{3, 12, 100 * MiB, 400 * MiB, true}, 1.0, "3 of 12 files, 100.0 MiB of 400.0 MiB (25%), 104.9 MB/s, 3 s left"},
      {{3, 12, 100 * MiB, 400 * MiB, false}, 1.0, "3 of 12+ files, 100.0 MiB of 400.0 MiB+ (25%), 104.9 MB/s"},
      {{0, 1, 0, 0, true}, 0.5, "0 of 1 file, 0 B, 0.0 MB/s"},
      {{1, 2, MiB, 1000 * MiB, true}, 1.0, "1 of 2 files, 1.0 MiB of 1000.0 MiB (0%), 1.0 MB/s, 16 min 39 s left"},
      {{1, 2, MiB, 8000 * MiB, true}, 1.0, "1 of 2 files, 1.0 MiB of 7.8 GiB (0%), 1.0 MB/s, 2 h 13 min left"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressLine(c.progress, c.seconds), c.line);
}

}  // namespace
