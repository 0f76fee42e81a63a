// The file digest of Class1: known digests, and paths that are no readable regular file or files
// that change while they are read: the empty text (or the digest of bytes that were really there),
// at once, with nothing created or written.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

#include "class1_test_support.hpp"
#include "platform/binary_file.hpp"
#include "reference_md5.hpp"
#include "temp_dir.hpp"
#ifndef _WIN32
#include "file_changes.hpp"
#include "process.hpp"
#endif

using namespace md5twin;

using digestclass::Class1;
using digestclass::Class1TestAccess;
using md5twin::testing::KnownDigests;
using md5twin::testing::Narrow;
using md5twin::testing::Pattern;
using md5twin::testing::ReferenceMd5;
using md5twin::testing::ReferenceMd5OfZeros;
using md5twin::testing::TempDir;
using md5twin::testing::Upper;
using platform::Text;

namespace {

Text PathText(const std::filesystem::path& p) { return platform::FromUtf8(p.string()); }

#ifndef _WIN32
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
#endif

}  // namespace

TEST(Class1File, KnownDigestsOfFilesWrittenByTheTest) {
  TempDir dir;
  Class1 object;
  for (const auto& k : KnownDigests()) {
    const auto path = dir.Write(k.name, k.message);
    EXPECT_EQ(Narrow(object.Md5_File_Calc(PathText(path))), Upper(k.md5)) << k.name;
  }
}

TEST(Class1File, LengthsAroundBlocksAndTheReadBuffer) {
  // Empty, 64 zero bytes, multiples of 64 (the last block is a whole one), and lengths around the
  // platform's read buffer.
  TempDir dir;
  Class1 object;
  EXPECT_EQ(object.Md5_File_Calc(PathText(dir.Write("empty", ""))), u"D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(object.Md5_File_Calc(PathText(dir.Write("zero64", std::string(64, '\0')))),
            u"3B5D3C7D207E37DCEEEDD301E35E2E58");
  const size_t buffer = platform::BinaryFile::kBufferSize;
  for (size_t n : {size_t{1}, size_t{63}, size_t{65}, size_t{128}, size_t{192}, size_t{4096}, buffer - 1, buffer,
                   buffer + 1, 2 * buffer + 64, size_t{1000000}}) {
    const std::string bytes = Pattern(n);
    EXPECT_EQ(Narrow(object.Md5_File_Calc(PathText(dir.Write(std::to_string(n) + ".p", bytes)))),
              Upper(ReferenceMd5(bytes)))
        << n;
  }
}

TEST(Class1File, FileOfATextsAnsiBytesGivesTheTextsDigest) {
  TempDir dir;
  Class1 object;
  platform::SetSystemAnsiCodePage(1252);
  for (size_t n : {size_t{0}, size_t{3}, size_t{64}, size_t{1000}, size_t{32767}, size_t{40000}}) {
    const Text text = md5twin::testing::MixedText1252(n);
    const std::vector<uint8_t> bytes = platform::TextToAnsi(text);
    const auto path = dir.Write(std::to_string(n) + ".t", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(object.Md5_File_Calc(PathText(path)), object.Md5_String_Calc(text)) << n;
  }
  platform::SetSystemAnsiCodePage(932);
  const Text japanese = u"\u3042\u3044\u3046 abc \u6F22\u5B57";
  const std::vector<uint8_t> bytes = platform::TextToAnsi(japanese);
  EXPECT_GT(bytes.size(), japanese.size());
  const auto path = dir.Write("ja", std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(object.Md5_File_Calc(PathText(path)), object.Md5_String_Calc(japanese));
  platform::SetSystemAnsiCodePage(0);
}

TEST(Class1File, MissingFileGivesEmptyTextCreatesNothingAndLeavesTheObject) {
  TempDir dir;
  Class1 object;
  object.MD5Init();
  object.MD5Update(3, md5twin::testing::Bytes("abc"));
  const auto state = Class1TestAccess::State(object);
  const auto counter = Class1TestAccess::ByteCounter(object);
  EXPECT_EQ(object.Md5_File_Calc(PathText(dir.Path() / "missing")), u"");
  EXPECT_EQ(object.Md5_File_Calc(PathText(dir.Path() / "no-dir" / "missing")), u"");
  EXPECT_EQ(object.Md5_File_Calc(u""), u"");
  EXPECT_EQ(dir.EntryCount(), 0u);
  EXPECT_EQ(Class1TestAccess::State(object), state);
  EXPECT_EQ(Class1TestAccess::ByteCounter(object), counter);
  // A later call on the same object digests a readable file.
  EXPECT_EQ(object.Md5_File_Calc(PathText(dir.Write("abc", "abc"))), u"900150983CD24FB0D6963F7D28E17F72");
}

#ifndef _WIN32
// The Windows counterparts (devices, pipes, streams, sharing) are in class1_file_win32_test.cpp.
TEST(Class1File, AnythingButARegularFileGivesEmptyTextAtOnce) {
  using md5twin::testing::TakeSnapshot;
  using md5twin::testing::WriteWhole;
  md5twin::testing::ScratchDir dir("file-digest");
  const std::filesystem::path d = dir.Path();
  // A directory, a FIFO without a writer (an open that waited for one would hang here), a socket,
  // devices that would never end or never deliver, a link loop and names that are no file's.
  WriteWhole(d / "file", "abc");
  WriteWhole(d / "\xff\xfe.bin", "a name that is not UTF-8");
  WriteWhole(d / "\xEF\xBF\xBD.bin", "a name with U+FFFD, the stand-in for a lone surrogate");
  std::filesystem::create_directory(d / "dir");
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("loop", d / "loop");
  const auto sock = d / "sock";
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.string().size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.string().size());
  ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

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
      {"socket", base + u"/sock", u""},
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
  ::close(s);
  for (const char* dev : {"/dev/zero", "/dev/null", "/dev/urandom"}) EXPECT_TRUE(IsCharacterDevice(dev)) << dev;
  // A readable file after the failures.
  EXPECT_EQ(object.Md5_File_Calc(PathText(dir.Write("a", "a"))), u"0CC175B9C0F1B6A831C399E269772661");
}

TEST(Class1File, DigestsTheBytesTheReadsDelivered) {
  // /proc/version reports a length of 0 but delivers text: the digest is that of the delivered
  // bytes, not of the length asked before reading.
  std::ifstream in("/proc/version", std::ios::binary);
  if (!in) GTEST_SKIP() << "no /proc/version";
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(content.empty());
  ASSERT_EQ(platform::FileLength(u"/proc/version"), 0);
  Class1 object;
  EXPECT_EQ(Narrow(object.Md5_File_Calc(u"/proc/version")), Upper(ReferenceMd5(content)));
}

TEST(FileDigestBadInput, FileWithoutReadPermissionGivesEmptyText) {
  md5twin::testing::ScratchDir dir("file-digest-perm");
  const std::filesystem::path secret = dir.Path() / "secret", open = dir.Path() / "open";
  md5twin::testing::WriteWhole(secret, "abc");
  md5twin::testing::WriteWhole(open, "abc");
  std::filesystem::permissions(secret, std::filesystem::perms::none);
  const auto before = md5twin::testing::TakeSnapshot(dir.Path());

  if (::geteuid() != 0) {
    // The owner without read permission cannot read it either.
    Class1 object;
    EXPECT_EQ(object.Md5_File_Calc(PathText(secret)), u"");
  } else {
    // Root reads everything: ask as nobody, in a helper process.
    const std::vector<std::string> as = md5twin::testing::AsNobody();
    if (as.empty()) GTEST_SKIP() << "running as root without setpriv: cannot switch to an unprivileged user";
    md5twin::testing::ScratchDir streams("file-digest-perm-streams");
    auto run = [&](const std::filesystem::path& p) {
      std::vector<std::string> argv = as;
      argv.push_back(FILE_DIGEST_HELPER);
      argv.push_back(p.string());
      return md5twin::testing::RunWithDeadline(argv, dir.Path(), streams.Path(), std::chrono::minutes(1));
    };
    const auto probe = run(open);
    if (probe.exitCode != 0 || probe.out != "900150983CD24FB0D6963F7D28E17F72\n")
      GTEST_SKIP() << "cannot run the helper as nobody (exit " << probe.exitCode << "): " << probe.err;
    const auto r = run(secret);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "\n");
  }
  EXPECT_EQ(md5twin::testing::TakeSnapshot(dir.Path()), before);
}

// A file that shrinks or grows while it is read: the result is the digest of a prefix that was
// really there (never of bytes that were not), or the empty text. Each delay lets the change land
// at another point of the read; any interleaving must satisfy the same condition.
TEST(FileDigestBadInput, FileTruncatedWhileRead) {
  md5twin::testing::ScratchDir dir("file-digest-shrink");
  const std::filesystem::path f = dir.Path() / "shrinks";
  const std::string bytes = md5twin::testing::Pattern(size_t{1} << 20);
  const size_t cut = size_t{256} << 10;
  const md5twin::testing::PrefixDigests possible(bytes, cut, bytes.size());
  Class1 object;
  for (int delayMs : {0, 1, 3, 10, 30}) {
    md5twin::testing::WriteWhole(f, bytes);
    std::thread shrink([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      ASSERT_EQ(::truncate(f.c_str(), static_cast<off_t>(cut)), 0);
    });
    const std::string got = platform::ToUtf8(WithinDeadline([&] { return object.Md5_File_Calc(PathText(f)); }));
    shrink.join();
    EXPECT_TRUE(got.empty() || possible.Contains(got)) << "delay " << delayMs << " ms: " << got;
  }
  EXPECT_EQ(std::filesystem::file_size(f), cut);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

TEST(FileDigestBadInput, FileExtendedWhileRead) {
  md5twin::testing::ScratchDir dir("file-digest-grow");
  const std::filesystem::path f = dir.Path() / "grows";
  const std::string bytes = md5twin::testing::Pattern(size_t{1} << 20);
  const size_t start = size_t{512} << 10;
  const md5twin::testing::PrefixDigests possible(bytes, start, bytes.size());
  Class1 object;
  for (int delayMs : {0, 1, 3, 10, 30}) {
    md5twin::testing::WriteWhole(f, bytes.substr(0, start));
    std::thread grow([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      std::ofstream out(f, std::ios::binary | std::ios::app);
      out.write(bytes.data() + start, static_cast<std::streamsize>(bytes.size() - start));
    });
    const std::string got = platform::ToUtf8(WithinDeadline([&] { return object.Md5_File_Calc(PathText(f)); }));
    grow.join();
    EXPECT_TRUE(got.empty() || possible.Contains(got)) << "delay " << delayMs << " ms: " << got;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}
#endif

TEST(Class1File, SparseFileOf600MiBNeedsTheHighLengthWord) {
  // 600 MiB is over 2^29 bytes: the bit length does not fit in one word.
  TempDir dir;
  const int64_t size = int64_t{600} << 20;
  const auto path = dir.Sparse("sparse600", static_cast<uintmax_t>(size));
  Class1 object;
  EXPECT_EQ(Narrow(object.Md5_File_Calc(PathText(path))), Upper(ReferenceMd5OfZeros(size)));
  EXPECT_EQ(Class1TestAccess::ByteCounter(object), size + 64 - size % 64 + (size % 64 < 56 ? 0 : 64));
}
