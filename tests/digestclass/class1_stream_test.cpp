// The streaming interface, the string digest and the call by name of Class1.
#include <gtest/gtest.h>

#include <random>

#include "class1_test_support.hpp"
#include "reference_md5.hpp"

using namespace md5twin;

using digestclass::Class1;
using digestclass::Class1TestAccess;
using md5twin::testing::Bytes;
using md5twin::testing::ErrorNumberOf;
using md5twin::testing::KnownDigests;
using md5twin::testing::Narrow;
using md5twin::testing::Pattern;
using md5twin::testing::ReferenceMd5;
using md5twin::testing::Text1252;
using md5twin::testing::Upper;
using platform::ByteArray;
using platform::Text;
using platform::Value;

namespace {

// The largest InputLen that MD5Update takes in one call; 32768 already raises Overflow.
constexpr int32_t kLimit = 32767;

// Feeds `message` in calls of the given lengths (their sum is the message's length).
std::string DigestInCalls(std::string_view message, const std::vector<int32_t>& lengths) {
  Class1 object;
  object.MD5Init();
  size_t at = 0;
  for (int32_t n : lengths) {
    // MD5Update reads from index 0 on each call, so every piece is copied into an array of its own
    // instead of passing an offset.
    object.MD5Update(n, Bytes(message.substr(at, static_cast<size_t>(n))));
    at += static_cast<size_t>(n);
  }
  // Guards against a list of lengths that does not cover the message. It is EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  EXPECT_EQ(at, message.size());
  object.MD5Final();
  return Narrow(object.GetValues());
}

// The lengths of calls of at most `most` bytes each.
std::vector<int32_t> Pieces(size_t total, int32_t most) {
  // A total of 70000 with most 32767 gives 32767, 32767, 4466. A total of 0 gives an empty list,
  // that is, no call at all.
  std::vector<int32_t> lengths;
  for (size_t left = total; left > 0;) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(left, static_cast<size_t>(most)));
    lengths.push_back(n);
    left -= static_cast<size_t>(n);
  }
  return lengths;
}

// A copy of everything MD5Update may change. The defaulted comparison covers all three members, so
// one EXPECT_EQ shows that a refused call left the object alone.
struct Snapshot {
  std::array<int32_t, 5> state;
  int64_t counter;
  std::array<uint8_t, 64> buffer;
  bool operator==(const Snapshot&) const = default;
};
Snapshot Take(Class1& c) {
  return {Class1TestAccess::State(c), Class1TestAccess::ByteCounter(c), Class1TestAccess::ByteBuffer(c)};
}

// The ANSI code page is a setting outside the digest object, so it would carry over into later
// tests. TearDown sets it back to 0 even when an ASSERT ends the test early.
class AnsiCodePage1252 : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetSystemAnsiCodePage(1252); }
  void TearDown() override { platform::SetSystemAnsiCodePage(0); }
};

}  // namespace

TEST(Class1Stream, KnownDigestsInOneCallOrInCallsOfTheLimit) {
  for (const auto& k : KnownDigests()) {
    // The empty message also takes the first branch and gets one call of length 0, where Pieces
    // would give none.
    const std::vector<int32_t> calls = k.message.size() <= kLimit
                                           ? std::vector<int32_t>{static_cast<int32_t>(k.message.size())}
                                           : Pieces(k.message.size(), kLimit);
    EXPECT_EQ(DigestInCalls(k.message, calls), Upper(k.md5)) << k.name;
  }
}

TEST(Class1Stream, AnySplitGivesTheSameDigest) {
  // The splits around block boundaries, then random splits with empty calls among them.
  const std::vector<std::vector<int32_t>> splits = {{40, 74}, {2, 127}, {63, 1, 64}, {0, 64, 0, 0, 1}, {55, 1, 8}};
  // For example {2, 127}: 62 bytes complete the first block, 64 go through as a whole block and 1
  // waits. {63, 1, 64} ends exactly on a boundary, and {55, 1, 8} stops on both sides of 56, where
  // the length field begins.
  for (const auto& split : splits) {
    size_t total = 0;
    for (int32_t n : split) total += static_cast<size_t>(n);
    const std::string message = Pattern(total);
    EXPECT_EQ(DigestInCalls(message, split), Upper(ReferenceMd5(message)));
  }
  // The seed is fixed, so a split that fails comes back on the next run.
  std::mt19937 rng(1321);
  for (const auto& k : KnownDigests()) {
    if (k.message.size() > 100000) continue;
    for (int round = 0; round < 3; ++round) {
      std::vector<int32_t> split;
      // The test for an empty split gives the empty message one call of length 0; without it the
      // loop would not run for that message.
      for (size_t left = k.message.size(); left > 0 || split.empty();) {
        // About one call in four may have up to 200 bytes and so span several blocks; the others
        // stay near the size of one block. The cap by what is left keeps the sum equal to the
        // message's length.
        const int32_t most = static_cast<int32_t>(std::min<size_t>(left, rng() % 4 == 0 ? 200 : 70));
        const int32_t n = static_cast<int32_t>(rng() % static_cast<uint32_t>(most + 1));  // 0 .. most
        split.push_back(n);
        left -= static_cast<size_t>(n);
      }
      EXPECT_EQ(DigestInCalls(k.message, split), Upper(k.md5)) << k.name << " round " << round;
    }
  }
}

TEST(Class1Stream, RegistersAndValuesOnANewObjectAndAfterInit) {
  Class1 object;
  // Before MD5Init the chaining words are zero, so the object answers with 32 zeros instead of
  // raising an error.
  EXPECT_EQ(object.GetValues(), Text(32, u'0'));
  EXPECT_EQ(object.RegisterA(), u"0");
  EXPECT_EQ(object.RegisterD(), u"0");
  object.MD5Init();
  // GetValues writes each word with its low byte first, while the registers are signed decimals:
  // 1732584193 is 0x67452301 and appears here as "01234567".
  EXPECT_EQ(object.GetValues(), u"0123456789ABCDEFFEDCBA9876543210");
  EXPECT_EQ(object.RegisterA(), u"1732584193");
  EXPECT_EQ(object.RegisterB(), u"-271733879");
  EXPECT_EQ(object.RegisterC(), u"-1732584194");
  EXPECT_EQ(object.RegisterD(), u"271733878");
  // RegisterA reads index 1 of the five-element state. The minimum has no positive counterpart in
  // 32 bits, so it checks that the sign is not handled by negating.
  Class1TestAccess::State(object)[1] = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(object.RegisterA(), u"-2147483648");
}

TEST(Class1Stream, FinalTwiceContinuesTheStreamAndInitStartsAfresh) {
  Class1 object;
  object.MD5Init();
  object.MD5Final();
  EXPECT_EQ(object.GetValues(), u"D41D8CD98F00B204E9800998ECF8427E");
  // Padding and length count as fed bytes: 56 bytes of padding plus 8 of length make one full
  // block.
  EXPECT_EQ(Class1TestAccess::ByteCounter(object), 64);
  object.MD5Final();
  // The second padding and length go after the first: the digest of the first block's 64 bytes.
  std::string first(64, '\0');
  // The padded block of the empty message is 0x80 followed by 63 zeros, since its bit length is
  // zero too. The second MD5Final therefore finishes a message of exactly these 64 bytes.
  first[0] = '\x80';
  EXPECT_EQ(Narrow(object.GetValues()), Upper(ReferenceMd5(first)));
  object.MD5Init();
  EXPECT_EQ(object.GetValues(), u"0123456789ABCDEFFEDCBA9876543210");
  EXPECT_EQ(Class1TestAccess::ByteCounter(object), 0);
}

TEST(Class1Stream, ArraysAreReadByIndexValueFromIndexZero) {
  struct Case {
    ByteArray array;
    int32_t length;
    std::string_view fed;  // what must have been digested
  };
  const Case cases[] = {
      {Bytes("xyzabc", -3), 3, "abc"},      // indices -3..-1 are skipped
      {Bytes("abcdef", 0), 3, "abc"},       // elements past InputLen - 1 are never read
      {Bytes("abc", 0), 3, "abc"},
      {Bytes("abc", 1), 0, ""},             // InputLen 0 reads nothing, whatever the array
      {ByteArray(), 0, ""},
  };
  // In the first case "x" sits at index -3 and "a" at 0, so a length of 3 takes "abc". The length
  // counts from index 0, not from the lower bound.
  for (const Case& c : cases) {
    Class1 object;
    object.MD5Init();
    object.MD5Update(c.length, c.array);
    object.MD5Final();
    EXPECT_EQ(Narrow(object.GetValues()), Upper(ReferenceMd5(c.fed))) << "lower bound " << c.array.LBound();
  }
}

TEST(Class1Stream, PerCallLimitAndNegativeLength) {
  // One byte more than the limit, so the same array serves the accepted call, which leaves its
  // last byte unread, and the refused one.
  const std::string big = Pattern(32768);
  Class1 object;
  object.MD5Init();
  object.MD5Update(kLimit, Bytes(big));
  object.MD5Final();
  EXPECT_EQ(Narrow(object.GetValues()), Upper(ReferenceMd5(std::string_view(big).substr(0, kLimit))));

  // Over the limit: error 6; the count has advanced, no byte was taken.
  object.MD5Init();
  // 100 bytes complete one block and leave 36 waiting, so both the state and the buffer hold
  // something that a refused call could spoil.
  object.MD5Update(100, Bytes(big));
  Snapshot before = Take(object);
  EXPECT_EQ(ErrorNumberOf([&] { object.MD5Update(32768, Bytes(big)); }), platform::err::Overflow);
  Snapshot after = Take(object);
  // Only the counter is adjusted, so the comparison also proves that state and buffer stayed as
  // they were.
  before.counter += 32768;
  EXPECT_EQ(after, before);

  // A negative length is refused before anything changes.
  before = Take(object);
  // Caught by hand instead of through ErrorNumberOf because the message must also name the
  // argument.
  try {
    object.MD5Update(-1, Bytes(big));
    ADD_FAILURE() << "a negative InputLen was taken";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.Number(), platform::err::InvalidProcedureCall);
    EXPECT_NE(std::string(e.what()).find("InputLen"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Take(object), before);
}

TEST(Class1Stream, MissingIndexTakesTheBytesBeforeItThenRaises9) {
  const std::string message = Pattern(100);
  Class1 object;
  object.MD5Init();
  object.MD5Update(10, Bytes(message));
  // The array ends at index 99, so index 100 is the first one missing.
  EXPECT_EQ(ErrorNumberOf([&] { object.MD5Update(150, Bytes(message)); }), platform::err::SubscriptOutOfRange);
  // The count has advanced by all 150; the 100 bytes that exist were taken.
  Class1 expected;
  // The second object gets just the bytes that exist: 10 + 100 complete one block and leave 46
  // waiting. State and buffer must match, but the counters differ, 160 against 110.
  expected.MD5Init();
  expected.MD5Update(10, Bytes(message));
  expected.MD5Update(100, Bytes(message));
  EXPECT_EQ(Class1TestAccess::ByteCounter(object), 160);
  EXPECT_EQ(Class1TestAccess::State(object), Class1TestAccess::State(expected));
  EXPECT_EQ(Class1TestAccess::ByteBuffer(object), Class1TestAccess::ByteBuffer(expected));

  // A lower bound above 0 fails on the first byte; nothing but the count changes.
  object.MD5Init();
  Snapshot before = Take(object);
  EXPECT_EQ(ErrorNumberOf([&] { object.MD5Update(1, Bytes("abc", 1)); }), platform::err::SubscriptOutOfRange);
  // The count was 0 after MD5Init and moves by the InputLen of 1, although no byte was read.
  before.counter = 1;
  EXPECT_EQ(Take(object), before);
}

TEST(Class1Stream, SixtyFourBitByteCount) {
  // The count only overflows past 2^63 - 1 bytes; such a call changes nothing.
  Class1 object;
  object.MD5Init();
  // The counter is set directly because no test could feed so many bytes. It stands 74 below the
  // maximum, so 75 more is the smallest length that overflows.
  Class1TestAccess::ByteCounter(object) = std::numeric_limits<int64_t>::max() - 64 - 10;
  const Snapshot before = Take(object);
  EXPECT_EQ(ErrorNumberOf([&] { object.MD5Update(75, Bytes(Pattern(75))); }), platform::err::Overflow);
  EXPECT_EQ(Take(object), before);
  // MD5Final needs room for its padding and length (here 1 + 8 bytes past the 55 waiting) first.
  Class1TestAccess::ByteCounter(object) = std::numeric_limits<int64_t>::max() - 8;  // position 55
  // The maximum is 63 modulo 64, so 8 below it is position 55. The 9 bytes that MD5Final needs
  // would end one past the maximum.
  const Snapshot full = Take(object);
  EXPECT_EQ(ErrorNumberOf([&] { object.MD5Final(); }), platform::err::Overflow);
  EXPECT_EQ(Take(object), full);
  // One block lower the same 9 bytes fit, and the count ends at 2^63 - 64, a multiple of 64.
  Class1TestAccess::ByteCounter(object) = std::numeric_limits<int64_t>::max() - 72;  // position 55 again
  EXPECT_EQ(ErrorNumberOf([&] { object.MD5Final(); }), 0);
  EXPECT_EQ(Class1TestAccess::ByteCounter(object) % 64, 0);
}

TEST_F(AnsiCodePage1252, StringDigestOfTheKnownTexts) {
  Class1 object;
  for (const auto& k : KnownDigests()) {
    const Text text = Text1252(k.message);
    // The conversion is checked first and stops the test, so a wrong digest below cannot be the
    // fault of wrong bytes.
    ASSERT_EQ(Class1TestAccess::TextToAnsiBytes(text).Bytes(), std::vector<uint8_t>(k.message.begin(), k.message.end()))
        << k.name;
    EXPECT_EQ(Narrow(object.Md5_String_Calc(text)), Upper(k.md5)) << k.name;
  }
}

TEST_F(AnsiCodePage1252, TextsOfAnyLength) {
  // Around the per-call limit of MD5Update, and a text of 40,000 bytes.
  Class1 object;
  // 32768, 65535 and 98302 are one, two and three times the limit plus 1, so a text cut into full
  // calls leaves a last piece of a single byte.
  for (size_t n : {size_t{32766}, size_t{32767}, size_t{32768}, size_t{40000}, size_t{65535}, size_t{98302}}) {
    const Text text = md5twin::testing::MixedText1252(n);
    // No code page is passed, so this follows the 1252 set by the fixture, as the digest does.
    const std::vector<uint8_t> bytes = platform::TextToAnsi(text);
    ASSERT_EQ(bytes.size(), n);
    EXPECT_EQ(Narrow(object.Md5_String_Calc(text)), Upper(ReferenceMd5(bytes.data(), bytes.size()))) << n;
  }
  EXPECT_EQ(Narrow(object.Md5_String_Calc(Text(40000, u'a'))), Upper(ReferenceMd5(std::string(40000, 'a'))));
  // The empty text still has to give an array with lower bound 0, because MD5Update reads by index
  // from 0.
  EXPECT_EQ(Class1TestAccess::TextToAnsiBytes(u"").Size(), 0u);
  EXPECT_EQ(Class1TestAccess::TextToAnsiBytes(u"").LBound(), 0);
}

TEST(Class1String, DigestsTheAnsiBytesNotTheCharacters) {
  // U+3042 is two bytes in code page 932, U+00E9 and U+20AC one each in 1252.
  platform::SetSystemAnsiCodePage(932);
  Class1 object;
  // Two characters become three bytes here; a digest of the UTF-16 units or of one byte per
  // character would differ.
  EXPECT_EQ(Narrow(object.Md5_String_Calc(u"A\u3042")), Upper(ReferenceMd5("A\x82\xA0")));
  platform::SetSystemAnsiCodePage(1252);
  EXPECT_EQ(Narrow(object.Md5_String_Calc(u"\u00E9\u20AC")), Upper(ReferenceMd5("\xE9\x80")));
  // There is no fixture here, so the setting is put back by hand; EXPECT lets the test reach this
  // line after a mismatch.
  platform::SetSystemAnsiCodePage(0);
}

TEST(Class1ByName, MembersInTheirOrderAndStringDigestByName) {
  const platform::ObjectRef ref = digestclass::CreateClass1();
  const std::vector<std::u16string_view> names = {u"RegisterA", u"RegisterB",     u"RegisterC",      u"RegisterD",
                                                  u"Md5_String_Calc", u"Md5_File_Calc", u"GetValues", u"MD5Init",
                                                  u"MD5Final",  u"MD5Update",     u"LongLeftRotate"};
  std::vector<std::u16string_view> got;
  for (const auto& m : ref.Get()->Members()) got.push_back(m.name);
  // The vectors are compared element by element, so a member that is added, dropped or moved fails
  // the test.
  EXPECT_EQ(got, names);

  EXPECT_EQ(ref.CallByName(u"Md5_String_Calc", {Value(u"abc")}), Value(u"900150983CD24FB0D6963F7D28E17F72"));
  // The lower-case spelling must find the same member, as names are matched without regard to
  // case.
  EXPECT_EQ(ref.CallByName(u"md5_string_calc", {Value(u"")}), Value(u"D41D8CD98F00B204E9800998ECF8427E"));
  // The string digest leaves its result in the object's own state. The empty text's digest begins
  // D41D8CD9, which read low byte first is 0xD98C1DD4, or -645128748 as a signed number.
  EXPECT_EQ(ref.CallByName(u"RegisterA"), Value(u"-645128748"));

  // These calls work on one object behind the reference, so the stream carries over from call to
  // call; MD5Init first clears what the string digests left.
  ref.CallByName(u"MD5Init");
  ref.CallByName(u"MD5Update", {Value(3), Value(Bytes("abc"))});
  ref.CallByName(u"MD5Final");
  EXPECT_EQ(ref.CallByName(u"GetValues"), Value(u"900150983CD24FB0D6963F7D28E17F72"));
  // Bit 0 rotated left by 31 lands on the sign bit, which gives the most negative number.
  EXPECT_EQ(ref.CallByName(u"LongLeftRotate", {Value(1), Value(31)}), Value(std::numeric_limits<int32_t>::min()));
  // An unreadable path gives the empty text through a call by name too, not an error.
  EXPECT_EQ(ref.CallByName(u"Md5_File_Calc", {Value(u"/nonexistent/md5twin")}), Value(u""));
}

TEST(Class1ByName, UnknownNameOrWrongArgumentsRaiseAClearError) {
  const platform::ObjectRef ref = digestclass::CreateClass1();
  // Caught by hand so that the text can be checked as well: it must repeat the misspelt name,
  // which lets a caller find the typo.
  try {
    ref.CallByName(u"Md5_Strng_Calc", {Value(u"abc")});
    ADD_FAILURE() << "no error";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.Number(), platform::err::MemberNotFound);
    EXPECT_NE(std::string(e.what()).find("Md5_Strng_Calc"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ErrorNumberOf([&] { ref.CallByName(u"Md5_String_Calc"); }), platform::err::WrongArgumentCount);
  // A number is refused where a text is expected; it is not turned into "5" and digested.
  EXPECT_EQ(ErrorNumberOf([&] { ref.CallByName(u"Md5_String_Calc", {Value(5)}); }), platform::err::TypeMismatch);
  // An error inside the member passes through unchanged.
  EXPECT_EQ(ErrorNumberOf([&] { ref.CallByName(u"MD5Update", {Value(32768), Value(ByteArray())}); }),
            platform::err::Overflow);
}
