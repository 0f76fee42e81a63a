// The block transform of word_arithmetic.hpp in vector registers: the same arithmetic, written so
// that each message's chain of steps stays in one vector lane from the first step to the last and
// never leaves the vector unit.
//
// Each message's chain is latency-bound (every step waits for the one before). The form here keeps
// that chain short and lets several chains share it:
//  - A word lives in the low 32 bits of a 64-bit lane, and the double that carries a sum lives in
//    the whole lane: the word that comes back from the carrier is the low half of its bits, so no
//    conversion instruction and no move between register files lies on the chain.
//  - W messages share one vector of W 64-bit lanes, and C such vectors run side by side (N = W * C
//    messages), so the processor overlaps C independent chains.
//  - The parts of a sum that do not wait for the previous step (the word of four steps before, the
//    message word, the constant) are summed before the part that does.
//
// The arithmetic is word_arithmetic.hpp's, lane by lane. Every sum is formed from 16-bit halves:
// the low halves and, apart, the signed high halves plus the carry (the whole part of the low sum
// divided by 65536); no sum of integers can overflow, since every term is a 16-bit half or a carry.
// Both sums are reduced to their low 16 bits and recombined as high * 65536 + low by one addition in
// double precision; the word comes back by UnsignedToLong's rounding by 1.5 * 2^52 (see
// Recombine). Only the upper 32 bits of a lane ever hold anything but zero or the carrier's bits,
// and they take no part in a result.
//
// The C vectors of a transform share one record of range tests, which saves a register per chain;
// when a test fails (no message makes one fail: every sum is of 16-bit halves), the chains run
// again apart to tell the lane. TransformPacked, SSE2's form for four messages and more, is at the
// end of this file.
#pragma once

#include <cstdint>

#include "word_arithmetic.hpp"

namespace md5twin::digestclass::detail::MD5TWIN_LANE_ISA {

// The kernels' functions: always inlined, and without the sanitizers' bounds and pointer checks,
// which see only fixed-size local arrays at constant indices once the steps are unrolled, and whose
// thousands of branches make sanitizing compilers take many minutes over each kernel.
#define MD5TWIN_VECTOR_CODE \
  [[gnu::always_inline]] inline __attribute__((no_sanitize("bounds", "object-size", "pointer-overflow", "alignment", "null")))

template <int W>
struct Vectors {
  // A word in the low half of each 64-bit lane (the high half is not part of it).
  typedef uint64_t U64 __attribute__((vector_size(8 * W)));
  // The same lanes as 32-bit halves: the word's half first.
  typedef int32_t I32 __attribute__((vector_size(8 * W)));
  typedef uint32_t U32 __attribute__((vector_size(8 * W)));
  typedef double F64 __attribute__((vector_size(8 * W)));
};

// Keeps the compiler from moving terms of a sum past this point: the parts of a sum that are ready
// early are added before the one that arrives last, not after it. It also makes a value be formed
// here, in a register.
#if defined(__x86_64__) || defined(__i386__)
#define MD5TWIN_PIN(x) __asm__("" : "+v"(x))
#else
#define MD5TWIN_PIN(x) (void)0
#endif

// The bits of 1.5 * 2^52, the rounding constant of UnsignedToLong; their low 32 bits are zero.
inline constexpr uint64_t kRounderBits = 0x4338000000000000;

// The low 16 bits of a word, the rest of the lane zero.
template <int W>
MD5TWIN_VECTOR_CODE typename Vectors<W>::U64 LowHalf(typename Vectors<W>::U64 w) {
  return w & 0xFFFF;
}

// The high 16 bits of a word read as a signed 16-bit value (-32768 .. 32767), in the low 32 bits
// of the lane (the upper 32 bits get a 16-bit value of no account).
template <int W>
MD5TWIN_VECTOR_CODE typename Vectors<W>::U64 HighHalf(typename Vectors<W>::U64 w) {
  using V = Vectors<W>;
  return reinterpret_cast<typename V::U64>(reinterpret_cast<typename V::I32>(w) >> 16);
}

// The sum of signed high halves (and carries), each in the low 32 bits of its lane. The sums are
// 32 bits wide and never leave the int32 range: every term, in the upper 32 bits too, is a 16-bit
// value, and no sum has more than five terms.
template <int W>
MD5TWIN_VECTOR_CODE typename Vectors<W>::U64 AddHigh(typename Vectors<W>::U64 p, typename Vectors<W>::U64 q) {
  using V = Vectors<W>;
  return reinterpret_cast<typename V::U64>(reinterpret_cast<typename V::I32>(p) + reinterpret_cast<typename V::I32>(q));
}

// UnsignedToLong(high * 65536 + low) for the sums of the halves (only their low 16 bits count).
//
// Each half becomes a double exactly by taking its place in the significand of a power of two:
// 2^51 + high * 65536 (2^51's significand counts halves, so high goes 17 bits up) and 2^52 + low.
// Their sum, formed in double precision, is 1.5 * 2^52 + v with v = high * 65536 + low, exactly:
// UnsignedToLong's rounding sum, whose low 32 bits are the word of v (see UnsignedToLong in
// word_arithmetic.hpp). The word is taken from there.
//
// The range test is UnsignedToLong's for the whole numbers a sum gives: v is refused when it is
// below 0 or not below 2^32. For a whole v, 1.5 * 2^52 + v keeps the upper 32 bits of 1.5 * 2^52
// (0x43380000) exactly when 0 <= v < 2^32. Any other whole v with |v| < 2^51 (the halves keep v
// far inside that) sets a bit there that 0x43380000 lacks: from 2^32 on, the low bits of the count
// of 2^32s; below 0, some of the 19 bits under 0x43380000's lowest one. So `failed`, which starts as 1.5 * 2^52
// and ORs in every sum, still has 0x43380000 in its upper 32 bits at the end exactly when every
// test passed. It is kept in a register and ORed at once (MD5TWIN_PIN), one instruction a sum;
// left to itself the compiler keeps every sum until the end to test them there.
template <int W>
MD5TWIN_VECTOR_CODE typename Vectors<W>::U64 Recombine(typename Vectors<W>::U64 high,
                                                                 typename Vectors<W>::U64 low,
                                                                 typename Vectors<W>::U64& failed) {
  using V = Vectors<W>;
  constexpr uint64_t kTwo51Bits = 0x4320000000000000, kTwo52Bits = 0x4330000000000000;
  const typename V::F64 h = reinterpret_cast<typename V::F64>(((high << 17) & 0x1FFFE0000) | kTwo51Bits);
  const typename V::F64 l = reinterpret_cast<typename V::F64>((low & 0xFFFF) | kTwo52Bits);
  const typename V::U64 bits = reinterpret_cast<typename V::U64>(h + l);
  failed |= bits;
  MD5TWIN_PIN(failed);
  return bits;
}

// (p + q) modulo 2^32, as AddTwoWords.
template <int W>
MD5TWIN_VECTOR_CODE typename Vectors<W>::U64 AddTwoV(typename Vectors<W>::U64 p, typename Vectors<W>::U64 q,
                                                               typename Vectors<W>::U64& failed) {
  const typename Vectors<W>::U64 low = LowHalf<W>(p) + LowHalf<W>(q);
  const typename Vectors<W>::U64 high = AddHigh<W>(AddHigh<W>(HighHalf<W>(p), HighHalf<W>(q)), low >> 16);
  return Recombine<W>(high, low, failed);
}

template <int W>
MD5TWIN_VECTOR_CODE typename Vectors<W>::U64 RotateV(typename Vectors<W>::U64 w, int s) {
  using V = Vectors<W>;
  const typename V::U32 bits = reinterpret_cast<typename V::U32>(w);
  return reinterpret_cast<typename V::U64>((bits << s) | (bits >> (32 - s)));
}

// The mixing functions, bit by bit.
struct MixFV {
  template <class U> MD5TWIN_VECTOR_CODE static U Apply(U b, U c, U d) { return (b & c) | (~b & d); }
};
struct MixGV {
  template <class U> MD5TWIN_VECTOR_CODE static U Apply(U b, U c, U d) { return (b & d) | (c & ~d); }
};
struct MixHV {
  template <class U> MD5TWIN_VECTOR_CODE static U Apply(U b, U c, U d) { return b ^ c ^ d; }
};
struct MixIV {
  template <class U> MD5TWIN_VECTOR_CODE static U Apply(U b, U c, U d) { return c ^ (b | ~d); }
};

// One step on C vectors of W lanes: a = b + ((a + Mix(b, c, d) + x + ac) <<< s). The message word
// comes as its halves (xLow, xHigh).
template <int W, int C, class Mix>
MD5TWIN_VECTOR_CODE void StepV(typename Vectors<W>::U64 (&a)[C], const typename Vectors<W>::U64 (&b)[C],
                                         const typename Vectors<W>::U64 (&c)[C], const typename Vectors<W>::U64 (&d)[C],
                                         const typename Vectors<W>::U64 (&xLow)[C],
                                         const typename Vectors<W>::U64 (&xHigh)[C], int s, int32_t ac,
                                         typename Vectors<W>::U64& failed) {
  using U64 = typename Vectors<W>::U64;
  const uint64_t acLow = static_cast<uint64_t>(ac & 0xFFFF);
  const uint64_t acHigh = static_cast<uint32_t>(ac >> 16);  // the signed half's 32 bits
  for (int k = 0; k < C; ++k) {
    // AddFourWords(a, f, x, ac): a, x and ac do not wait for the previous step; f does.
    U64 lowPart = LowHalf<W>(a[k]) + xLow[k] + acLow;
    U64 highPart = AddHigh<W>(AddHigh<W>(HighHalf<W>(a[k]), xHigh[k]), U64{} + acHigh);
    MD5TWIN_PIN(lowPart);
    MD5TWIN_PIN(highPart);
    const U64 f = Mix::Apply(b[k], c[k], d[k]);
    const U64 low = LowHalf<W>(f) + lowPart;
    const U64 high = AddHigh<W>(AddHigh<W>(HighHalf<W>(f), highPart), low >> 16);
    const U64 sum = Recombine<W>(high, low, failed);
    a[k] = AddTwoV<W>(RotateV<W>(sum, s), b[k], failed);
  }
}

// The 64 steps of RFC 1321, section 3.4, in order: STEP(mixing function, a, b, c, d, message word,
// rotation, constant) with a, b, c, d taken from the words A, B, C, D as the step needs them.
#define MD5TWIN_SIXTY_FOUR_STEPS(STEP, A, B, C, D) \
  STEP(MixFV, A, B, C, D, 0, 7, 0xd76aa478); \
  STEP(MixFV, D, A, B, C, 1, 12, 0xe8c7b756); \
  STEP(MixFV, C, D, A, B, 2, 17, 0x242070db); \
  STEP(MixFV, B, C, D, A, 3, 22, 0xc1bdceee); \
  STEP(MixFV, A, B, C, D, 4, 7, 0xf57c0faf); \
  STEP(MixFV, D, A, B, C, 5, 12, 0x4787c62a); \
  STEP(MixFV, C, D, A, B, 6, 17, 0xa8304613); \
  STEP(MixFV, B, C, D, A, 7, 22, 0xfd469501); \
  STEP(MixFV, A, B, C, D, 8, 7, 0x698098d8); \
  STEP(MixFV, D, A, B, C, 9, 12, 0x8b44f7af); \
  STEP(MixFV, C, D, A, B, 10, 17, 0xffff5bb1); \
  STEP(MixFV, B, C, D, A, 11, 22, 0x895cd7be); \
  STEP(MixFV, A, B, C, D, 12, 7, 0x6b901122); \
  STEP(MixFV, D, A, B, C, 13, 12, 0xfd987193); \
  STEP(MixFV, C, D, A, B, 14, 17, 0xa679438e); \
  STEP(MixFV, B, C, D, A, 15, 22, 0x49b40821); \
  STEP(MixGV, A, B, C, D, 1, 5, 0xf61e2562); \
  STEP(MixGV, D, A, B, C, 6, 9, 0xc040b340); \
  STEP(MixGV, C, D, A, B, 11, 14, 0x265e5a51); \
  STEP(MixGV, B, C, D, A, 0, 20, 0xe9b6c7aa); \
  STEP(MixGV, A, B, C, D, 5, 5, 0xd62f105d); \
  STEP(MixGV, D, A, B, C, 10, 9, 0x02441453); \
  STEP(MixGV, C, D, A, B, 15, 14, 0xd8a1e681); \
  STEP(MixGV, B, C, D, A, 4, 20, 0xe7d3fbc8); \
  STEP(MixGV, A, B, C, D, 9, 5, 0x21e1cde6); \
  STEP(MixGV, D, A, B, C, 14, 9, 0xc33707d6); \
  STEP(MixGV, C, D, A, B, 3, 14, 0xf4d50d87); \
  STEP(MixGV, B, C, D, A, 8, 20, 0x455a14ed); \
  STEP(MixGV, A, B, C, D, 13, 5, 0xa9e3e905); \
  STEP(MixGV, D, A, B, C, 2, 9, 0xfcefa3f8); \
  STEP(MixGV, C, D, A, B, 7, 14, 0x676f02d9); \
  STEP(MixGV, B, C, D, A, 12, 20, 0x8d2a4c8a); \
  STEP(MixHV, A, B, C, D, 5, 4, 0xfffa3942); \
  STEP(MixHV, D, A, B, C, 8, 11, 0x8771f681); \
  STEP(MixHV, C, D, A, B, 11, 16, 0x6d9d6122); \
  STEP(MixHV, B, C, D, A, 14, 23, 0xfde5380c); \
  STEP(MixHV, A, B, C, D, 1, 4, 0xa4beea44); \
  STEP(MixHV, D, A, B, C, 4, 11, 0x4bdecfa9); \
  STEP(MixHV, C, D, A, B, 7, 16, 0xf6bb4b60); \
  STEP(MixHV, B, C, D, A, 10, 23, 0xbebfbc70); \
  STEP(MixHV, A, B, C, D, 13, 4, 0x289b7ec6); \
  STEP(MixHV, D, A, B, C, 0, 11, 0xeaa127fa); \
  STEP(MixHV, C, D, A, B, 3, 16, 0xd4ef3085); \
  STEP(MixHV, B, C, D, A, 6, 23, 0x04881d05); \
  STEP(MixHV, A, B, C, D, 9, 4, 0xd9d4d039); \
  STEP(MixHV, D, A, B, C, 12, 11, 0xe6db99e5); \
  STEP(MixHV, C, D, A, B, 15, 16, 0x1fa27cf8); \
  STEP(MixHV, B, C, D, A, 2, 23, 0xc4ac5665); \
  STEP(MixIV, A, B, C, D, 0, 6, 0xf4292244); \
  STEP(MixIV, D, A, B, C, 7, 10, 0x432aff97); \
  STEP(MixIV, C, D, A, B, 14, 15, 0xab9423a7); \
  STEP(MixIV, B, C, D, A, 5, 21, 0xfc93a039); \
  STEP(MixIV, A, B, C, D, 12, 6, 0x655b59c3); \
  STEP(MixIV, D, A, B, C, 3, 10, 0x8f0ccc92); \
  STEP(MixIV, C, D, A, B, 10, 15, 0xffeff47d); \
  STEP(MixIV, B, C, D, A, 1, 21, 0x85845dd1); \
  STEP(MixIV, A, B, C, D, 8, 6, 0x6fa87e4f); \
  STEP(MixIV, D, A, B, C, 15, 10, 0xfe2ce6e0); \
  STEP(MixIV, C, D, A, B, 6, 15, 0xa3014314); \
  STEP(MixIV, B, C, D, A, 13, 21, 0x4e0811a1); \
  STEP(MixIV, A, B, C, D, 4, 6, 0xf7537e82); \
  STEP(MixIV, D, A, B, C, 11, 10, 0xbd3af235); \
  STEP(MixIV, C, D, A, B, 2, 15, 0x2ad7d2bb); \
  STEP(MixIV, B, C, D, A, 9, 21, 0xeb86d391);

// The message words of N lanes' blocks: each lane's four bytes of word j side by side (a plain
// copy), then the words of all lanes at once, formed in double precision by WordOfBytes. bad[l] is
// the failure flag of lane l's conversions.
template <int N>
MD5TWIN_VECTOR_CODE void MessageWords(const uint8_t* const* blocks, int32_t (&X)[16][N], Flag (&bad)[N]) {
  for (int l = 0; l < N; ++l) bad[l] = 0;
  alignas(64) uint8_t gathered[16][N][4];
  for (int j = 0; j < 16; ++j)
    for (int l = 0; l < N; ++l) __builtin_memcpy(gathered[j][l], blocks[l] + 4 * j, 4);
  for (int j = 0; j < 16; ++j) {
    MD5TWIN_LANE_LOOP
    for (int l = 0; l < N; ++l) X[j][l] = WordOfBytes<Conversion::Packed>(gathered[j][l], bad[l]);
  }
}

// The kernels as functions with an address: TransformVectors<W, C> and TransformPacked<C>.
template <int W, int C>
void VectorKernel(int32_t* state, const uint8_t* const* blocks, int32_t* failed);
template <int C>
void PackedKernel(int32_t* state, const uint8_t* const* blocks, int32_t* failed);

// N lanes as P transforms of N / P lanes each by Part (state word k of lane l at [k * N + l]).
template <int N, int P, void (*Part)(int32_t*, const uint8_t* const*, int32_t*)>
[[gnu::noinline]] void TransformInParts(int32_t* state, const uint8_t* const* blocks, int32_t* failed) {
  constexpr int M = N / P;
  for (int p = 0; p < P; ++p) {
    int32_t part[4 * M];
    for (int k = 0; k < 4; ++k)
      for (int l = 0; l < M; ++l) part[k * M + l] = state[k * N + p * M + l];
    Part(part, blocks + p * M, failed + p * M);
    for (int k = 0; k < 4; ++k)
      for (int l = 0; l < M; ++l) state[k * N + p * M + l] = part[k * M + l];
  }
}

// The MD5 transform (RFC 1321, section 3.4) of one block per lane, N = W * C lanes: blocks[l] is
// lane l's block, state[k * N + l] its word k (A, B, C, D). The new words go to state only for the
// lanes where no range test failed; failedOut[l] gets 1 for the others, which keep their words.
template <int W, int C>
MD5TWIN_VECTOR_CODE void TransformVectors(int32_t* __restrict state, const uint8_t* const* blocks,
                                                    int32_t* __restrict failedOut) {
  constexpr int N = W * C;
  using V = Vectors<W>;
  using U64 = typename V::U64;

  alignas(64) int32_t X[16][N];
  alignas(64) Flag bad[N];
  MessageWords<N>(blocks, X, bad);

  auto load = [&](const int32_t* from) {
    typename V::U32 narrow{};
    for (int l = 0; l < W; ++l) narrow[2 * l] = static_cast<uint32_t>(from[l]);
    return reinterpret_cast<U64>(narrow);
  };
  U64 xLow[16][C], xHigh[16][C];
  for (int j = 0; j < 16; ++j)
    for (int k = 0; k < C; ++k) {
      const U64 x = load(&X[j][k * W]);
      xLow[j][k] = LowHalf<W>(x);
      xHigh[j][k] = HighHalf<W>(x);
    }
  U64 A[C], B[C], Cw[C], D[C];
  U64 failed = U64{} + kRounderBits;
  for (int k = 0; k < C; ++k) {
    A[k] = load(state + k * W);
    B[k] = load(state + N + k * W);
    Cw[k] = load(state + 2 * N + k * W);
    D[k] = load(state + 3 * N + k * W);
  }
  U64 startA[C], startB[C], startC[C], startD[C];
  for (int k = 0; k < C; ++k) {
    startA[k] = A[k];
    startB[k] = B[k];
    startC[k] = Cw[k];
    startD[k] = D[k];
  }

#define MD5TWIN_STEP(Mix, a, b, c, d, j, s, ac) StepV<W, C, Mix>(a, b, c, d, xLow[j], xHigh[j], s, Word(ac), failed)
  MD5TWIN_SIXTY_FOUR_STEPS(MD5TWIN_STEP, A, B, Cw, D)
#undef MD5TWIN_STEP

  // The state words take the sums only now, and only where no range test failed.
  U64 a[C], b[C], c[C], d[C];
  for (int k = 0; k < C; ++k) {
    a[k] = AddTwoV<W>(startA[k], A[k], failed);
    b[k] = AddTwoV<W>(startB[k], B[k], failed);
    c[k] = AddTwoV<W>(startC[k], Cw[k], failed);
    d[k] = AddTwoV<W>(startD[k], D[k], failed);
  }
  bool anyFailed = false;
  for (int i = 0; i < W; ++i) anyFailed |= (failed[i] >> 32) != (kRounderBits >> 32);
  if (C > 1 && anyFailed) {
    // The chains share one record of range tests; which lane failed is found by running them apart.
    TransformInParts<N, C, VectorKernel<W, 1>>(state, blocks, failedOut);
    return;
  }
  for (int k = 0; k < C; ++k)
    for (int i = 0; i < W; ++i) {
      const int l = k * W + i;
      const bool keep = ((failed[i] >> 32) != (kRounderBits >> 32)) | (bad[l] != 0);
      if (!keep) {
        state[l] = static_cast<int32_t>(static_cast<uint32_t>(a[k][i]));
        state[N + l] = static_cast<int32_t>(static_cast<uint32_t>(b[k][i]));
        state[2 * N + l] = static_cast<int32_t>(static_cast<uint32_t>(c[k][i]));
        state[3 * N + l] = static_cast<int32_t>(static_cast<uint32_t>(d[k][i]));
      }
      failedOut[l] |= keep ? 1 : 0;
    }
}

template <int W, int C>
void VectorKernel(int32_t* state, const uint8_t* const* blocks, int32_t* failed) {
  TransformVectors<W, C>(state, blocks, failed);
}

// Four messages' words side by side in the 32-bit lanes of one 128-bit vector (SSE2's form for a
// few messages): the integer work of a step is done once for four words, and each sum goes through
// two vectors of doubles.
struct Packed {
  typedef int32_t I32 __attribute__((vector_size(16)));
  typedef uint32_t U32 __attribute__((vector_size(16)));
  typedef uint64_t U64 __attribute__((vector_size(16)));
  typedef double F64 __attribute__((vector_size(16)));
};

// UnsignedToLong(high * 65536 + low) for four sums of halves (only their low 16 bits count). The
// high half takes its place in the significand of 1.5 * 2^52, UnsignedToLong's rounding constant
// (its upper 32 bits are 0x43380000, its lower 32 zero: high * 65536 fills bits 16 to 31), and the
// low half becomes a double by conversion; one addition gives 1.5 * 2^52 + v, whose low 32 bits
// are the word. The range test is Recombine's: `failed` gathers the upper halves of the sums.
MD5TWIN_VECTOR_CODE Packed::U32 RecombineP(Packed::I32 high, Packed::I32 low, Packed::U64& failed) {
  using P = Packed;
  const P::U32 shifted = reinterpret_cast<P::U32>(high) << 16;
  const P::U32 rounderHigh = P::U32{} + static_cast<uint32_t>(kRounderBits >> 32);
  const P::F64 h01 = reinterpret_cast<P::F64>(__builtin_shufflevector(shifted, rounderHigh, 0, 4, 1, 5));
  const P::F64 h23 = reinterpret_cast<P::F64>(__builtin_shufflevector(shifted, rounderHigh, 2, 6, 3, 7));
  const P::I32 lowBits = low & 0xFFFF;
  typedef int32_t I32x2 __attribute__((vector_size(8)));
  const P::F64 l01 = __builtin_convertvector(I32x2(__builtin_shufflevector(lowBits, lowBits, 0, 1)), P::F64);
  const P::F64 l23 = __builtin_convertvector(I32x2(__builtin_shufflevector(lowBits, lowBits, 2, 3)), P::F64);
  const P::U64 sum01 = reinterpret_cast<P::U64>(h01 + l01);
  const P::U64 sum23 = reinterpret_cast<P::U64>(h23 + l23);
  failed |= sum01 | sum23;
  MD5TWIN_PIN(failed);
  return __builtin_shufflevector(reinterpret_cast<P::U32>(sum01), reinterpret_cast<P::U32>(sum23), 0, 2, 4, 6);
}

// (p + q) modulo 2^32 for four words, as AddTwoWords.
MD5TWIN_VECTOR_CODE Packed::U32 AddTwoP(Packed::U32 p, Packed::U32 q, Packed::U64& failed) {
  using P = Packed;
  const P::I32 low = reinterpret_cast<P::I32>(p & 0xFFFF) + reinterpret_cast<P::I32>(q & 0xFFFF);
  const P::I32 high = (reinterpret_cast<P::I32>(p) >> 16) + (reinterpret_cast<P::I32>(q) >> 16) + (low >> 16);
  return RecombineP(high, low, failed);
}

// StepV for C vectors of four words.
template <int C, class Mix>
MD5TWIN_VECTOR_CODE void StepP(Packed::U32 (&a)[C], const Packed::U32 (&b)[C], const Packed::U32 (&c)[C],
                               const Packed::U32 (&d)[C], const Packed::I32 (&xLow)[C], const Packed::I32 (&xHigh)[C],
                               int s, int32_t ac, Packed::U64& failed) {
  using P = Packed;
  for (int k = 0; k < C; ++k) {
    P::I32 lowPart = reinterpret_cast<P::I32>(a[k] & 0xFFFF) + xLow[k] + (ac & 0xFFFF);
    P::I32 highPart = (reinterpret_cast<P::I32>(a[k]) >> 16) + xHigh[k] + (ac >> 16);
    MD5TWIN_PIN(lowPart);
    MD5TWIN_PIN(highPart);
    const P::U32 f = Mix::Apply(b[k], c[k], d[k]);
    const P::I32 low = reinterpret_cast<P::I32>(f & 0xFFFF) + lowPart;
    const P::I32 high = (reinterpret_cast<P::I32>(f) >> 16) + highPart + (low >> 16);
    const P::U32 sum = RecombineP(high, low, failed);
    a[k] = AddTwoP((sum << s) | (sum >> (32 - s)), b[k], failed);
  }
}

// The transform of TransformVectors for N = 4 * C lanes in C packed vectors of four words. The
// vectors share one record of range tests; when a test fails, the lanes run again two by two in
// TransformVectors<2, 1>, which tells the failing lane.
template <int C>
MD5TWIN_VECTOR_CODE void TransformPacked(int32_t* __restrict state, const uint8_t* const* blocks,
                                         int32_t* __restrict failedOut) {
  constexpr int N = 4 * C;
  using P = Packed;
  alignas(64) int32_t X[16][N];
  alignas(64) Flag bad[N];
  MessageWords<N>(blocks, X, bad);
  auto load = [](const int32_t* from) {
    P::U32 v;
    __builtin_memcpy(&v, from, sizeof v);
    return v;
  };
  P::I32 xLow[16][C], xHigh[16][C];
  for (int j = 0; j < 16; ++j)
    for (int k = 0; k < C; ++k) {
      const P::I32 x = reinterpret_cast<P::I32>(load(&X[j][4 * k]));
      xLow[j][k] = x & 0xFFFF;
      xHigh[j][k] = x >> 16;
    }
  P::U32 A[C], B[C], Cw[C], D[C], startA[C], startB[C], startC[C], startD[C];
  for (int k = 0; k < C; ++k) {
    startA[k] = A[k] = load(state + 4 * k);
    startB[k] = B[k] = load(state + N + 4 * k);
    startC[k] = Cw[k] = load(state + 2 * N + 4 * k);
    startD[k] = D[k] = load(state + 3 * N + 4 * k);
  }
  P::U64 failed = P::U64{} + kRounderBits;

#define MD5TWIN_STEP(Mix, a, b, c, d, j, s, ac) StepP<C, Mix>(a, b, c, d, xLow[j], xHigh[j], s, Word(ac), failed)
  MD5TWIN_SIXTY_FOUR_STEPS(MD5TWIN_STEP, A, B, Cw, D)
#undef MD5TWIN_STEP

  P::U32 a[C], b[C], c[C], d[C];
  for (int k = 0; k < C; ++k) {
    a[k] = AddTwoP(startA[k], A[k], failed);
    b[k] = AddTwoP(startB[k], B[k], failed);
    c[k] = AddTwoP(startC[k], Cw[k], failed);
    d[k] = AddTwoP(startD[k], D[k], failed);
  }
  if (((failed[0] | failed[1]) >> 32) != (kRounderBits >> 32)) {
    TransformInParts<N, N / 2, VectorKernel<2, 1>>(state, blocks, failedOut);
    return;
  }
  for (int k = 0; k < C; ++k)
    for (int i = 0; i < 4; ++i) {
      const int l = 4 * k + i;
      if (bad[l] == 0) {
        state[l] = static_cast<int32_t>(a[k][i]);
        state[N + l] = static_cast<int32_t>(b[k][i]);
        state[2 * N + l] = static_cast<int32_t>(c[k][i]);
        state[3 * N + l] = static_cast<int32_t>(d[k][i]);
      }
      failedOut[l] |= bad[l] != 0 ? 1 : 0;
    }
}

template <int C>
void PackedKernel(int32_t* state, const uint8_t* const* blocks, int32_t* failed) {
  TransformPacked<C>(state, blocks, failed);
}

}  // namespace md5twin::digestclass::detail::MD5TWIN_LANE_ISA
