#include "digestclass/Md5Lanes.hpp"

#include "lane_kernels.hpp"
#include "word_arithmetic.hpp"

namespace md5twin::digestclass {

namespace words = detail::generic;

namespace {

const detail::LaneKernelTable& KernelsFor(LaneIsa isa) {
  switch (isa) {
#if defined(MD5TWIN_LANES_X86)
    case LaneIsa::Avx512: return detail::avx512::Kernels();
    case LaneIsa::Avx2: return detail::avx2::Kernels();
#endif
    default: return detail::baseline::Kernels();
  }
}

// The initial words of RFC 1321, as Class1's MD5Init sets them.
void InitialWords(int32_t (&w)[4], int32_t& failed) {
  const double initial[4] = {1732584193.0, 4023233417.0, 2562383102.0, 271733878.0};
  words::Flag f = 0;
  for (size_t k = 0; k < 4; ++k) w[k] = words::UnsignedToLong(initial[k], f);
  failed |= static_cast<int32_t>(f);
}

// The length in bits as Class1's MD5Final forms it.
void LengthWords(int64_t byteCount, int32_t& low, int32_t& high, int32_t& failed) {
  words::Flag f = 0;
  words::LengthWords(byteCount, low, high, f);
  failed |= static_cast<int32_t>(f);
}

constexpr lanes::LaneArithmetic kClass1Arithmetic{
    "Md5Lanes", KernelsFor, InitialWords, LengthWords, Md5Lanes::DefaultLanes, Md5Lanes::MessagesAtFullSpeed,
};

}  // namespace

detail::LaneTransform detail::BestOneLaneTransform() {
  static const LaneTransform one = KernelsFor(BestLaneIsa()).transform[0];
  return one;
}

int Md5Lanes::DefaultLanes(LaneIsa isa) {
  // Per core, best of three runs on an AMD EPYC with AVX-512 (see docs/benchmarks.md): AVX-512 and
  // AVX2 gain up to 32 lanes; the baseline stops gaining at 16.
  return isa == LaneIsa::Baseline ? 16 : 32;
}

int Md5Lanes::MessagesAtFullSpeed(LaneIsa isa) {
  // One thread against one message (docs/benchmarks.md): AVX-512 runs 4 messages at 3.5x and 8 at
  // 6.2x, so two threads of four gain little on eight (1.01x measured, at twice the CPU time);
  // AVX2 and the baseline run 8 at 5.6x to 5.9x, and two threads of four gain 1.2x to 1.3x.
  return isa == LaneIsa::Avx512 ? 8 : 4;
}

Md5Lanes::Md5Lanes(int lanes, LaneIsa isa, size_t bufferBytes)
    : MessageLanes(kClass1Arithmetic, lanes, isa, bufferBytes) {}

}  // namespace md5twin::digestclass
