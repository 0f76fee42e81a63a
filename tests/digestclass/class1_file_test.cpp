// The file digest of Class1.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cstring>
#include <fstream>
#include <iterator>

#include "class1_test_support.hpp"
#include "platform/binary_file.hpp"
#include "reference_md5.hpp"
#include "temp_dir.hpp"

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
  TempDir dir;
  Class1 object;
  // A directory, a FIFO without a writer (an open that waited for one would hang here), a socket,
  // and devices that would never end or never deliver.
  std::filesystem::create_directory(dir.Path() / "sub");
  const auto fifo = dir.Path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto sock = dir.Path() / "sock";
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.string().size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.string().size());
  ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

  for (const std::string& path : {(dir.Path() / "sub").string(), fifo.string(), sock.string(), std::string("/dev/zero"),
                                 std::string("/dev/null")}) {
    EXPECT_EQ(object.Md5_File_Calc(platform::FromUtf8(path)), u"") << path;
  }
  ::close(s);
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
