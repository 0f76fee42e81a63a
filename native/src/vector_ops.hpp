// The vector forms of the rounds (md5_rounds.hpp): one message per element of a vector of 4 (SSE2),
// 8 (AVX2) or 16 (AVX-512) words. Each form exists when the flags of the source including this
// header allow it; with AVX-512 VL the narrower forms use its rotations and three-input logic too.
//
// A form's LoadBlocks reads one whole row of words from each lane's block and transposes the rows,
// so that vector k holds word k of every lane: a few wide loads and shuffles instead of a load per
// word and lane. Gathers measured slower (docs/benchmarks.md, "Kernel forms").
#pragma once

#include "md5_rounds.hpp"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 intrinsics (shuffles, unpacks, rotations) start their result from a vector left
// undefined on purpose (_mm512_undefined_epi32) and then warn, where inlined, that it is
// uninitialised. The kernels' own values are all initialised.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace md5twin::native::detail::MD5TWIN_NATIVE_ISA {

#if defined(__SSE2__)
struct SseOps {
  using V = __m128i;
  static constexpr int kWidth = 4;
  static MD5TWIN_INLINE V Load(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static MD5TWIN_INLINE void Store(int32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static MD5TWIN_INLINE V Add(V a, V b) { return _mm_add_epi32(a, b); }
  static MD5TWIN_INLINE V Constant(uint32_t k) { return _mm_set1_epi32(static_cast<int>(k)); }
  template <int kRound>
  static MD5TWIN_INLINE V Mix(V sum, V b, V c, V d) {
#if defined(__AVX512VL__)
    constexpr int kLogic[4] = {0xCA, 0xE4, 0x96, 0x39};  // F, G, H, I of (b, c, d)
    return _mm_add_epi32(sum, _mm_ternarylogic_epi32(b, c, d, kLogic[kRound]));
#else
    if constexpr (kRound == 0) return _mm_add_epi32(sum, _mm_xor_si128(d, _mm_and_si128(b, _mm_xor_si128(c, d))));
    if constexpr (kRound == 1) return _mm_add_epi32(_mm_add_epi32(sum, _mm_andnot_si128(d, c)), _mm_and_si128(d, b));
    if constexpr (kRound == 2) return _mm_add_epi32(sum, _mm_xor_si128(_mm_xor_si128(c, d), b));
    if constexpr (kRound == 3)
      return _mm_add_epi32(sum, _mm_xor_si128(c, _mm_or_si128(b, _mm_xor_si128(d, _mm_set1_epi32(-1)))));
#endif
  }
  template <int kBits>
  static MD5TWIN_INLINE V RotateLeft(V v) {
#if defined(__AVX512VL__)
    return _mm_rol_epi32(v, kBits);
#else
    return _mm_or_si128(_mm_slli_epi32(v, kBits), _mm_srli_epi32(v, 32 - kBits));
#endif
  }
  static MD5TWIN_INLINE void LoadBlocks(const uint8_t* const* blocks, V (&x)[16]) {
    for (int g = 0; g < 4; ++g) {
      const V r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[0] + 16 * g));
      const V r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[1] + 16 * g));
      const V r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[2] + 16 * g));
      const V r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[3] + 16 * g));
      const V t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpackhi_epi32(r0, r1);
      const V t2 = _mm_unpacklo_epi32(r2, r3), t3 = _mm_unpackhi_epi32(r2, r3);
      x[4 * g + 0] = _mm_unpacklo_epi64(t0, t2);
      x[4 * g + 1] = _mm_unpackhi_epi64(t0, t2);
      x[4 * g + 2] = _mm_unpacklo_epi64(t1, t3);
      x[4 * g + 3] = _mm_unpackhi_epi64(t1, t3);
    }
  }
};
#endif

#if defined(__AVX2__)
struct Avx2Ops {
  using V = __m256i;
  static constexpr int kWidth = 8;
  static MD5TWIN_INLINE V Load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static MD5TWIN_INLINE void Store(int32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static MD5TWIN_INLINE V Add(V a, V b) { return _mm256_add_epi32(a, b); }
  static MD5TWIN_INLINE V Constant(uint32_t k) { return _mm256_set1_epi32(static_cast<int>(k)); }
  template <int kRound>
  static MD5TWIN_INLINE V Mix(V sum, V b, V c, V d) {
#if defined(__AVX512VL__)
    constexpr int kLogic[4] = {0xCA, 0xE4, 0x96, 0x39};
    return _mm256_add_epi32(sum, _mm256_ternarylogic_epi32(b, c, d, kLogic[kRound]));
#else
    if constexpr (kRound == 0)
      return _mm256_add_epi32(sum, _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d))));
    if constexpr (kRound == 1)
      return _mm256_add_epi32(_mm256_add_epi32(sum, _mm256_andnot_si256(d, c)), _mm256_and_si256(d, b));
    if constexpr (kRound == 2) return _mm256_add_epi32(sum, _mm256_xor_si256(_mm256_xor_si256(c, d), b));
    if constexpr (kRound == 3)
      return _mm256_add_epi32(sum, _mm256_xor_si256(c, _mm256_or_si256(b, _mm256_xor_si256(d, _mm256_set1_epi32(-1)))));
#endif
  }
  template <int kBits>
  static MD5TWIN_INLINE V RotateLeft(V v) {
#if defined(__AVX512VL__)
    return _mm256_rol_epi32(v, kBits);
#else
    return _mm256_or_si256(_mm256_slli_epi32(v, kBits), _mm256_srli_epi32(v, 32 - kBits));
#endif
  }
  static MD5TWIN_INLINE void LoadBlocks(const uint8_t* const* blocks, V (&x)[16]) {
    for (int h = 0; h < 2; ++h) {
      V r[8];
      for (int l = 0; l < 8; ++l) r[l] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks[l] + 32 * h));
      V t[8], u[8];
      for (int p = 0; p < 4; ++p) {
        t[2 * p] = _mm256_unpacklo_epi32(r[2 * p], r[2 * p + 1]);
        t[2 * p + 1] = _mm256_unpackhi_epi32(r[2 * p], r[2 * p + 1]);
      }
      for (int q = 0; q < 2; ++q) {  // rows 4q .. 4q + 3
        u[4 * q + 0] = _mm256_unpacklo_epi64(t[4 * q], t[4 * q + 2]);      // words 0 and 4
        u[4 * q + 1] = _mm256_unpackhi_epi64(t[4 * q], t[4 * q + 2]);      // 1 and 5
        u[4 * q + 2] = _mm256_unpacklo_epi64(t[4 * q + 1], t[4 * q + 3]);  // 2 and 6
        u[4 * q + 3] = _mm256_unpackhi_epi64(t[4 * q + 1], t[4 * q + 3]);  // 3 and 7
      }
      for (int j = 0; j < 4; ++j) {
        x[8 * h + j] = _mm256_permute2x128_si256(u[j], u[4 + j], 0x20);
        x[8 * h + 4 + j] = _mm256_permute2x128_si256(u[j], u[4 + j], 0x31);
      }
    }
  }
};
#endif

#if defined(__AVX512F__)
struct Avx512Ops {
  using V = __m512i;
  static constexpr int kWidth = 16;
  static MD5TWIN_INLINE V Load(const int32_t* p) { return _mm512_loadu_si512(p); }
  static MD5TWIN_INLINE void Store(int32_t* p, V v) { _mm512_storeu_si512(p, v); }
  static MD5TWIN_INLINE V Add(V a, V b) { return _mm512_add_epi32(a, b); }
  static MD5TWIN_INLINE V Constant(uint32_t k) { return _mm512_set1_epi32(static_cast<int>(k)); }
  template <int kRound>
  static MD5TWIN_INLINE V Mix(V sum, V b, V c, V d) {
    constexpr int kLogic[4] = {0xCA, 0xE4, 0x96, 0x39};  // F, G, H, I of (b, c, d)
    return _mm512_add_epi32(sum, _mm512_ternarylogic_epi32(b, c, d, kLogic[kRound]));
  }
  template <int kBits>
  static MD5TWIN_INLINE V RotateLeft(V v) { return _mm512_rol_epi32(v, kBits); }
  static MD5TWIN_INLINE void LoadBlocks(const uint8_t* const* blocks, V (&x)[16]) {
    V r[16], t[16], u[16];
    for (int l = 0; l < 16; ++l) r[l] = _mm512_loadu_si512(blocks[l]);
    for (int p = 0; p < 8; ++p) {
      t[2 * p] = _mm512_unpacklo_epi32(r[2 * p], r[2 * p + 1]);
      t[2 * p + 1] = _mm512_unpackhi_epi32(r[2 * p], r[2 * p + 1]);
    }
    // u[4g + j]: in its 128-bit part q, word 4q + j of rows 4g .. 4g + 3.
    for (int g = 0; g < 4; ++g) {
      u[4 * g + 0] = _mm512_unpacklo_epi64(t[4 * g], t[4 * g + 2]);
      u[4 * g + 1] = _mm512_unpackhi_epi64(t[4 * g], t[4 * g + 2]);
      u[4 * g + 2] = _mm512_unpacklo_epi64(t[4 * g + 1], t[4 * g + 3]);
      u[4 * g + 3] = _mm512_unpackhi_epi64(t[4 * g + 1], t[4 * g + 3]);
    }
    // Word 4q + j gathers part q of u[j], u[4 + j], u[8 + j], u[12 + j].
    for (int j = 0; j < 4; ++j) {
      const V s0 = _mm512_shuffle_i32x4(u[j], u[4 + j], 0x44), s1 = _mm512_shuffle_i32x4(u[j], u[4 + j], 0xEE);
      const V s2 = _mm512_shuffle_i32x4(u[8 + j], u[12 + j], 0x44), s3 = _mm512_shuffle_i32x4(u[8 + j], u[12 + j], 0xEE);
      x[j] = _mm512_shuffle_i32x4(s0, s2, 0x88);
      x[4 + j] = _mm512_shuffle_i32x4(s0, s2, 0xDD);
      x[8 + j] = _mm512_shuffle_i32x4(s1, s3, 0x88);
      x[12 + j] = _mm512_shuffle_i32x4(s1, s3, 0xDD);
    }
  }
};
#endif

}  // namespace md5twin::native::detail::MD5TWIN_NATIVE_ISA
