// The lane transforms for one instruction set. This file is compiled three times (see
// digestclass/CMakeLists.txt): with MD5TWIN_LANE_ISA=baseline and the compiler's default flags, with
// avx2 and -mavx2 -mfma, and with avx512 and the AVX-512 F/DQ/VL/BW flags. The arithmetic is
// word_arithmetic.hpp's, in a namespace named after the set.
#include "lane_kernels.hpp"
#include "word_arithmetic.hpp"

namespace md5twin::digestclass::detail::MD5TWIN_LANE_ISA {

namespace {

template <int N>
void Transform(int32_t* state, const uint8_t* const* blocks, int32_t* failed) {
  TransformLanes<N>(state, blocks, failed);
}

}  // namespace

const LaneKernelTable& Kernels() {
  static constexpr LaneKernelTable table{{Transform<1>, Transform<4>, Transform<8>, Transform<16>, Transform<32>}};
  return table;
}

}  // namespace md5twin::digestclass::detail::MD5TWIN_LANE_ISA
