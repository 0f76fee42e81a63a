#include "digestclass/Md5Lanes.hpp"

#include "lane_kernels.hpp"
#include "word_arithmetic.hpp"

namespace md5twin::digestclass {

namespace words = detail::generic;

namespace {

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

// The kernel tables this build has, for dispatch to choose from.
constexpr lanes::KernelsBySet kKernelsBySet{detail::baseline::Kernels,
#if defined(MD5TWIN_LANES_X86)
                                            detail::avx2::Kernels, detail::avx512::Kernels
#endif
};

constexpr lanes::LaneArithmetic kClass1Arithmetic{
    "Md5Lanes", kKernelsBySet, InitialWords, LengthWords, Md5Lanes::DefaultLanes,
};

}  // namespace

detail::LaneTransform detail::BestOneLaneTransform() {
  return lanes::ChooseKernels(kKernelsBySet, lanes::BestIsa()).transform[0];
}

int Md5Lanes::DefaultLanes(LaneIsa isa) {
  // Per core, AVX-512 and AVX2 gain up to 32 lanes; the baseline stops gaining at 16
  // (docs/benchmarks.md, "Kernel forms").
  return isa == LaneIsa::Baseline ? 16 : 32;
}

int Md5Lanes::MessagesAtFullSpeed(LaneIsa isa) {
  // With AVX-512 one thread runs eight messages nearly as fast as two threads of four; with AVX2
  // and the baseline two threads of four gain (docs/benchmarks.md, "Kernel forms").
  return isa == LaneIsa::Avx512 ? 8 : 4;
}

Md5Lanes::Md5Lanes(int laneCount, LaneIsa isa, size_t bufferBytes)
    : MessageLanes(kClass1Arithmetic, laneCount, isa, bufferBytes) {}

}  // namespace md5twin::digestclass
