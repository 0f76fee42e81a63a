// The lane transforms for one instruction set. This file is compiled three times (see
// cmake/lane_kernels.cmake): with MD5TWIN_LANE_ISA=baseline and the compiler's default flags, with
// avx2 and -mavx2 -mfma, and with avx512 and the AVX-512 F/DQ/VL/BW flags. The arithmetic is
// word_arithmetic.hpp's, in the vector form of lane_vectors.hpp, in a namespace named after the set.
//
// Each lane count runs in the form that measured fastest for the set (bench/engines_bench.cpp;
// docs/benchmarks.md, "Kernel forms"). With AVX2 and AVX-512 that is C chains
// of W lanes (N = W * C), W at most the width of the set's vectors in 64-bit lanes (4 for AVX2, 8
// for AVX-512), two to four chains side by side to hide a chain's latency. With SSE2 alone, two
// messages share a vector of 64-bit lanes, and from four on the packed form holds four words in
// each vector (TransformPacked): its integer work per message is half as much, which counts once
// SSE2's two-operand instructions and sixteen registers fill the vector units. Past the registers'
// capacity a count runs as several transforms of fewer lanes.
#include "lane_kernels.hpp"

#include "lane_vectors.hpp"

namespace md5twin::digestclass::detail::MD5TWIN_LANE_ISA {

namespace {

// One message alone: its chain in a vector of two lanes, the second lane a copy that is dropped.
void TransformOne(int32_t* state, const uint8_t* const* blocks, int32_t* failed) {
  int32_t pair[8] = {state[0], state[0], state[1], state[1], state[2], state[2], state[3], state[3]};
  const uint8_t* const pairBlocks[2] = {blocks[0], blocks[0]};
  int32_t pairFailed[2] = {0, 0};
  TransformVectors<2, 1>(pair, pairBlocks, pairFailed);
  for (int k = 0; k < 4; ++k) state[k] = pair[2 * k];
  failed[0] |= pairFailed[0];
}

}  // namespace

const LaneKernelTable& Kernels() {
  // Lane counts 1, 2, 4, 8, 16, 32.
#if defined(__AVX512F__)
  static constexpr LaneKernelTable table{
      {TransformOne, VectorKernel<2, 1>, VectorKernel<2, 2>, VectorKernel<4, 2>, VectorKernel<8, 2>, VectorKernel<8, 4>}};
#elif defined(__AVX2__)
  static constexpr LaneKernelTable table{
      {TransformOne, VectorKernel<2, 1>, VectorKernel<2, 2>, VectorKernel<4, 2>, VectorKernel<4, 4>, VectorKernel<4, 8>}};
#else
  static constexpr LaneKernelTable table{{TransformOne, VectorKernel<2, 1>, PackedKernel<1>, PackedKernel<2>, PackedKernel<4>,
                                          TransformInParts<32, 2, PackedKernel<4>>}};
#endif
  return table;
}

}  // namespace md5twin::digestclass::detail::MD5TWIN_LANE_ISA
