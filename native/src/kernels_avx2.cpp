// The native lane kernels of AVX2: eight messages per vector, compiled with -mavx2 -mfma
// (cmake/lane_kernels.cmake).
//
// Each lane count runs in the form that measured fastest (docs/benchmarks.md, "Kernel forms"): one
// and two lanes on the general registers (Md5.cpp), then one vector (four lanes in it twice), and
// one, two and four chains of vectors.
#define MD5TWIN_NATIVE_ISA avx2
#include "kernels.hpp"
#include "vector_ops.hpp"

namespace md5twin::native::detail::avx2 {

namespace {

// Three or four lanes: one vector of eight, half of it repeating the first four, beats the general
// registers' two chains of two (about 1.5 against 1.0 GB/s on the AVX2-only EPYC).
void FourLanesInOneVector(int32_t* state, const uint8_t* const* blocks, int32_t* failed) {
  int32_t wide[4 * 8];
  const uint8_t* wideBlocks[8];
  int32_t wideFailed[8] = {};
  for (int l = 0; l < 8; ++l) {
    for (int k = 0; k < 4; ++k) wide[k * 8 + l] = state[k * 4 + (l & 3)];
    wideBlocks[l] = blocks[l & 3];
  }
  Transform<Avx2Ops, 1>(wide, wideBlocks, wideFailed);
  for (int l = 0; l < 4; ++l) {
    for (int k = 0; k < 4; ++k) state[k * 4 + l] = wide[k * 8 + l];
    failed[l] = wideFailed[l];
  }
}

}  // namespace

const lanes::KernelTable& Kernels() {
  // Lane counts 1, 2, 4, 8, 16, 32.
  static constexpr lanes::KernelTable table{{OneLane, TwoLanes, FourLanesInOneVector, Transform<Avx2Ops, 1>,
                                             Transform<Avx2Ops, 2>, Transform<Avx2Ops, 4>}};
  return table;
}

}  // namespace md5twin::native::detail::avx2
