// The byte array with its own lower bound, the call by name, and the binary file access.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/binary_file.hpp"
#include "platform/bytearray.hpp"
#include "platform/call_by_name.hpp"
#include "platform/errors.hpp"
#include "temp_dir.hpp"
#include "test_support.hpp"

using namespace md5twin::platform;

using md5twin::testing::ErrorNumberOf;

namespace {

// Runs the body and returns the message of the RuntimeError it raises. With no error the result is
// empty, so a search for words in it fails; exceptions of other types pass through.
template <typename F>
std::string ErrorTextOf(F&& body) {
  try {
    body();
  } catch (const RuntimeError& e) {
    return e.what();
  }
  return "";
}

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

}  // namespace

TEST(ByteArray, IndexValuesAndBounds) {
  struct Case {
    int32_t lower, upper;
  };
  // The last two ranges touch the ends of the index type, where a loop or a bound computed one
  // step too far would overflow.
  for (const Case c : {Case{-3, 2}, Case{0, 5}, Case{1, 6}, Case{kMax - 1, kMax}, Case{kMin, kMin + 2}}) {
    ByteArray a(c.lower, c.upper);
    EXPECT_EQ(a.LBound(), c.lower);
    EXPECT_EQ(a.UBound(), c.upper);
    // Both bounds count, so -3 to 2 gives 2 + 3 + 1 = 6 bytes.
    EXPECT_EQ(a.Size(), static_cast<size_t>(int64_t{c.upper} - c.lower + 1));
    a.At(c.lower) = 7;
    a.At(c.upper) = 9;
    EXPECT_EQ(a.Data()[0], 7);
    EXPECT_EQ(a.Data()[a.Size() - 1], 9);
    // Skipped at the smallest index because subtracting 1 there would overflow in the test itself;
    // the upper end is guarded likewise.
    if (c.lower != kMin) {
      EXPECT_EQ(ErrorNumberOf([&] { a.At(c.lower - 1); }), err::SubscriptOutOfRange) << c.lower;
    }
    if (c.upper != kMax) {
      EXPECT_EQ(ErrorNumberOf([&] { a.At(c.upper + 1); }), err::SubscriptOutOfRange) << c.upper;
    }
  }
}

TEST(ByteArray, EmptyArraysAndBadBounds) {
  const ByteArray none;
  EXPECT_EQ(none.LBound(), 0);
  // An upper bound one below the lower means empty: -1 - 0 + 1 = 0 bytes.
  EXPECT_EQ(none.UBound(), -1);
  EXPECT_EQ(ErrorNumberOf([&] { none.At(0); }), err::SubscriptOutOfRange);
  // Bounds 5 and 4 still describe zero bytes, while 5 and 3 would give a size of -1 and are
  // refused.
  const ByteArray emptyAt5(5, 4);
  EXPECT_TRUE(emptyAt5.Empty());
  EXPECT_EQ(emptyAt5.UBound(), 4);
  EXPECT_EQ(ErrorNumberOf([] { ByteArray(5, 3); }), err::SubscriptOutOfRange);
  // Bytes placed so that the upper bound would pass the largest index.
  EXPECT_EQ(ErrorNumberOf([] { ByteArray(std::vector<uint8_t>(2), kMax); }), err::SubscriptOutOfRange);
  // Three bytes from -1 occupy the indexes -1, 0 and 1.
  const ByteArray fromBytes(std::vector<uint8_t>{1, 2, 3}, -1);
  EXPECT_EQ(fromBytes.At(-1), 1);
  EXPECT_EQ(fromBytes.At(1), 3);
  EXPECT_EQ(fromBytes, ByteArray(std::vector<uint8_t>{1, 2, 3}, -1));
  // Equality covers the lower bound too: the same bytes placed at 0 are a different array.
  EXPECT_NE(fromBytes, ByteArray(std::vector<uint8_t>{1, 2, 3}, 0));
}

TEST(Value, ConversionsRoundHalvesToEvenAndRefuseMismatches) {
  // The range is judged after rounding: 2147483647.4 comes down to the maximum, and -2147483648.5
  // is a tie that goes to the even -2147483648, the minimum.
  const std::pair<double, int32_t> rounding[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.4999, 0}, {2147483647.4, kMax},
                                                 {-2147483648.5, kMin}};
  for (auto [d, i] : rounding) EXPECT_EQ(Value(d).ToInteger(), i) << d;
  // The tie 2147483647.5 goes to the even 2147483648, one past the maximum. NaN and infinity raise
  // the same error.
  for (double d : {2147483647.5, -2147483649.0, std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(ErrorNumberOf([&] { Value(d).ToInteger(); }), err::Overflow) << d;
  EXPECT_EQ(Value().ToInteger(), 0);
  EXPECT_EQ(Value().ToText(), u"");
  EXPECT_EQ(Value(-12).ToText(), u"-12");
  EXPECT_EQ(Value(0.5).ToText(), u"0.5");
  EXPECT_EQ(Value(7).ToDouble(), 7.0);
  // Text is not parsed as a number, even when it holds only digits.
  EXPECT_EQ(ErrorNumberOf([] { Value(u"12").ToInteger(); }), err::TypeMismatch);
  EXPECT_EQ(ErrorNumberOf([] { Value(u"x").ToBytes(); }), err::TypeMismatch);
  EXPECT_EQ(ErrorNumberOf([] { Value(ByteArray()).ToText(); }), err::TypeMismatch);
  // The array keeps its lower bound through a Value, so its single byte is still at index 3.
  EXPECT_EQ(Value(ByteArray(std::vector<uint8_t>{4}, 3)).ToBytes().At(3), 4);
}

namespace {

// A small object with one member of each shape.
class Counter final : public Object {
 public:
  // The counter belongs to the test and must outlive the object, whose destructor writes to it. It
  // lets the test see when the last reference lets go.
  explicit Counter(int* alive) : alive_(alive) { ++*alive_; }
  ~Counter() override { --*alive_; }
  // A member's position in this table is the index that Invoke switches on, so both must be
  // changed together. The table is static because the returned span only points at it.
  std::span<const MemberInfo> Members() const override {
    static const std::array<MemberInfo, 4> members{{
        {u"Count", MemberKind::PropertyGet, {}},
        {u"Add", MemberKind::Method, {Value::Kind::Integer}},
        {u"Echo", MemberKind::Method, {Value::Kind::String}},
        {u"Sum", MemberKind::Method, {Value::Kind::Bytes, Value::Kind::Double}},
    }};
    return members;
  }
  // Arguments are read without checking how many there are, so the caller has to compare the count
  // with the table first.
  Value Invoke(size_t index, std::vector<Value>& args) override {
    switch (index) {
      case 0: return count_;
      case 1: count_ += args[0].ToInteger(); return Value();
      case 2: return args[0].ToText() + u"!";
      // Sum starts from the second argument and adds each byte of the first: bytes 1 and 2 with 3
      // give 6.
      default: {
        double sum = args[1].ToDouble();
        for (uint8_t b : args[0].ToBytes().Bytes()) sum += b;
        return sum;
      }
    }
  }

 private:
  int* alive_;
  int32_t count_ = 0;
};

}  // namespace

TEST(CallByName, FindsMembersByNameAndConvertsArguments) {
  int alive = 0;
  ObjectRef ref = ObjectRef::Create<Counter>(&alive);
  // Add returns nothing, which arrives as an empty Value. The count is now 2, and the next call
  // brings it to 4.
  EXPECT_EQ(ref.CallByName(u"Add", {Value(2)}), Value());
  EXPECT_EQ(ref.CallByName(u"add", {Value(2.5)}), Value());  // 2.5 becomes 2
  EXPECT_EQ(ref.CallByName(u"COUNT"), Value(4));
  EXPECT_EQ(ref.CallByName(u"Echo", {Value(u"hi")}), Value(u"hi!"));
  EXPECT_EQ(ref.CallByName(u"Echo", {Value()}), Value(u"!"));
  // The integer 3 is converted to the Double that Sum declares. The array's lower bound of -5
  // plays no part, since Sum walks the bytes and not the indexes.
  EXPECT_EQ(ref.CallByName(u"Sum", {Value(ByteArray(std::vector<uint8_t>{1, 2}, -5)), Value(3)}), Value(6.0));

  // Copies share the object; it goes with the last reference.
  ObjectRef copy = ref;
  // Only this reference is dropped; the copy keeps the object and its count of 4.
  ref.Release();
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(copy.CallByName(u"Count"), Value(4));
  copy.Release();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(ErrorNumberOf([&] { copy.CallByName(u"Count"); }), err::ObjectVariableNotSet);
}

TEST(CallByName, ErrorsNameTheMember) {
  int alive = 0;
  const ObjectRef ref = ObjectRef::Create<Counter>(&alive);
  struct Case {
    std::u16string_view name;
    std::vector<Value> args;
    int32_t number;
    std::string mentions;
  };
  // A number given as text, or text as a number, is a mismatch, but 1e10 is a number that is
  // merely too large for an Integer and so overflows.
  const Case cases[] = {
      {u"Subtract", {}, err::MemberNotFound, "Subtract"},
      {u"Add", {}, err::WrongArgumentCount, "Add"},
      {u"Count", {Value(1)}, err::WrongArgumentCount, "Count"},
      {u"Add", {Value(u"1")}, err::TypeMismatch, "Add"},
      {u"Echo", {Value(1)}, err::TypeMismatch, "Echo"},
      {u"Sum", {Value(u"x"), Value(1)}, err::TypeMismatch, "Sum"},
      {u"Add", {Value(1e10)}, err::Overflow, "Add"},
  };
  for (const Case& c : cases) {
    try {
      ref.CallByName(c.name, c.args);
      // Reached only when the call raised nothing, which would otherwise pass unnoticed.
      ADD_FAILURE() << c.mentions << ": no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), c.number) << e.what();
      EXPECT_NE(std::string(e.what()).find("'" + c.mentions + "'"), std::string::npos) << e.what();
    }
  }
}

namespace {

// Gives each test a temporary folder of its own and removes it with its contents afterwards, so
// that Entries counts only what that test put there.
class FileDir : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = md5twin::testing::MakeTempDirectory("platform"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // `name` is UTF-8.
  std::string Write(const std::string& name, const std::string& bytes) {
    // Going through u8string makes the path read the name as UTF-8, not in the system's narrow
    // encoding.
    const auto p = dir_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before the path is returned. Binary mode keeps line ends unchanged.
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  size_t Entries() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) ++n;
    return n;
  }
  std::filesystem::path dir_;
};

// The i * 7 part alone would repeat every 256 bytes; i / 251 shifts it, so a block read twice or
// skipped shows up. Byte 0 is 0, but byte 256 is (1792 + 1) % 256 = 1.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return s;
}

}  // namespace

TEST_F(FileDir, ReadsInSmallPiecesAcrossTheBuffer) {
  // Two full buffers and a remainder, so the reads must refill the buffer more than once.
  const std::string content = Pattern(2 * BinaryFile::kBufferSize + 100);
  const std::string path = Write("data", content);
  EXPECT_EQ(FileLength(FromUtf8(path)), static_cast<int64_t>(content.size()));
  BinaryFile file(FromUtf8(path));
  std::string back;
  uint8_t piece[64];
  size_t got = 0;
  while ((got = file.Read(piece)) == sizeof piece) back.append(reinterpret_cast<const char*>(piece), got);
  // The loop stops at the first short piece before appending it, so it is added here. A short read
  // before the end of the file would stop the loop too early and fail the comparisons below.
  back.append(reinterpret_cast<const char*>(piece), got);
  EXPECT_EQ(got, content.size() % 64);
  EXPECT_EQ(back, content);
  EXPECT_EQ(file.Read(piece), 0u);  // at the end it stays at the end
  // A read larger than the buffer, on a file opened again.
  file.Open(FromUtf8(path));
  // Ten bytes more than the file holds: Read must report what it got, not what was asked for.
  std::vector<uint8_t> all(content.size() + 10);
  EXPECT_EQ(file.Read(all), content.size());
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  // A closed file raises an error instead of returning 0, which would look like the end of the
  // file.
  EXPECT_EQ(ErrorNumberOf([&] { file.Read(piece); }), err::BadFileNameOrNumber);
}

TEST_F(FileDir, NamesWithOtherCharactersAndMoves) {
  const std::u16string name = u"\u00E9t\u00E9 \u3042.bin";
  const std::string path = Write(ToUtf8(name), "xyz");
  // Joining with an empty name leaves a separator at the end, so the UTF-16 name can simply be
  // appended.
  BinaryFile a(FromUtf8((dir_ / "").string()) + name);
  BinaryFile b(std::move(a));
  EXPECT_FALSE(a.IsOpen());  // NOLINT(bugprone-use-after-move): a moved-from file is closed
  uint8_t buf[8];
  EXPECT_EQ(b.Read(buf), 3u);
  EXPECT_EQ(buf[0], 'x');
}

#ifndef _WIN32
// The Windows counterparts (devices, pipes, sharing) are in binary_file_win32_test.cpp.
TEST_F(FileDir, RefusesMissingFilesAndAnythingButRegularFilesWithoutCreatingOrBlocking) {
  const std::string missing = (dir_ / "missing").string();
  const std::string text = ErrorTextOf([&] { FileLength(FromUtf8(missing)); });
  EXPECT_NE(text.find("53"), std::string::npos) << text;
  EXPECT_NE(text.find(missing), std::string::npos) << text;
  EXPECT_EQ(ErrorNumberOf([&] { BinaryFile f(FromUtf8(missing)); }), err::FileNotFound);
  // A missing folder on the way gives the same error as a missing file.
  EXPECT_EQ(ErrorNumberOf([&] { BinaryFile f(FromUtf8((dir_ / "missing" / "x").string())); }), err::FileNotFound);
  EXPECT_EQ(Entries(), 0u);

  // Opening a pipe for reading normally waits for a writer, and none ever comes here, so an
  // ordinary open would hang the test.
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir_ / "sub");
  for (const std::string& path : {fifo, (dir_ / "sub").string(), std::string("/dev/zero")}) {
    BinaryFile f;
    const std::string why = ErrorTextOf([&] { f.Open(FromUtf8(path)); });
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << path << ": " << why;
    EXPECT_NE(why.find("75"), std::string::npos) << why;
    EXPECT_FALSE(f.IsOpen());
  }
  // The explicit length of 3 keeps the zero character inside the name; without it the string would
  // end after "a".
  EXPECT_EQ(ErrorNumberOf([] { FileLength(std::u16string(u"a\0b", 3)); }), err::BadFileNameOrNumber);
  EXPECT_EQ(ErrorNumberOf([] { BinaryFile f(std::u16string(u"a\0b", 3)); }), err::BadFileNameOrNumber);
}

TEST_F(FileDir, AnUnreadableFileIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = Write("secret", "x");
  ::chmod(path.c_str(), 0);
  EXPECT_EQ(ErrorNumberOf([&] { BinaryFile f(FromUtf8(path)); }), err::PermissionDenied);
}
#endif
