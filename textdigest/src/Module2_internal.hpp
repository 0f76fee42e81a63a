// The private procedures of Module2: signed-word bit arithmetic and the pieces of the digest.
//
// Every word is an int32_t that carries the 32 bits of an MD5 word. Shifts, rotations and sums are
// built from AND, OR, XOR and NOT, division of a non-negative word by a power of two, products of a
// masked word by a power of two that stay below 2^31, and sums of values below 2^30. No step relies
// on unsigned arithmetic, on signed overflow or on a wider type, so the sanitizer build can check
// every operation. The small procedures live here, in the header, so that they inline into the
// digest loop; the tests include this header to reach them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/errors.hpp"
#include "platform/text.hpp"

namespace md5twin::Module2::detail {

// The word with the given bit pattern (for hexadecimal constants above 0x7FFFFFFF).
consteval int32_t Word(uint32_t bits) { return std::bit_cast<int32_t>(bits); }

inline constexpr int32_t SignBit = Word(0x80000000u);

// PowersOfTwo[n] = 2^n for n = 0 to 30. 2^31 is no positive word; a shift by 31 needs no table.
inline constexpr std::array<int32_t, 31> PowersOfTwo = [] {
  std::array<int32_t, 31> t{};
  t[0] = 1;
  for (size_t n = 1; n < t.size(); ++n) t[n] = t[n - 1] * 2;
  return t;
}();

// LowBitMasks[n] = 2^(n+1) - 1: the n+1 lowest bits set (1, 3, 7, ..., 0x7FFFFFFF).
inline constexpr std::array<int32_t, 31> LowBitMasks = [] {
  std::array<int32_t, 31> t{};
  for (size_t n = 0; n < t.size(); ++n) t[n] = (PowersOfTwo[n] - 1) + PowersOfTwo[n];
  return t;
}();

static_assert(LowBitMasks[0] == 1 && LowBitMasks[7] == 255 && LowBitMasks[29] == 0x3FFFFFFF &&
              LowBitMasks[30] == 0x7FFFFFFF);
static_assert(PowersOfTwo[0] == 1 && PowersOfTwo[8] == 256 && PowersOfTwo[29] == 0x20000000 &&
              PowersOfTwo[30] == 0x40000000);

// value shifted left by s bits (0 to 31); the bits past bit 31 are lost. Raises error 6 for any
// other count.
[[gnu::always_inline]] inline int32_t ShiftLeftBits(int32_t value, int32_t s) {
  if (s == 0) return value;
  if (s == 31) return (value & 1) != 0 ? SignBit : 0;
  if (s < 0 || s > 31) platform::Raise(platform::err::Overflow);
  // Bit 31 - s lands in the sign position. Keep the bits below it and multiply: the product stays
  // at or below 2^31 - 2^s. Then supply the sign bit with OR when that bit is set. (When it is
  // clear, masking with LowBitMasks[31 - s] instead would keep the same bits.)
  const int32_t product = (value & LowBitMasks[30 - s]) * PowersOfTwo[s];
  return product | ((value & PowersOfTwo[31 - s]) != 0 ? SignBit : 0);
}

// value shifted right by s bits (0 to 31) as an unsigned pattern: zeros come in at the left.
// Raises error 6 for any other count.
[[gnu::always_inline]] inline int32_t ShiftRightBits(int32_t value, int32_t s) {
  if (s == 0) return value;
  if (s == 31) return (value & SignBit) != 0 ? 1 : 0;
  if (s < 0 || s > 31) platform::Raise(platform::err::Overflow);
  // Without its sign bit the dividend is non-negative, so the division truncates like a shift.
  // Bit 0 goes in any case, hence 0x7FFFFFFE.
  const int32_t r = (value & 0x7FFFFFFE) / PowersOfTwo[s];
  // The sign bit moves down to bit 31 - s.
  return (value & SignBit) != 0 ? r | (0x40000000 / PowersOfTwo[s - 1]) : r;
}

// value rotated left by s bits (1 to 31); other counts raise error 6 from one of the shifts.
[[gnu::always_inline]] inline int32_t RotateWordLeft(int32_t value, int32_t s) {
  const int32_t left = ShiftLeftBits(value, s);
  const int32_t right = ShiftRightBits(value, 32 - s);
  return left | right;
}

// (x + y) modulo 2^32. Only the low 30 bits of each are added as numbers (the sum stays below
// 2^31); bits 30 and 31 and the carries into them are folded in with XOR.
[[gnu::always_inline]] inline int32_t AddWordsUnsigned(int32_t x, int32_t y) {
  const int32_t x31 = x & SignBit;
  const int32_t y31 = y & SignBit;
  const int32_t x30 = x & 0x40000000;
  const int32_t y30 = y & 0x40000000;
  const int32_t r = (x & 0x3FFFFFFF) + (y & 0x3FFFFFFF);  // bit 30 is the carry out of bits 0 to 29
  // Fold in bits 30 and 31 of x and y. Bit 30 of the result is bit 30 of x, of y and the carry
  // taken together, so x30 and y30 are XORed in; one goes on into bit 31 when at least two of the
  // three are set (both bits 30, or one of them and the carry). The sign bits of x and y go into
  // bit 31 in every case. That gives, case by case:
  //  - both bits 30 set:             r XOR 0x80000000 XOR x31 XOR y31
  //  - one bit 30 set, carry set:    r XOR 0xC0000000 XOR x31 XOR y31
  //  - one bit 30 set, carry clear:  r XOR 0x40000000 XOR x31 XOR y31
  //  - neither bit 30 set:           r XOR x31 XOR y31
  // (computed without branches: these bits are data, no branch predictor guesses them).
  const int32_t carryInto31 = (x30 & y30) | (r & (x30 | y30));
  return r ^ x30 ^ y30 ^ (carryInto31 != 0 ? SignBit : 0) ^ x31 ^ y31;
}

// The four auxiliary functions of RFC 1321.
[[gnu::always_inline]] inline int32_t MixF(int32_t x, int32_t y, int32_t z) { return (x & y) | (~x & z); }
[[gnu::always_inline]] inline int32_t MixG(int32_t x, int32_t y, int32_t z) { return (x & z) | (y & ~z); }
[[gnu::always_inline]] inline int32_t MixH(int32_t x, int32_t y, int32_t z) { return x ^ y ^ z; }
[[gnu::always_inline]] inline int32_t MixI(int32_t x, int32_t y, int32_t z) { return y ^ (x | ~z); }

// One MD5 step with the auxiliary function Mix: a = b + ((a + Mix(b, c, d) + x + ac) rotated
// left by s), written back into a.
//
// The four-term sum is taken in the order x + ac, + a, + Mix(b, c, d). Addition modulo 2^32 is
// associative and commutative, so the word is the same for every input as in any other order;
// this order matters for speed only: x, ac and a are known long before b (the word the previous
// step has just made), so the first two additions run beside the previous step and only the last
// one waits for b.
template <int32_t (*Mix)(int32_t, int32_t, int32_t)>
[[gnu::always_inline]] inline void StepWith(int32_t& a, int32_t b, int32_t c, int32_t d, int32_t x,
                     int32_t s, int32_t ac) {
  int32_t t = AddWordsUnsigned(x, ac);
  t = AddWordsUnsigned(t, a);
  a = AddWordsUnsigned(t, Mix(b, c, d));
  a = RotateWordLeft(a, s);
  a = AddWordsUnsigned(a, b);
}

[[gnu::always_inline]] inline void StepF(int32_t& a, int32_t b, int32_t c, int32_t d, int32_t x,
                  int32_t s, int32_t ac) {
  StepWith<MixF>(a, b, c, d, x, s, ac);
}
[[gnu::always_inline]] inline void StepG(int32_t& a, int32_t b, int32_t c, int32_t d, int32_t x,
                  int32_t s, int32_t ac) {
  StepWith<MixG>(a, b, c, d, x, s, ac);
}
[[gnu::always_inline]] inline void StepH(int32_t& a, int32_t b, int32_t c, int32_t d, int32_t x,
                  int32_t s, int32_t ac) {
  StepWith<MixH>(a, b, c, d, x, s, ac);
}
[[gnu::always_inline]] inline void StepI(int32_t& a, int32_t b, int32_t c, int32_t d, int32_t x,
                  int32_t s, int32_t ac) {
  StepWith<MixI>(a, b, c, d, x, s, ac);
}

// The text's ANSI bytes (code page in force) as the padded word array of RFC 1321: byte j in bits
// 8 * (j mod 4) and up of word j / 4, then the byte 0x80, then the length in bits as two words,
// low word first. A double-byte character gives both of its bytes, lead byte first. Raises error 6
// when the text has more ANSI bytes than a 32-bit length can count.
std::vector<int32_t> TextToWordArray(const platform::Text& text);
// The same for a given code page.
std::vector<int32_t> TextToWordArray(const platform::Text& text, int32_t codePage);

// The word's four bytes, lowest first, as eight upper-case hexadecimal digits.
platform::Text WordToHexText(int32_t word);

}  // namespace md5twin::Module2::detail
