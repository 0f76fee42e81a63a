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

constexpr lanes::LaneArithmetic kNativeArithmetic{
    "native::Lanes", KernelsFor, InitialWords, LengthWords, Lanes::DefaultLanes, Lanes::MessagesAtFullSpeed,
};

}  // namespace

int Lanes::DefaultLanes(lanes::Isa isa) {
  // Provisional until measured.
  return isa == lanes::Isa::Baseline ? 16 : 32;
}

int Lanes::MessagesAtFullSpeed(lanes::Isa isa) {
  return isa == lanes::Isa::Avx512 ? 8 : 4;
}

Lanes::Lanes(int lanes, lanes::Isa isa, size_t bufferBytes) : MessageLanes(kNativeArithmetic, lanes, isa, bufferBytes) {}

}  // namespace md5twin::native
