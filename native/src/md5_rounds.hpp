// MD5's 64 steps (RFC 1321, section 3.4) written once for every form the native engine runs them
// in: one word per value (the scalar transform, and several messages interleaved on the general
// registers) and vectors of 4, 8 or 16 words (one message per element). A form is a class of
// operations (Ops) on its value type V; the rounds below only name them.
//
// This header is compiled with the flags of each instruction set (kernels_*.cpp), so everything in
// it lives in a namespace named after the set (MD5TWIN_NATIVE_ISA), never meets the copies of the
// other sets at link time, and uses nothing from the standard library but fixed-width integers and
// std::integer_sequence (types alone, no code).
#pragma once

#include <cstdint>
#include <utility>

#ifndef MD5TWIN_NATIVE_ISA
#error "define MD5TWIN_NATIVE_ISA before including md5_rounds.hpp"
#endif

#define MD5TWIN_INLINE __attribute__((always_inline)) inline

namespace md5twin::native::detail::MD5TWIN_NATIVE_ISA {

// T[i] = floor(2^32 * |sin(i + 1)|), RFC 1321's table.
inline constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// The left rotation of each step, by round and step within the round modulo 4.
inline constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The message word step i reads.
constexpr int WordOfStep(int i) {
  const int k = i % 16;
  switch (i / 16) {
    case 0: return k;
    case 1: return (1 + 5 * k) % 16;
    case 2: return (5 + 3 * k) % 16;
    default: return (7 * k) % 16;
  }
}

// The word of four bytes, the first the lowest.
MD5TWIN_INLINE uint32_t LoadLittleEndian(const uint8_t* p) {
  uint32_t w;
  __builtin_memcpy(&w, p, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap32(w);
#endif
  return w;
}

// Keeps the compiler from folding v into the sum it is added to next: a step's sum of a, the message
// word and T[i] is ready long before b, and must be formed before b arrives, not after.
template <typename V>
MD5TWIN_INLINE V Formed(V v) {
  __asm__("" : "+r"(v));
  return v;
}

// One word per value. The selections are written so that most of each step's work does not wait
// for b, the word the previous step produced: in F only the AND with b and the XOR after it do,
// in G only b & d (the two halves of G share no bit, so they are added apart).
struct ScalarOps {
  using V = uint32_t;
  static constexpr int kWidth = 1;
  static MD5TWIN_INLINE V Load(const int32_t* p) { return static_cast<uint32_t>(*p); }
  static MD5TWIN_INLINE void Store(int32_t* p, V v) { *p = static_cast<int32_t>(v); }
  static MD5TWIN_INLINE V Add(V a, V b) { return a + b; }
  static MD5TWIN_INLINE V Constant(uint32_t k) { return k; }
  template <int kRound>
  static MD5TWIN_INLINE V Mix(V sum, V b, V c, V d) {
    if constexpr (kRound == 0) return Formed(sum) + (d ^ (b & (c ^ d)));
    if constexpr (kRound == 1) return Formed(sum + (~d & c)) + (d & b);
    if constexpr (kRound == 2) return Formed(sum) + (b ^ Formed(c ^ d));
    if constexpr (kRound == 3) return Formed(sum) + (c ^ (b | ~d));
  }
  template <int kBits>
  static MD5TWIN_INLINE V RotateLeft(V v) { return (v << kBits) | (v >> (32 - kBits)); }
};

// One step for the C chains: a = b + ((a + mix(b, c, d) + x + T[i]) <<< s).
// x(k, n) gives message word k of chain n.
template <class Ops, int C, int i, class Words>
MD5TWIN_INLINE void Step(typename Ops::V (&w)[4][C], const Words& x) {
  constexpr int a = (64 - i) % 4, b = (65 - i) % 4, c = (66 - i) % 4, d = (67 - i) % 4;
  constexpr int round = i / 16, word = WordOfStep(i), shift = kShift[round][i % 4];
  for (int n = 0; n < C; ++n) {
    const typename Ops::V sum = Ops::Add(w[a][n], Ops::Add(x(word, n), Ops::Constant(kT[i])));
    w[a][n] = Ops::Add(w[b][n], Ops::template RotateLeft<shift>(
                                    Ops::template Mix<round>(sum, w[b][n], w[c][n], w[d][n])));
  }
}

template <class Ops, int C, class Words, int... i>
MD5TWIN_INLINE void Steps(typename Ops::V (&w)[4][C], const Words& x, std::integer_sequence<int, i...>) {
  (Step<Ops, C, i>(w, x), ...);
}

// C independent chains of Ops::kWidth lanes each, side by side so that one chain's latency hides
// behind the others' work: N = C * kWidth lanes, state and blocks as LaneTransform has them (word k
// of lane l at state[k * kLanes + l], kLanes = N unless the lanes are part of a wider set).
template <class Ops, int C, int kLanes = C * Ops::kWidth>
void Transform(int32_t* state, const uint8_t* const* blocks, int32_t* /*failed: never*/) {
  using V = typename Ops::V;
  V w[4][C], start[4][C];
  for (int k = 0; k < 4; ++k)
    for (int n = 0; n < C; ++n) start[k][n] = w[k][n] = Ops::Load(state + k * kLanes + n * Ops::kWidth);
  if constexpr (Ops::kWidth == 1) {
    // Words straight from the blocks, each where a step adds it: the general registers are too
    // few to hold them all.
    Steps<Ops, C>(w, [blocks](int k, int n) { return LoadLittleEndian(blocks[n] + 4 * k); },
                  std::make_integer_sequence<int, 64>{});
  } else {
    V x[16][C];
    for (int n = 0; n < C; ++n) {
      V words[16];
      Ops::LoadBlocks(blocks + n * Ops::kWidth, words);
      for (int k = 0; k < 16; ++k) x[k][n] = words[k];
    }
    Steps<Ops, C>(w, [&x](int k, int n) { return x[k][n]; }, std::make_integer_sequence<int, 64>{});
  }
  for (int k = 0; k < 4; ++k)
    for (int n = 0; n < C; ++n) Ops::Store(state + k * kLanes + n * Ops::kWidth, Ops::Add(start[k][n], w[k][n]));
}

// kParts * C * kWidth lanes as kParts transforms of C chains one after the other: for counts
// whose chains all side by side would not fit the registers.
template <class Ops, int C, int kParts>
void TransformInParts(int32_t* state, const uint8_t* const* blocks, int32_t* failed) {
  constexpr int kPart = C * Ops::kWidth;
  for (int p = 0; p < kParts; ++p)
    Transform<Ops, C, kParts * kPart>(state + p * kPart, blocks + p * kPart, failed + p * kPart);
}

}  // namespace md5twin::native::detail::MD5TWIN_NATIVE_ISA
