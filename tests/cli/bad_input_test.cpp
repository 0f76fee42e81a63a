// md5twin on bad inputs, beside GNU md5sum: each case has its expected exit code and output, the
// messages are md5sum's, nothing hangs, and nothing is created or written where it runs.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_changes.hpp"
#include "known_digests.hpp"
#include "platform/ansi.hpp"
#include "platform/text.hpp"
#include "reference_md5.hpp"

using namespace md5twin;

namespace {

using md5twin::testing::AsNobody;
using md5twin::testing::Kinds;
using md5twin::testing::PrefixDigests;
using md5twin::testing::ProcessResult;
using md5twin::testing::ReferenceMd5;
using md5twin::testing::AsMd5twin;
using md5twin::testing::RunWithDeadline;
using md5twin::testing::ScratchDir;
using md5twin::testing::TakeSnapshot;
using md5twin::testing::Upper;
using md5twin::testing::WriteWhole;
namespace fs = std::filesystem;

constexpr auto kNoHang = std::chrono::minutes(1);

class CommandLineBadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(streams_.Path() / "twin");
    fs::create_directory(streams_.Path() / "peer");
  }

  ProcessResult Run(const char* program, std::vector<std::string> args, const std::string& input = "",
                    std::chrono::milliseconds deadline = kNoHang, std::vector<std::string> prefix = {}) {
    prefix.push_back(program);
    prefix.insert(prefix.end(), args.begin(), args.end());
    const bool twin = std::string(program) == MD5TWIN_BINARY;
    return RunWithDeadline(prefix, dir_.Path(), streams_.Path() / (twin ? "twin" : "peer"), deadline, input);
  }

  // md5twin and md5sum with the same arguments: the expected result, the same as md5sum's, and
  // the directory as it was.
  void ExpectLikeMd5sum(const std::string& what, const std::vector<std::string>& args, int exitCode,
                        const std::string& out, const std::vector<std::string>& as = {}) {
    const auto before = TakeSnapshot(dir_.Path());
    const ProcessResult twin = Run(MD5TWIN_BINARY, args, "", kNoHang, as);
    EXPECT_EQ(TakeSnapshot(dir_.Path()), before) << what << ": the directory changed";
    const ProcessResult peer = Run(MD5SUM_BINARY, args, "", kNoHang, as);
    EXPECT_FALSE(twin.timedOut) << what;
    EXPECT_EQ(twin.exitCode, exitCode) << what << "\n" << twin.err;
    EXPECT_EQ(twin.out, out) << what;
    EXPECT_EQ(twin.exitCode, peer.exitCode) << what;
    EXPECT_EQ(twin.out, peer.out) << what;
    EXPECT_EQ(twin.err, AsMd5twin(peer.err)) << what;
  }

  ScratchDir dir_{"cli-bad-input"};
  ScratchDir streams_{"cli-bad-input-streams"};
};

TEST_F(CommandLineBadInput, PathsThatAreNoReadableFile) {
  const fs::path d = dir_.Path();
  WriteWhole(d / "file", "abc");
  WriteWhole(d / "\xff\xfe.bin", "a name that is not UTF-8");
  fs::create_directory(d / "dir");
  fs::create_symlink("loop", d / "loop");
  const std::string abc = "900150983cd24fb0d6963f7d28e17f72";
  const std::string notUtf8 = ReferenceMd5("a name that is not UTF-8");
  const std::string empty = "d41d8cd98f00b204e9800998ecf8427e";
  WriteWhole(d / "list", abc + "  file\n" + abc + "  missing\n" + abc + "  dir\n" + abc + "  loop\n" + empty +
                             "  /dev/null\n" + notUtf8 + "  \xff\xfe.bin\n" + abc + "  \n");
  const struct {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    std::string out;
  } cases[] = {
      {"a regular file (the fixture works)", {"file"}, 0, abc + "  file\n"},
      {"missing path", {"missing"}, 1, ""},
      {"empty path", {""}, 1, ""},
      {"directory", {"dir"}, 1, ""},
      {"symbolic link loop", {"loop"}, 1, ""},
      {"/dev/null, a device that ends", {"/dev/null"}, 0, empty + "  /dev/null\n"},
      {"name that is not UTF-8", {"\xff\xfe.bin"}, 0, notUtf8 + "  \xff\xfe.bin\n"},
      {"the good among the bad", {"missing", "file", "dir"}, 1, abc + "  file\n"},
      {"a check list naming them",
       {"-c", "list"},
       1,
       "file: OK\nmissing: FAILED open or read\ndir: FAILED open or read\nloop: FAILED open or read\n"
       "/dev/null: OK\n\xff\xfe.bin: OK\n"},
      {"a directory as check list", {"-c", "dir"}, 1, ""},
      {"a missing check list", {"-c", "missing"}, 1, ""},
  };
  for (const auto& c : cases) ExpectLikeMd5sum(c.what, c.args, c.exitCode, c.out);
}

TEST_F(CommandLineBadInput, FileWithoutReadPermission) {
  WriteWhole(dir_.Path() / "secret", "abc");
  fs::permissions(dir_.Path() / "secret", fs::perms::none);
  std::vector<std::string> as;
  if (::geteuid() == 0) {
    as = AsNobody();
    if (as.empty()) GTEST_SKIP() << "running as root without setpriv: cannot switch to an unprivileged user";
    const ProcessResult probe = Run(MD5TWIN_BINARY, {"--version"}, "", kNoHang, as);
    if (probe.exitCode != 0) GTEST_SKIP() << "cannot run md5twin as nobody (exit " << probe.exitCode << ")";
  }
  ExpectLikeMd5sum("file without read permission", {"secret"}, 1, "", as);
}

TEST_F(CommandLineBadInput, FifoIsReadToItsEndLikeMd5sum) {
  // With a writer, a FIFO is read like a pipe (so process substitution works).
  const fs::path fifo = dir_.Path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Waits (without blocking for good) for md5twin to open the FIFO, then writes and closes.
    for (int fd = -1; !stop;) {
      fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        ::fcntl(fd, F_SETFL, 0);
        EXPECT_EQ(::write(fd, "abc", 3), 3);
        ::close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const auto before = TakeSnapshot(dir_.Path());
  const ProcessResult r = Run(MD5TWIN_BINARY, {"fifo"});
  stop = true;
  writer.join();
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "900150983cd24fb0d6963f7d28e17f72  fifo\n");
  // Writing into the FIFO touches its times; nothing else may change.
  EXPECT_EQ(Kinds(TakeSnapshot(dir_.Path())), Kinds(before));
}

TEST_F(CommandLineBadInput, EndlessDeviceIsReadAsAStreamAndStopsOnASignal) {
  // /dev/zero never ends: md5twin, like md5sum, keeps reading until it is stopped, then ends at
  // once on the signal, having written nothing.
  const auto before = TakeSnapshot(dir_.Path());
  for (const char* program : {MD5TWIN_BINARY, MD5SUM_BINARY}) {
    const ProcessResult r = Run(program, {"/dev/zero"}, "", std::chrono::milliseconds(500));
    EXPECT_TRUE(r.timedOut) << program;
    EXPECT_EQ(r.exitCode, 128 + SIGTERM) << program;
    EXPECT_EQ(r.out, "") << program;
  }
  EXPECT_EQ(TakeSnapshot(dir_.Path()), before);
  struct stat st {};
  EXPECT_TRUE(::stat("/dev/zero", &st) == 0 && S_ISCHR(st.st_mode));
}

// A file that shrinks or grows while md5twin reads it: the line holds the digest of a prefix that
// was really there, or md5twin reports an error.
TEST_F(CommandLineBadInput, FileTruncatedOrExtendedWhileRead) {
  const std::string bytes = md5twin::testing::Pattern(size_t{1} << 20);
  const size_t part = size_t{256} << 10;
  const PrefixDigests possible(bytes, part, bytes.size());
  const fs::path f = dir_.Path() / "changing";
  for (bool shrink : {true, false}) {
    for (int delayMs : {0, 2, 10}) {
      WriteWhole(f, shrink ? bytes : bytes.substr(0, part));
      std::thread change([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        if (shrink) {
          ASSERT_EQ(::truncate(f.c_str(), static_cast<off_t>(part)), 0);
        } else {
          std::ofstream out(f, std::ios::binary | std::ios::app);
          out.write(bytes.data() + part, static_cast<std::streamsize>(bytes.size() - part));
        }
      });
      const ProcessResult r = Run(MD5TWIN_BINARY, {"changing"});
      change.join();
      const std::string what = std::string(shrink ? "truncated" : "extended") + ", delay " + std::to_string(delayMs);
      EXPECT_FALSE(r.timedOut) << what;
      if (r.exitCode == 0) {
        ASSERT_EQ(r.out.size(), 32u + 2 + 8 + 1) << what << ": " << r.out;
        EXPECT_EQ(r.out.substr(32), "  changing\n") << what;
        EXPECT_TRUE(possible.Contains(r.out.substr(0, 32))) << what << ": " << r.out;
      } else {
        EXPECT_EQ(r.exitCode, 1) << what;
        EXPECT_EQ(r.out, "") << what;
      }
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 1);
}

TEST_F(CommandLineBadInput, TextsThatAreNotUtf8AndLongTexts) {
  const auto before = TakeSnapshot(dir_.Path());
  // A lone surrogate written as UTF-8 bytes, a stray byte, a cut sequence: refused with exit 2.
  for (const std::string bad : {"a\xED\xA0\x80z", "\xff", "ab\xC3"}) {
    const ProcessResult r = Run(MD5TWIN_BINARY, {"--text", bad});
    EXPECT_EQ(r.exitCode, 2) << bad;
    EXPECT_EQ(r.out, "") << bad;
    EXPECT_NE(r.err.find("not valid UTF-8"), std::string::npos) << r.err;
  }
  // A 100,000-character argument (one argument may hold at most 128 KiB): both lines right.
  std::string text;
  for (int i = 0; i < 100000; ++i) text += (i % 7 == 0) ? "\xC3\xA9" : std::string(1, static_cast<char>('a' + i % 26));
  const std::vector<uint8_t> ansi = platform::TextToAnsi(platform::FromUtf8(text), 1252);
  const std::string expected = Upper(ReferenceMd5(ansi.data(), ansi.size()));
  const ProcessResult r = Run(MD5TWIN_BINARY, {"--codepage", "1252", "--text", text});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, expected + "\n" + expected + "\n");
  // 1 MB on standard input, with NUL bytes in it: the same line as md5sum.
  std::string input = md5twin::testing::Pattern(1000000);
  const ProcessResult twin = Run(MD5TWIN_BINARY, {}, input);
  EXPECT_EQ(twin.exitCode, 0);
  EXPECT_EQ(twin.out, ReferenceMd5(input) + "  -\n");
  EXPECT_EQ(twin.out, Run(MD5SUM_BINARY, {}, input).out);
  EXPECT_EQ(TakeSnapshot(dir_.Path()), before);
}

// MD5TWIN_ISA in every spelling the documentation uses digests as md5sum does; a name that is no
// set warns (naming the accepted ones) and digests all the same, with md5sum's exit code.
TEST_F(CommandLineBadInput, IsaNamedInAnySpellingAndAnUnknownOneOnlyWarns) {
  WriteWhole(dir_.Path() / "a.txt", "abc");
  const ProcessResult peer = Run(MD5SUM_BINARY, {"a.txt", "missing"});
  ASSERT_EQ(peer.exitCode, 1);
  const std::string unknown = ": no such instruction set (baseline or sse2, avx2, avx512 or avx-512, in any case): using ";
  for (const char* named : {"sse2", "SSE2", "Baseline", "AVX2", "avx-512", "AVX-512", "sse9", "avx"}) {
    const ProcessResult twin = Run(MD5TWIN_BINARY, {"a.txt", "missing"}, "", kNoHang,
                                   {"/usr/bin/env", std::string("MD5TWIN_ISA=") + named});
    EXPECT_EQ(twin.out, peer.out) << named;
    EXPECT_EQ(twin.exitCode, 1) << named;
    const bool known = std::string(named) != "sse9" && std::string(named) != "avx";
    const std::string warning = "md5twin: warning: MD5TWIN_ISA=" + std::string(named);
    if (known) {
      // A set this processor lacks warns too; a set it runs says nothing.
      if (twin.err.starts_with(warning)) {
        EXPECT_NE(twin.err.find(": this processor cannot run it: using "), std::string::npos) << named << ": " << twin.err;
      } else {
        EXPECT_EQ(twin.err, AsMd5twin(peer.err)) << named;
      }
    } else {
      EXPECT_TRUE(twin.err.starts_with(warning + unknown)) << named << ": " << twin.err;
      EXPECT_TRUE(twin.err.ends_with(AsMd5twin(peer.err))) << named << ": " << twin.err;
    }
  }
  const ProcessResult selfTest = Run(MD5TWIN_BINARY, {"--self-test"}, "", kNoHang, {"/usr/bin/env", "MD5TWIN_ISA=sse9"});
  EXPECT_EQ(selfTest.exitCode, 0) << selfTest.err;
  EXPECT_TRUE(selfTest.err.starts_with("md5twin: warning: MD5TWIN_ISA=sse9" + unknown)) << selfTest.err;
}

}  // namespace
