#include "native/Lanes.hpp"

#include "kernels.hpp"

namespace md5twin::native {

namespace {

const lanes::KernelTable& KernelsFor(lanes::Isa isa) {
  switch (isa) {
#if defined(MD5TWIN_LANES_X86)
    case lanes::Isa::Avx512: return detail::avx512::Kernels();
    case lanes::Isa::Avx2: return detail::avx2::Kernels();
#endif
    default: return detail::baseline::Kernels();
  }
}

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

constexpr lanes::LaneArithmetic kNativeArithmetic{
    "native::Lanes", KernelsFor, InitialWords, LengthWords, Lanes::DefaultLanes, Lanes::MessagesAtFullSpeed,
    OneLaneBlocks,
};

}  // namespace

int Lanes::DefaultLanes(lanes::Isa isa) {
  // Per core, on a 2-core AMD EPYC with AVX-512 (bench/engines_bench.cpp, the per-count table):
  // AVX-512 and AVX2 gain up to 32 lanes (9.5x and 5.6x one message); the baseline reaches 4.3x at
  // 16, and 32 lanes, run as two halves of 16, gain nothing more.
  return isa == lanes::Isa::Baseline ? 16 : 32;
}

int Lanes::MessagesAtFullSpeed(lanes::Isa /*isa*/) {
  // One message already keeps a core's scalar units busy at about 700 MB/s, and two interleaved on
  // the general registers run at 1.9x; from four on, with every set, each message runs at half
  // its own speed or less (four at 1.9x to 2.0x, eight at 3.0x to 4.3x), so a second thread on
  // another core gains more than a third message on this one.
  return 2;
}

Lanes::Lanes(int lanes, lanes::Isa isa, size_t bufferBytes) : MessageLanes(kNativeArithmetic, lanes, isa, bufferBytes) {}

}  // namespace md5twin::native
