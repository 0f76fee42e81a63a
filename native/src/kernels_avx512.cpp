// The native lane kernels for one instruction set, compiled with its flags (native/CMakeLists.txt).
// AVX-512: sixteen messages per vector, with its rotations and three-input logic (for four and eight
// messages too, through VL).
// Each lane count runs as the chains that measured fastest (bench/engines_bench.cpp).
#define MD5TWIN_NATIVE_ISA avx512
#include "kernels.hpp"
#include "vector_ops.hpp"

namespace md5twin::native::detail::avx512 {

const lanes::KernelTable& Kernels() {
  // Lane counts 1, 2, 4, 8, 16, 32.
  static constexpr lanes::KernelTable table{{OneLane, Transform<ScalarOps, 2>, Transform<SseOps, 1>, Transform<Avx2Ops, 1>,
                                             Transform<Avx512Ops, 1>, Transform<Avx512Ops, 2>}};
  return table;
}

}  // namespace md5twin::native::detail::avx512
