// Md5_File_Calc on paths that are no readable regular file, and on files that change while they are
// read: the empty text (or the digest of bytes that were really there), at once, with nothing
// created or written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "digestclass/Class1.hpp"
#include "hardening_support.hpp"
#include "known_digests.hpp"
#include "platform/text.hpp"
#include "reference_md5.hpp"

using namespace md5twin;

namespace {

using digestclass::Class1;
using md5twin::testing::AsNobody;
using md5twin::testing::PrefixDigests;
using md5twin::testing::RunWithDeadline;
using md5twin::testing::ScratchDir;
using md5twin::testing::TakeSnapshot;
using md5twin::testing::WriteWhole;
using platform::Text;
namespace fs = std::filesystem;

Text PathText(const fs::path& p) { return platform::FromUtf8(p.string()); }

// Runs `body` on another thread; one still running after a minute is a hang, and ends the program
// (a blocked call could not be waited for otherwise).
template <typename F>
auto WithinDeadline(F body) {
  auto done = std::async(std::launch::async, body);
  if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
    std::fprintf(stderr, "hang: the call did not return within a minute\n");
    std::abort();
  }
  return done.get();
}

bool IsCharacterDevice(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

TEST(FileDigestBadInput, EmptyTextAtOnceAndNothingCreatedOrWritten) {
  ScratchDir dir("file-digest");
  const fs::path d = dir.Path();
  WriteWhole(d / "file", "abc");
  WriteWhole(d / "\xff\xfe.bin", "a name that is not UTF-8");
  WriteWhole(d / "\xEF\xBF\xBD.bin", "a name with U+FFFD, the stand-in for a lone surrogate");
  fs::create_directory(d / "dir");
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
  fs::create_symlink("loop", d / "loop");

  const Text base = PathText(d);
  const struct {
    const char* what;
    Text path;
    Text expected;
  } cases[] = {
      {"a regular file (the fixture works)", base + u"/file", u"900150983CD24FB0D6963F7D28E17F72"},
      {"missing path", base + u"/missing", u""},
      {"missing directory on the way", base + u"/missing/file", u""},
      {"empty path", u"", u""},
      {"directory", base + u"/dir", u""},
      {"FIFO without a writer", base + u"/fifo", u""},
      {"/dev/zero", u"/dev/zero", u""},
      {"/dev/null", u"/dev/null", u""},
      {"/dev/urandom", u"/dev/urandom", u""},
      {"symbolic link loop", base + u"/loop", u""},
      {"lone surrogate where the file's name has bytes that are not UTF-8", base + u"/\xD800.bin", u""},
      {"lone surrogate must not name the file whose name has U+FFFD there", base + u"/\xDC00.bin", u""},
      {"NUL inside the path", base + u"/file" + Text(1, u'\0') + u"x", u""},
  };
  Class1 object;
  for (const auto& c : cases) {
    const auto before = TakeSnapshot(d);
    const Text got = WithinDeadline([&] { return object.Md5_File_Calc(c.path); });
    EXPECT_EQ(platform::ToUtf8(got), platform::ToUtf8(c.expected)) << c.what;
    EXPECT_EQ(TakeSnapshot(d), before) << c.what << ": the directory changed";
  }
  for (const char* dev : {"/dev/zero", "/dev/null", "/dev/urandom"}) EXPECT_TRUE(IsCharacterDevice(dev)) << dev;
}

TEST(FileDigestBadInput, FileWithoutReadPermissionGivesEmptyText) {
  ScratchDir dir("file-digest-perm");
  const fs::path secret = dir.Path() / "secret", open = dir.Path() / "open";
  WriteWhole(secret, "abc");
  WriteWhole(open, "abc");
  fs::permissions(secret, fs::perms::none);
  const auto before = TakeSnapshot(dir.Path());

  if (::geteuid() != 0) {
    // The owner without read permission cannot read it either.
    Class1 object;
    EXPECT_EQ(object.Md5_File_Calc(PathText(secret)), u"");
  } else {
    // Root reads everything: ask as nobody, in a helper process.
    const std::vector<std::string> as = AsNobody();
    if (as.empty()) GTEST_SKIP() << "running as root without setpriv: cannot switch to an unprivileged user";
    ScratchDir streams("file-digest-perm-streams");
    auto run = [&](const fs::path& p) {
      std::vector<std::string> argv = as;
      argv.push_back(FILE_DIGEST_HELPER);
      argv.push_back(p.string());
      return RunWithDeadline(argv, dir.Path(), streams.Path(), std::chrono::minutes(1));
    };
    const auto probe = run(open);
    if (probe.exitCode != 0 || probe.out != "900150983CD24FB0D6963F7D28E17F72\n")
      GTEST_SKIP() << "cannot run the helper as nobody (exit " << probe.exitCode << "): " << probe.err;
    const auto r = run(secret);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "\n");
  }
  EXPECT_EQ(TakeSnapshot(dir.Path()), before);
}

// A file that shrinks or grows while it is read: the result is the digest of a prefix that was
// really there (never of bytes that were not), or the empty text. Each delay lets the change land
// at another point of the read; any interleaving must satisfy the same condition.
TEST(FileDigestBadInput, FileTruncatedWhileRead) {
  ScratchDir dir("file-digest-shrink");
  const fs::path f = dir.Path() / "shrinks";
  const std::string bytes = md5twin::testing::Pattern(size_t{1} << 20);
  const size_t cut = size_t{256} << 10;
  const PrefixDigests possible(bytes, cut, bytes.size());
  Class1 object;
  for (int delayMs : {0, 1, 3, 10, 30}) {
    WriteWhole(f, bytes);
    std::thread shrink([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      ASSERT_EQ(::truncate(f.c_str(), static_cast<off_t>(cut)), 0);
    });
    const std::string got = platform::ToUtf8(WithinDeadline([&] { return object.Md5_File_Calc(PathText(f)); }));
    shrink.join();
    EXPECT_TRUE(got.empty() || possible.Contains(got)) << "delay " << delayMs << " ms: " << got;
  }
  EXPECT_EQ(fs::file_size(f), cut);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(FileDigestBadInput, FileExtendedWhileRead) {
  ScratchDir dir("file-digest-grow");
  const fs::path f = dir.Path() / "grows";
  const std::string bytes = md5twin::testing::Pattern(size_t{1} << 20);
  const size_t start = size_t{512} << 10;
  const PrefixDigests possible(bytes, start, bytes.size());
  Class1 object;
  for (int delayMs : {0, 1, 3, 10, 30}) {
    WriteWhole(f, bytes.substr(0, start));
    std::thread grow([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      std::ofstream out(f, std::ios::binary | std::ios::app);
      out.write(bytes.data() + start, static_cast<std::streamsize>(bytes.size() - start));
    });
    const std::string got = platform::ToUtf8(WithinDeadline([&] { return object.Md5_File_Calc(PathText(f)); }));
    grow.join();
    EXPECT_TRUE(got.empty() || possible.Contains(got)) << "delay " << delayMs << " ms: " << got;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

}  // namespace
