#include "native/Md5Lanes.hpp"

#include "kernels.hpp"

namespace md5twin::native {

namespace {

void InitialWords(int32_t (&w)[4], int32_t& /*failed: never*/) {
  const uint32_t initial[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for (int k = 0; k < 4; ++k) w[k] = static_cast<int32_t>(initial[k]);
}

// The length in bits modulo 2^64, low word first.
void LengthWords(int64_t byteCount, int32_t& low, int32_t& high, int32_t& /*failed: never*/) {
  const uint64_t bits = static_cast<uint64_t>(byteCount) * 8;
  low = static_cast<int32_t>(static_cast<uint32_t>(bits));
  high = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
}

// A lane alone: the scalar transform over all its blocks, as native::Md5 runs it.
void OneLaneBlocks(int32_t (&w)[4], const uint8_t* blocks, size_t count, int32_t& /*failed: never*/) {
  uint32_t words[4];
  for (int k = 0; k < 4; ++k) words[k] = static_cast<uint32_t>(w[k]);
  detail::TransformBlocks(words, blocks, count);
  for (int k = 0; k < 4; ++k) w[k] = static_cast<int32_t>(words[k]);
}

// The kernel tables this build has, for dispatch to choose from.
constexpr lanes::KernelsBySet kKernelsBySet{detail::baseline::Kernels,
#if defined(MD5TWIN_LANES_X86)
                                            detail::avx2::Kernels, detail::avx512::Kernels
#endif
};

constexpr lanes::LaneArithmetic kNativeArithmetic{
    "native::Md5Lanes", kKernelsBySet, InitialWords, LengthWords, Md5Lanes::DefaultLanes, OneLaneBlocks,
};

}  // namespace

int Md5Lanes::DefaultLanes(lanes::Isa isa) {
  // The lanes a thread runs at its best: AVX-512 gains up to 32 (two chains of 16). With sixteen
  // vector registers, four chains side by side (AVX2's 32, the baseline's 16) gained a little on
  // the AVX-512 machine but lose a quarter on AVX2-only processors, where these sets are the
  // default: AVX2 peaks at 16 lanes (two chains of 8), the baseline at 8 (docs/benchmarks.md,
  // "Kernel forms").
  switch (isa) {
    case lanes::Isa::Avx512: return 32;
    case lanes::Isa::Avx2: return 16;
    default: return 8;
  }
}

int Md5Lanes::MessagesAtFullSpeed(lanes::Isa /*every set alike*/) {
  // One message already keeps a core's scalar units busy, and two interleaved on the general
  // registers nearly double it; from four on each message runs at half its own speed or less, so a
  // second thread on another core gains more than a third message on this one (docs/benchmarks.md,
  // "Kernel forms").
  return 2;
}

Md5Lanes::Md5Lanes(int laneCount, lanes::Isa isa, size_t bufferBytes)
    : MessageLanes(kNativeArithmetic, laneCount, isa, bufferBytes) {}

}  // namespace md5twin::native
