// The word arithmetic and the block transform of Class1.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <random>

#include "class1_test_support.hpp"

using namespace md5twin;

using digestclass::Class1;
using digestclass::Class1TestAccess;
using md5twin::testing::ErrorNumberOf;
using platform::err::Overflow;
using platform::err::SubscriptOutOfRange;

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The rotation as a run of one-bit rotations: bits 30 and 31 cleared, doubled, bit 31 from the old
// bit 30, bit 0 from the old sign.
int32_t RotateOneBitAtATime(int32_t value, int32_t count) {
  // A count of zero or less skips the loop and returns the word as it came.
  for (int32_t k = 0; k < count; ++k) {
    // Both top bits are read before the word is overwritten. The mask then keeps the doubling in
    // range: at most 0x3FFFFFFF * 2 = 0x7FFFFFFE, so no signed overflow. For kMin, bit 31 is
    // noted, the masked word is 0 and the result is 1.
    const bool bit30 = (value & 0x40000000) != 0;
    const bool bit31 = value < 0;
    value = (value & 0x3FFFFFFF) * 2;
    if (bit30) value |= kMin;
    if (bit31) value |= 1;
  }
  return value;
}

// The word with the same bits as the 64-bit sum taken modulo 2^32.
int32_t WordOfSum(int64_t sum) {
  // In C++ the remainder keeps the sign of the sum, so a negative one is lifted by 2^32 first. A
  // sum of -2 becomes 4294967294, which is above kMax and so folds back to -2; the final cast
  // never meets a value outside int32_t.
  int64_t m = sum % 4294967296;
  if (m < 0) m += 4294967296;
  return static_cast<int32_t>(m <= kMax ? m : m - 4294967296);
}

}  // namespace

TEST(Class1Transform, OneBlockFromTheInitialWords) {
  struct Case {
    std::vector<std::pair<size_t, uint8_t>> bytes;  // the non-zero bytes of the block
    std::array<int32_t, 4> state;
  };
  // These are the padded single blocks of the empty message and of "abc": the byte 128 follows the
  // message, and byte 56 holds the length in bits (3 * 8 = 24). The expected words are therefore
  // the finished digests read low byte first: -645128748 is 0xD98C1DD4, the bytes d4 1d 8c d9.
  const Case cases[] = {
      {{{0, 128}}, {-645128748, 78774415, -1744207639, 2118318316}},
      {{{0, 97}, {1, 98}, {2, 99}, {3, 128}, {56, 24}}, {-1739587184, -1336946116, 2101319382, 1920983336}},
  };
  for (const Case& c : cases) {
    // A new object for each case, since the transform adds to the state words and a second block
    // would otherwise chain onto the first.
    Class1 object;
    object.MD5Init();
    Class1TestAccess::Block block{};
    for (auto [at, b] : c.bytes) block[at] = b;
    // Kept to show that the transform leaves its input block as it was.
    const Class1TestAccess::Block copy = block;
    Class1TestAccess::TransformBlock(object, block);
    const auto& s = Class1TestAccess::State(object);
    // The four chaining words sit at indexes 1 to 4; element 0 must stay untouched. The byte
    // counter, checked below, must not move either when a block is transformed directly.
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ((std::array<int32_t, 4>{s[1], s[2], s[3], s[4]}), c.state);
    EXPECT_EQ(block, copy);
    EXPECT_EQ(Class1TestAccess::ByteCounter(object), 0);
  }
}

TEST(Class1Words, LongLeftRotateResultsAndWriteBacks) {
  struct Case {
    int32_t value, bits, result, bitsAfter;
  };
  // The count is reduced with its sign kept, and a reduced count of zero or less leaves the word
  // alone: 33 becomes 1 and turns 3 into 6, while -33 becomes -1 and 12345 stays. kMin is a
  // multiple of 32, so it reduces to 0.
  const Case cases[] = {
      {1, 31, kMin, 31},       {3, 1, 6, 1},          {-2, 1, -3, 1},      {1073741824, 1, kMin, 1},
      {kMin, 1, 1, 1},         {-1073741824, 1, -2147483647, 1},           {-1, 5, -1, 5},
      {-1, 31, -1, 31},        {12345, 32, 12345, 0}, {3, 33, 6, 1},       {12345, -1, 12345, -1},
      {12345, -33, 12345, -1}, {7, 0, 7, 0},          {kMin, kMin, kMin, 0}, {0x12345678, 8, 0x34567812, 8},
  };
  Class1 object;
  for (const Case& c : cases) {
    // Copies, because the call writes to both of its arguments.
    int32_t value = c.value, bits = c.bits;
    EXPECT_EQ(object.LongLeftRotate(value, bits), c.result) << c.value << " by " << c.bits;
    EXPECT_EQ(bits, c.bitsAfter) << c.value << " by " << c.bits;
    EXPECT_EQ(value, c.result) << "value is written back: " << c.value << " by " << c.bits;
  }
  // Both arguments the same variable: the count is reduced first, then that word is rotated.
  int32_t both = 33;
  // 33 reduces to 1, and the word now holding 1 rotates to 2. Taking the value before the
  // reduction would give 66 instead.
  EXPECT_EQ(object.LongLeftRotate(both, both), 2);
  EXPECT_EQ(both, 2);
}

TEST(Class1Words, LongLeftRotateEqualsRepeatedOneBitRotations) {
  std::mt19937 rng(20260101);
  // The fixed values cover each combination of the two top bits and both alternating bit patterns
  // (-0x55555556 is 0xAAAAAAAA); the fixed seed makes a failure repeatable.
  std::vector<int32_t> values = {0, 1, -1, kMin, kMax, 0x40000000, -0x40000000, 0x55555555, -0x55555556};
  for (int i = 0; i < 200; ++i) values.push_back(static_cast<int32_t>(rng()));
  Class1 object;
  for (int32_t v : values) {
    // Goes past two full turns in both directions: 70 reduces to 6, and -70 to -6, which must not
    // rotate.
    for (int32_t bits = -70; bits <= 70; ++bits) {
      int32_t value = v, b = bits;
      const int32_t reduced = bits % 32;
      const int32_t expected = reduced > 0 ? RotateOneBitAtATime(v, reduced) : v;
      ASSERT_EQ(object.LongLeftRotate(value, b), expected) << v << " by " << bits;
      ASSERT_EQ(value, expected);
      ASSERT_EQ(b, reduced);
    }
  }
}

TEST(Class1Words, AddTwoAndFourWordsWrapWithoutError) {
  EXPECT_EQ(Class1TestAccess::AddTwoWords(kMax, 1), kMin);
  EXPECT_EQ(Class1TestAccess::AddTwoWords(-1, 1), 0);
  EXPECT_EQ(Class1TestAccess::AddTwoWords(kMin, kMin), 0);
  EXPECT_EQ(Class1TestAccess::AddTwoWords(-1, -1), -2);
  EXPECT_EQ(Class1TestAccess::AddFourWords(-1, -1, -1, -1), -4);
  // Four times kMax is 8589934588, which is -4 after taking off 2^32 twice.
  EXPECT_EQ(Class1TestAccess::AddFourWords(kMax, kMax, kMax, kMax), -4);
  EXPECT_EQ(Class1TestAccess::AddFourWords(kMin, kMin, kMin, kMin), 0);
  // The sum carries out of the low 16 bits into the high half, so a lost carry would show here.
  EXPECT_EQ(Class1TestAccess::AddFourWords(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), 0x3FFFC);

  std::mt19937 rng(7);
  for (int i = 0; i < 100000; ++i) {
    const int32_t p = static_cast<int32_t>(rng()), q = static_cast<int32_t>(rng());
    const int32_t r = static_cast<int32_t>(rng()), t = static_cast<int32_t>(rng());
    // The first operand is widened before adding, so the reference sum itself cannot overflow.
    ASSERT_EQ(Class1TestAccess::AddTwoWords(p, q), WordOfSum(int64_t{p} + q));
    ASSERT_EQ(Class1TestAccess::AddFourWords(p, q, r, t), WordOfSum(int64_t{p} + q + r + t));
  }
}

TEST(Class1Words, UnsignedToLongRangeAndRounding) {
  // Values above 2147483647 have 2^32 taken off before rounding, so 4023233417 becomes -271733879.
  // Negative zero passes the range test because it compares equal to zero.
  const std::pair<double, int32_t> good[] = {
      {0.0, 0},
      {-0.0, 0},
      {2147483647.0, kMax},
      {2147483648.0, kMin},
      {4294967295.0, -1},
      {4023233417.0, -271733879},
      // halves go to the even neighbour
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {0.75, 1},
      {2147483646.5, 2147483646},
      {2147483647.5, kMin},  // -2147483648.5 rounds to the even -2147483648
      {4294967294.5, -2},    // -1.5
      {4294967295.5, 0},     // -0.5
  };
  for (auto [v, w] : good) EXPECT_EQ(Class1TestAccess::UnsignedToLong(v), w) << std::setprecision(17) << v;

  // The range test comes before rounding: -0.25 is an error although it would round to 0.
  const double bad[] = {-1.0,
                        -0.25,
                        4294967296.0,
                        1e300,
                        std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        2147483647.25};  // -2147483648.75 rounds to -2147483649, outside the range
  for (double v : bad)
    EXPECT_EQ(ErrorNumberOf([&] { Class1TestAccess::UnsignedToLong(v); }), Overflow) << std::setprecision(17) << v;
  EXPECT_EQ(Class1TestAccess::UnsignedToLong(2147483647.75), kMin);  // -2147483648.25

  // The way back adds 2^32 to a negative word: -1 becomes 4294967295.
  EXPECT_EQ(Class1TestAccess::LongToUnsigned(-1), 4294967295.0);
  EXPECT_EQ(Class1TestAccess::LongToUnsigned(kMin), 2147483648.0);
  EXPECT_EQ(Class1TestAccess::LongToUnsigned(5), 5.0);
}

TEST(Class1Words, DecodeBlockWordsLittleEndianAndBounds) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 255, 255, 255, 255, 0, 0, 0, 128};
  // The sevens mark words the call must not touch: 12 bytes fill three words, and the fourth keeps
  // its 7. The first word is 0x04030201 = 67305985.
  std::array<int32_t, 4> words = {7, 7, 7, 7};
  Class1TestAccess::DecodeBlockWords(12, words, bytes);
  EXPECT_EQ(words, (std::array<int32_t, 4>{67305985, -1, kMin, 7}));

  words = {7, 7, 7, 7};
  Class1TestAccess::DecodeBlockWords(0, words, bytes);
  EXPECT_EQ(words, (std::array<int32_t, 4>{7, 7, 7, 7}));

  // Too few words: the words before the missing one are written, then error 9.
  std::array<int32_t, 2> two = {7, 7};
  EXPECT_EQ(ErrorNumberOf([&] { Class1TestAccess::DecodeBlockWords(12, two, bytes); }), SubscriptOutOfRange);
  // The error does not undo the words already stored.
  EXPECT_EQ(two, (std::array<int32_t, 2>{67305985, -1}));
  // A count that reaches past the bytes.
  EXPECT_EQ(ErrorNumberOf([&] { Class1TestAccess::DecodeBlockWords(13, words, bytes); }), SubscriptOutOfRange);
}

TEST(Class1Words, LongToHexBytesLowByteFirst) {
  EXPECT_EQ(Class1TestAccess::LongToHexBytes(0x0A0B0C0D), u"0D0C0B0A");
  // The word is 0x80000001, so its low byte 01 comes first and small bytes keep their leading
  // zero.
  EXPECT_EQ(Class1TestAccess::LongToHexBytes(-2147483647), u"01000080");
  EXPECT_EQ(Class1TestAccess::LongToHexBytes(-1), u"FFFFFFFF");
  EXPECT_EQ(Class1TestAccess::LongToHexBytes(0), u"00000000");
  EXPECT_EQ(Class1TestAccess::LongToHexBytes(kMin), u"00000080");
}

// UnsignedToLong takes whole numbers by truncation and the rest by rounding: against the rule
// done step by step (range test, less 2^32 from 2^31 on, rounding halves to even, range test) for
// whole numbers, values just off them and halves all over the range.
TEST(Class1Words, UnsignedToLongEqualsTheStepByStepRule) {
  const auto stepByStep = [](double v) -> int64_t {  // the word, or -1 - 2^32 for error 6
    // One below -2^32, so it cannot be mistaken for a word.
    constexpr int64_t kError = -1 - 4294967296;
    // Written as a negated "in range" so that NaN, which fails both comparisons, is also refused.
    if (!(v >= 0.0 && v < 4294967296.0)) return kError;
    const double t = v <= 2147483647.0 ? v : v - 4294967296.0;
    const double rounded = std::nearbyint(t);  // the default rounding: to nearest, halves to even
    // Needed after rounding as well: 2147483647.25 passes the first test, becomes -2147483648.75
    // and rounds to -2147483649.
    if (rounded < -2147483648.0 || rounded > 2147483647.0) return kError;
    return static_cast<int64_t>(rounded);
  };
  std::mt19937_64 rng(11);
  std::vector<double> values;
  for (int i = 0; i < 20000; ++i) {
    const double whole = static_cast<double>(rng() % 4294967296u);
    values.push_back(whole);
    values.push_back(whole + 0.5);
    // The neighbouring doubles on either side would expose a whole-number shortcut that accepts
    // values a hair off a whole number.
    values.push_back(std::nextafter(whole, 0.0));
    values.push_back(std::nextafter(whole, 1e10));
    values.push_back(whole + static_cast<double>(rng() % 1000) / 1000.0);
  }
  // Random values would hardly hit the places where the rule changes, so the quarters around them
  // are added by hand.
  for (double edge : {2147483647.0, 2147483648.0, 4294967295.0, 4294967296.0, 0.0})
    for (double d : {-0.75, -0.5, -0.25, 0.0, 0.25, 0.5, 0.75}) values.push_back(edge + d);
  for (double v : values) {
    const int64_t want = stepByStep(v);
    // Every int32_t word lies above -2^32, so this picks out the error marker alone.
    if (want < -4294967296) {
      ASSERT_EQ(ErrorNumberOf([&] { Class1TestAccess::UnsignedToLong(v); }), Overflow) << std::setprecision(17) << v;
    } else {
      ASSERT_EQ(Class1TestAccess::UnsignedToLong(v), want) << std::setprecision(17) << v;
    }
  }
}
