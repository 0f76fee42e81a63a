// Class1's word arithmetic and block transform, written once for any number of messages hashed in
// lockstep: Class1 runs it on one lane, the lane engine (Md5Lanes) on 4 to 32.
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
  // For many lanes: branch-free rounding by adding 1.5 * 2^52, which vectorises with every
  // instruction set.
  Packed,
  // For one message: the processor's truncating conversion, exact for the whole numbers that every
  // sum gives, with the packed rounding kept for a value with a fraction. It is the shorter chain
  // on one message's serial path.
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

// The four mixing functions of RFC 1321, bit by bit on the words.
[[gnu::always_inline]] inline int32_t MixF(int32_t b, int32_t c, int32_t d) { return (b & c) | (~b & d); }
[[gnu::always_inline]] inline int32_t MixG(int32_t b, int32_t c, int32_t d) { return (b & d) | (c & ~d); }
[[gnu::always_inline]] inline int32_t MixH(int32_t b, int32_t c, int32_t d) { return b ^ c ^ d; }
[[gnu::always_inline]] inline int32_t MixI(int32_t b, int32_t c, int32_t d) { return c ^ (b | ~d); }

// One step of the transform with the mixing function Mix: a = b + ((a + Mix(b, c, d) + x + ac) <<< s).
template <int32_t (*Mix)(int32_t, int32_t, int32_t), Conversion kConversion>
[[gnu::always_inline]] inline void Round(int32_t& a, int32_t b, int32_t c, int32_t d, int32_t x, int32_t s,
                                         int32_t ac, Flag& failed) {
  a = AddFourWords<kConversion>(a, Mix(b, c, d), x, ac, failed);
  a = RotateLeft(a, s);
  a = AddTwoWords<kConversion>(a, b, failed);
}

// How N lanes convert: one lane by the scalar conversion, several by the packed one.
template <int N>
inline constexpr Conversion kLaneConversion = N == 1 ? Conversion::Scalar : Conversion::Packed;

// The same step on N lanes at once: lane l of every word array belongs to message l.
template <int N, int32_t (*Mix)(int32_t, int32_t, int32_t)>
[[gnu::always_inline]] inline void RoundLanes(int32_t* __restrict a, const int32_t* __restrict b,
                                              const int32_t* __restrict c, const int32_t* __restrict d,
                                              const int32_t* __restrict x, int32_t s, int32_t ac,
                                              Flag* __restrict failed) {
  MD5TWIN_LANE_LOOP
  for (int l = 0; l < N; ++l) Round<Mix, kLaneConversion<N>>(a[l], b[l], c[l], d[l], x[l], s, ac, failed[l]);
}

// The MD5 transform (RFC 1321, section 3.4) of one 64-byte block per lane: blocks[l] is lane l's
// block, state[k * N + l] its word k (A, B, C, D). The new words go to state only for the lanes
// whose failure flag stays clear, so a failing lane keeps the words it had.
template <int N>
[[gnu::always_inline]] inline void TransformLanes(int32_t* __restrict state, const uint8_t* const* blocks,
                                                  int32_t* __restrict failed) {
  alignas(64) int32_t X[16][N];
  alignas(64) int32_t A[N], B[N], C[N], D[N];
  alignas(64) Flag bad[N];
  for (int l = 0; l < N; ++l) {
    A[l] = state[l];
    B[l] = state[N + l];
    C[l] = state[2 * N + l];
    D[l] = state[3 * N + l];
    bad[l] = 0;
  }
  if constexpr (N == 1) {
    for (int j = 0; j < 16; ++j) X[j][0] = WordOfBytes<kLaneConversion<N>>(blocks[0] + 4 * j, bad[0]);
  } else {
    // The lanes' blocks lie apart: first gather each lane's four bytes of word j side by side (a
    // plain copy), then form the words of all lanes at once, the bytes taken apart again by shifts.
    alignas(64) uint8_t gathered[16][N][4];
    for (int l = 0; l < N; ++l) __builtin_memcpy(gathered[0][l], blocks[l], 4);
    for (int j = 1; j < 16; ++j)
      for (int l = 0; l < N; ++l) __builtin_memcpy(gathered[j][l], blocks[l] + 4 * j, 4);
    for (int j = 0; j < 16; ++j) {
      MD5TWIN_LANE_LOOP
      for (int l = 0; l < N; ++l) X[j][l] = WordOfBytes<kLaneConversion<N>>(gathered[j][l], bad[l]);
    }
  }

  // The additive constant of step n is the integer part of 4294967296 * |sin n|.
  RoundLanes<N, MixF>(A, B, C, D, X[0], 7, Word(0xd76aa478), bad);
  RoundLanes<N, MixF>(D, A, B, C, X[1], 12, Word(0xe8c7b756), bad);
  RoundLanes<N, MixF>(C, D, A, B, X[2], 17, Word(0x242070db), bad);
  RoundLanes<N, MixF>(B, C, D, A, X[3], 22, Word(0xc1bdceee), bad);
  RoundLanes<N, MixF>(A, B, C, D, X[4], 7, Word(0xf57c0faf), bad);
  RoundLanes<N, MixF>(D, A, B, C, X[5], 12, Word(0x4787c62a), bad);
  RoundLanes<N, MixF>(C, D, A, B, X[6], 17, Word(0xa8304613), bad);
  RoundLanes<N, MixF>(B, C, D, A, X[7], 22, Word(0xfd469501), bad);
  RoundLanes<N, MixF>(A, B, C, D, X[8], 7, Word(0x698098d8), bad);
  RoundLanes<N, MixF>(D, A, B, C, X[9], 12, Word(0x8b44f7af), bad);
  RoundLanes<N, MixF>(C, D, A, B, X[10], 17, Word(0xffff5bb1), bad);
  RoundLanes<N, MixF>(B, C, D, A, X[11], 22, Word(0x895cd7be), bad);
  RoundLanes<N, MixF>(A, B, C, D, X[12], 7, Word(0x6b901122), bad);
  RoundLanes<N, MixF>(D, A, B, C, X[13], 12, Word(0xfd987193), bad);
  RoundLanes<N, MixF>(C, D, A, B, X[14], 17, Word(0xa679438e), bad);
  RoundLanes<N, MixF>(B, C, D, A, X[15], 22, Word(0x49b40821), bad);

  RoundLanes<N, MixG>(A, B, C, D, X[1], 5, Word(0xf61e2562), bad);
  RoundLanes<N, MixG>(D, A, B, C, X[6], 9, Word(0xc040b340), bad);
  RoundLanes<N, MixG>(C, D, A, B, X[11], 14, Word(0x265e5a51), bad);
  RoundLanes<N, MixG>(B, C, D, A, X[0], 20, Word(0xe9b6c7aa), bad);
  RoundLanes<N, MixG>(A, B, C, D, X[5], 5, Word(0xd62f105d), bad);
  RoundLanes<N, MixG>(D, A, B, C, X[10], 9, Word(0x02441453), bad);
  RoundLanes<N, MixG>(C, D, A, B, X[15], 14, Word(0xd8a1e681), bad);
  RoundLanes<N, MixG>(B, C, D, A, X[4], 20, Word(0xe7d3fbc8), bad);
  RoundLanes<N, MixG>(A, B, C, D, X[9], 5, Word(0x21e1cde6), bad);
  RoundLanes<N, MixG>(D, A, B, C, X[14], 9, Word(0xc33707d6), bad);
  RoundLanes<N, MixG>(C, D, A, B, X[3], 14, Word(0xf4d50d87), bad);
  RoundLanes<N, MixG>(B, C, D, A, X[8], 20, Word(0x455a14ed), bad);
  RoundLanes<N, MixG>(A, B, C, D, X[13], 5, Word(0xa9e3e905), bad);
  RoundLanes<N, MixG>(D, A, B, C, X[2], 9, Word(0xfcefa3f8), bad);
  RoundLanes<N, MixG>(C, D, A, B, X[7], 14, Word(0x676f02d9), bad);
  RoundLanes<N, MixG>(B, C, D, A, X[12], 20, Word(0x8d2a4c8a), bad);

  RoundLanes<N, MixH>(A, B, C, D, X[5], 4, Word(0xfffa3942), bad);
  RoundLanes<N, MixH>(D, A, B, C, X[8], 11, Word(0x8771f681), bad);
  RoundLanes<N, MixH>(C, D, A, B, X[11], 16, Word(0x6d9d6122), bad);
  RoundLanes<N, MixH>(B, C, D, A, X[14], 23, Word(0xfde5380c), bad);
  RoundLanes<N, MixH>(A, B, C, D, X[1], 4, Word(0xa4beea44), bad);
  RoundLanes<N, MixH>(D, A, B, C, X[4], 11, Word(0x4bdecfa9), bad);
  RoundLanes<N, MixH>(C, D, A, B, X[7], 16, Word(0xf6bb4b60), bad);
  RoundLanes<N, MixH>(B, C, D, A, X[10], 23, Word(0xbebfbc70), bad);
  RoundLanes<N, MixH>(A, B, C, D, X[13], 4, Word(0x289b7ec6), bad);
  RoundLanes<N, MixH>(D, A, B, C, X[0], 11, Word(0xeaa127fa), bad);
  RoundLanes<N, MixH>(C, D, A, B, X[3], 16, Word(0xd4ef3085), bad);
  RoundLanes<N, MixH>(B, C, D, A, X[6], 23, Word(0x04881d05), bad);
  RoundLanes<N, MixH>(A, B, C, D, X[9], 4, Word(0xd9d4d039), bad);
  RoundLanes<N, MixH>(D, A, B, C, X[12], 11, Word(0xe6db99e5), bad);
  RoundLanes<N, MixH>(C, D, A, B, X[15], 16, Word(0x1fa27cf8), bad);
  RoundLanes<N, MixH>(B, C, D, A, X[2], 23, Word(0xc4ac5665), bad);

  RoundLanes<N, MixI>(A, B, C, D, X[0], 6, Word(0xf4292244), bad);
  RoundLanes<N, MixI>(D, A, B, C, X[7], 10, Word(0x432aff97), bad);
  RoundLanes<N, MixI>(C, D, A, B, X[14], 15, Word(0xab9423a7), bad);
  RoundLanes<N, MixI>(B, C, D, A, X[5], 21, Word(0xfc93a039), bad);
  RoundLanes<N, MixI>(A, B, C, D, X[12], 6, Word(0x655b59c3), bad);
  RoundLanes<N, MixI>(D, A, B, C, X[3], 10, Word(0x8f0ccc92), bad);
  RoundLanes<N, MixI>(C, D, A, B, X[10], 15, Word(0xffeff47d), bad);
  RoundLanes<N, MixI>(B, C, D, A, X[1], 21, Word(0x85845dd1), bad);
  RoundLanes<N, MixI>(A, B, C, D, X[8], 6, Word(0x6fa87e4f), bad);
  RoundLanes<N, MixI>(D, A, B, C, X[15], 10, Word(0xfe2ce6e0), bad);
  RoundLanes<N, MixI>(C, D, A, B, X[6], 15, Word(0xa3014314), bad);
  RoundLanes<N, MixI>(B, C, D, A, X[13], 21, Word(0x4e0811a1), bad);
  RoundLanes<N, MixI>(A, B, C, D, X[4], 6, Word(0xf7537e82), bad);
  RoundLanes<N, MixI>(D, A, B, C, X[11], 10, Word(0xbd3af235), bad);
  RoundLanes<N, MixI>(C, D, A, B, X[2], 15, Word(0x2ad7d2bb), bad);
  RoundLanes<N, MixI>(B, C, D, A, X[9], 21, Word(0xeb86d391), bad);

  // The state words take the sums only now, and only where no range test failed.
  MD5TWIN_LANE_LOOP
  for (int l = 0; l < N; ++l) {
    const int32_t a = AddTwoWords<kLaneConversion<N>>(state[l], A[l], bad[l]);
    const int32_t b = AddTwoWords<kLaneConversion<N>>(state[N + l], B[l], bad[l]);
    const int32_t c = AddTwoWords<kLaneConversion<N>>(state[2 * N + l], C[l], bad[l]);
    const int32_t d = AddTwoWords<kLaneConversion<N>>(state[3 * N + l], D[l], bad[l]);
    const bool keep = bad[l] != 0;
    state[l] = keep ? state[l] : a;
    state[N + l] = keep ? state[N + l] : b;
    state[2 * N + l] = keep ? state[2 * N + l] : c;
    state[3 * N + l] = keep ? state[3 * N + l] : d;
    failed[l] |= static_cast<int32_t>(bad[l]);
  }
}

}  // namespace md5twin::digestclass::detail::MD5TWIN_LANE_ISA
