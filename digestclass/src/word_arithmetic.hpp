// Class1's word arithmetic, written once for Class1's own members and for the lane engine's block
// transform (lane_vectors.hpp), which Class1 and Md5Lanes share.
//
// A word is a signed 32-bit integer carrying the 32 bits of an MD5 word. Bitwise operations and
// the rotation work on its bits (the rotation through an unsigned view: neither is a sum, neither
// can overflow). Every sum that can carry out of 32 bits is formed from 16-bit halves, recombined as
// an unsigned value in double precision (exact below 2^53) and brought back by UnsignedToLong, the
// one range-tested conversion. The range test does not raise here: it sets the lane's failure flag,
// and the caller raises error 6 for a lane whose flag is set before anything of the lane changes.
// That keeps the lane loops free of branches, so the compiler can vectorise them.
//
// This header is compiled once per instruction set (see lane_kernels.cpp). Everything in it is
// inline and lives in a namespace named after the set, so the copies built with different
// instruction sets never meet at link time; for the same reason it uses nothing from the standard
// library but fixed-width integer types.
#pragma once

#include <cstdint>

#ifndef MD5TWIN_LANE_ISA
#define MD5TWIN_LANE_ISA generic
#endif

// Marks a loop over the lanes as free of dependences between iterations (GCC cannot always tell
// that the lanes' arrays do not overlap; Clang vectorises them as they are).
#if defined(__GNUC__) && !defined(__clang__)
#define MD5TWIN_LANE_LOOP _Pragma("GCC ivdep")
#else
#define MD5TWIN_LANE_LOOP
#endif

namespace md5twin::digestclass::detail::MD5TWIN_LANE_ISA {

// The signed word with the given 32 bits (for constants written as bit patterns).
consteval int32_t Word(int64_t bits) {
  return static_cast<int32_t>(bits <= 2147483647 ? bits : bits - 4294967296);
}

// A lane's failure flag, 0 or 1. Without AVX-512 it is as wide as the double-precision carrier, so
// that a compare of carriers gives a lane of flags as it stands; AVX-512 compares into mask
// registers, and 32-bit flags then line up with the 32-bit words.
#if defined(__AVX512F__)
using Flag = int32_t;
#else
using Flag = int64_t;
#endif

// How UnsignedToLong converts. Both give the same word and the same failure for every v.
enum class Conversion {
  // Branch-free rounding by adding 1.5 * 2^52, which vectorises with every instruction set (the
  // block transform's form, see lane_vectors.hpp).
  Packed,
  // For one value at a time (Class1's members): the processor's truncating conversion, exact for
  // the whole numbers that every sum gives, with the packed rounding kept for a value with a
  // fraction.
  Scalar,
};

// The word whose unsigned value is v, for v from 0 to 4294967295 (a value with a fraction is
// rounded to the nearest whole number, halves to even). Any other v, a value that rounds outside
// the word, or NaN sets `failed` to 1 and gives a meaningless word.
template <Conversion kConversion = Conversion::Packed>
[[gnu::always_inline]] inline int32_t UnsignedToLong(double v, Flag& failed) {
  if constexpr (kConversion == Conversion::Scalar) {
    if (!(v >= 0.0 && v < 4294967296.0)) [[unlikely]] {  // the negated test refuses NaN too
      failed = 1;
      return 0;
    }
    const int64_t whole = static_cast<int64_t>(v);  // v is in range: the conversion is defined
    if (static_cast<double>(whole) != v) [[unlikely]]
      return UnsignedToLong<Conversion::Packed>(v, failed);
    // The low 32 bits of v: v itself below 2^31, v - 2^32 from there on.
    return static_cast<int32_t>(static_cast<uint32_t>(whole));
  } else {
    // Adding 1.5 * 2^52 rounds v to a whole number r (halves to even in the default rounding mode;
    // a whole v is exact in any mode) and leaves r in the low bits of the sum's significand. Their
    // low 32 bits are r modulo 2^32: the bits of r when r is below 2^31, and of r - 2^32, the word
    // that v stands for, from 2^31 on. Taking them is exact.
    constexpr double kRounder = 6755399441055744.0;
    const double shifted = v + kRounder;
    const double r = shifted - kRounder;
    // The range test: v from 0 to 4294967295 (false for NaN), and, for v above 2^31 - 1, whose
    // word is v - 2^32, r from 2^31 on: v - 2^32 must not round below -2^31. (Rounding commutes
    // with the offset of 2^32, an even number. Below 2^31 v cannot round above 2^31 - 1.)
    const bool inRange = (v >= 0.0) & (v < 4294967296.0);
    const bool roundsOut = (v > 2147483647.0) & (r < 2147483648.0);
    failed |= static_cast<Flag>(!inRange) | static_cast<Flag>(roundsOut);
    uint64_t bits;
    __builtin_memcpy(&bits, &shifted, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
  }
}

// The unsigned value of a word.
[[gnu::always_inline]] inline double LongToUnsigned(int32_t w) { return w >= 0 ? w : w + 4294967296.0; }

// (p + q) modulo 2^32: the low halves and the signed high halves are summed apart (no sum can leave
// the int32 range), the carry joins the high half, and the two halves meet in double precision.
template <Conversion kConversion = Conversion::Packed>
[[gnu::always_inline]] inline int32_t AddTwoWords(int32_t p, int32_t q, Flag& failed) {
  const int32_t low = (p & 0xFFFF) + (q & 0xFFFF);            // 0 .. 131070
  const int32_t high = (p >> 16) + (q >> 16) + (low >> 16);  // signed high halves plus the carry
  return UnsignedToLong<kConversion>(static_cast<double>(high & 0xFFFF) * 65536.0 + static_cast<double>(low & 0xFFFF),
                                    failed);
}

// (p + q + r + t) modulo 2^32, the same way: the low sum is 0 .. 262140 and the carry 0 .. 3.
template <Conversion kConversion = Conversion::Packed>
[[gnu::always_inline]] inline int32_t AddFourWords(int32_t p, int32_t q, int32_t r, int32_t t, Flag& failed) {
  const int32_t low = (p & 0xFFFF) + (q & 0xFFFF) + (r & 0xFFFF) + (t & 0xFFFF);
  const int32_t high = (p >> 16) + (q >> 16) + (r >> 16) + (t >> 16) + (low >> 16);
  return UnsignedToLong<kConversion>(static_cast<double>(high & 0xFFFF) * 65536.0 + static_cast<double>(low & 0xFFFF),
                                    failed);
}

// value rotated left by n bits, n from 1 to 31.
[[gnu::always_inline]] inline int32_t RotateLeft(int32_t value, int32_t n) {
  const uint32_t bits = static_cast<uint32_t>(value);
  return static_cast<int32_t>((bits << n) | (bits >> (32 - n)));
}

// The word of four bytes, the first the lowest (little-endian, as in RFC 1321), formed in double
// precision.
template <Conversion kConversion = Conversion::Packed>
[[gnu::always_inline]] inline int32_t WordOfBytes(const uint8_t* b, Flag& failed) {
  return UnsignedToLong<kConversion>(b[0] + b[1] * 256.0 + b[2] * 65536.0 + b[3] * 16777216.0, failed);
}

// The message length in bits modulo 2^64, as MD5Final appends it: two words, low word first.
[[gnu::always_inline]] inline void LengthWords(int64_t byteCount, int32_t& low, int32_t& high, Flag& failed) {
  low = UnsignedToLong(static_cast<double>((byteCount % 536870912) * 8), failed);  // 0 .. 2^32 - 8
  high = UnsignedToLong(static_cast<double>((byteCount / 536870912) % 4294967296), failed);
}

}  // namespace md5twin::digestclass::detail::MD5TWIN_LANE_ISA
