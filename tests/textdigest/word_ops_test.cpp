// The signed-word operations against plain unsigned 32-bit arithmetic on the same bit patterns.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "Module2_internal.hpp"
#include "platform/errors.hpp"
#include "test_support.hpp"

using namespace md5twin;

using namespace md5twin::Module2::detail;

using md5twin::testing::ErrorNumberOf;

namespace {

// W and U only relabel the 32 bits, so W(0x80000000u) is INT32_MIN. Converting back through U lets
// the expectations below compare and print plain unsigned patterns.
int32_t W(uint32_t bits) { return std::bit_cast<int32_t>(bits); }
uint32_t U(int32_t word) { return std::bit_cast<uint32_t>(word); }

// Random words, plus the patterns around the sign bit and bit 30 where the operations branch.
std::vector<int32_t> TestWords() {
  // The 15 edge patterns go in first. The addition test relies on that order, since it pairs only
  // the first 300 of the 2015 words.
  std::vector<int32_t> words;
  for (uint32_t w : {0x00000000u, 0x00000001u, 0x3FFFFFFFu, 0x40000000u, 0x40000001u, 0x7FFFFFFEu,
                     0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xBFFFFFFFu, 0xC0000000u, 0xFFFFFFFEu,
                     0xFFFFFFFFu, 0x55555555u, 0xAAAAAAAAu})
    words.push_back(W(w));
  // A fixed seed gives the same words on every run, so a failure can be reproduced.
  std::mt19937 rng(20240611);
  for (int i = 0; i < 2000; ++i) words.push_back(W(static_cast<uint32_t>(rng())));
  return words;
}

}  // namespace

TEST(WordOps, ShiftsAndRotationMatchUnsignedArithmetic) {
  for (const int32_t v : TestWords()) {
    const uint32_t u = U(v);
    // Count 0 stands outside the loop because RotateWordLeft does not accept it, while both shifts
    // return the word unchanged.
    EXPECT_EQ(ShiftLeftBits(v, 0), v);
    EXPECT_EQ(ShiftRightBits(v, 0), v);
    // The loop ends at 31 because shifting a 32-bit unsigned value by 32 is undefined in C++,
    // which would leave nothing to compare with.
    for (int32_t s = 1; s <= 31; ++s) {
      ASSERT_EQ(U(ShiftLeftBits(v, s)), u << s) << std::hex << u << " << " << std::dec << s;
      ASSERT_EQ(U(ShiftRightBits(v, s)), u >> s) << std::hex << u << " >> " << std::dec << s;
      ASSERT_EQ(U(RotateWordLeft(v, s)), std::rotl(u, s)) << std::hex << u << " rotl " << std::dec << s;
    }
  }
}

TEST(WordOps, AdditionMatchesUnsignedArithmetic) {
  const std::vector<int32_t> words = TestWords();
  // Every pair among the first 300 (edge patterns included), then random pairs.
  for (size_t i = 0; i < 300; ++i)
    for (size_t j = 0; j < 300; ++j)
      ASSERT_EQ(U(AddWordsUnsigned(words[i], words[j])), U(words[i]) + U(words[j]))
          << std::hex << U(words[i]) << " + " << U(words[j]);
  std::mt19937 rng(7);
  for (int i = 0; i < 100000; ++i) {
    const uint32_t x = static_cast<uint32_t>(rng()), y = static_cast<uint32_t>(rng());
    ASSERT_EQ(U(AddWordsUnsigned(W(x), W(y))), x + y) << std::hex << x << " + " << y;
  }
}

TEST(WordOps, ListedValues) {
  // The expected words are written out, so this table does not depend on the built-in operators
  // used as the reference above.
  const struct {
    const char* op;
    uint32_t value;
    int32_t count;
    uint32_t expected;
  } cases[] = {
      {"shl", 0x40000000u, 1, 0x80000000u}, {"shl", 1, 31, 0x80000000u},
      {"shl", 2, 31, 0},                    {"shl", 0x12345678u, 8, 0x34567800u},
      {"shl", 0xFFFFFFFFu, 4, 0xFFFFFFF0u}, {"shr", 0xFFFFFFFFu, 1, 0x7FFFFFFFu},
      {"shr", 0x80000000u, 31, 1},          {"shr", 0x80000000u, 1, 0x40000000u},
      {"shr", 0xF0000000u, 4, 0x0F000000u}, {"shr", 0xDEADBEEFu, 0, 0xDEADBEEFu},
      {"rol", 0x80000001u, 1, 3},           {"rol", 0x12345678u, 4, 0x23456781u},
      {"rol", 0x12345678u, 31, 0x091A2B3Cu},
  };
  for (const auto& c : cases) {
    const std::string op = c.op;
    // Any op other than "shl" or "shr" falls through to the rotation, so a misspelt name in the
    // table would test the wrong function.
    const int32_t r = op == "shl"   ? ShiftLeftBits(W(c.value), c.count)
                      : op == "shr" ? ShiftRightBits(W(c.value), c.count)
                                    : RotateWordLeft(W(c.value), c.count);
    EXPECT_EQ(U(r), c.expected) << op << std::hex << " 0x" << c.value << std::dec << ", " << c.count;
  }
  // The sums exercise the carries into bits 30 and 31. For 0x60000000 + 0x20000000 the low 30 bits
  // add up to 0x40000000, a carry that meets the set bit 30 of x; bit 30 cancels and the carry
  // moves on, giving 0x80000000.
  const struct {
    uint32_t x, y, sum;
  } sums[] = {
      {0x7FFFFFFFu, 1, 0x80000000u},           {0xFFFFFFFFu, 1, 0},
      {0x80000000u, 0x80000000u, 0},           {0x40000000u, 0x40000000u, 0x80000000u},
      {0x60000000u, 0x20000000u, 0x80000000u},
  };
  for (const auto& c : sums)
    EXPECT_EQ(U(AddWordsUnsigned(W(c.x), W(c.y))), c.sum) << std::hex << c.x << " + " << c.y;
}

TEST(WordOps, CountsOutsideTheRangeRaiseOverflow) {
  // -1 and 32 lie just outside the range. With INT32_MIN the rotation must fail in its left shift,
  // before 32 - s is computed, because that subtraction would overflow.
  for (const int32_t s : {-1, 32, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(ErrorNumberOf([&] { ShiftLeftBits(1, s); }), platform::err::Overflow) << s;
    EXPECT_EQ(ErrorNumberOf([&] { ShiftRightBits(1, s); }), platform::err::Overflow) << s;
    EXPECT_EQ(ErrorNumberOf([&] { RotateWordLeft(1, s); }), platform::err::Overflow) << s;
  }
  // A rotation needs 1 to 31: by 0 the right shift would be by 32.
  EXPECT_EQ(ErrorNumberOf([] { RotateWordLeft(1, 0); }), platform::err::Overflow);
}
