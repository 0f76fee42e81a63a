// The native lane kernels for one instruction set, compiled with its flags (native/CMakeLists.txt).
// AVX2: eight messages per vector (the SSE form in AVX's three-operand encoding for four).
// Each lane count runs as the chains that measured fastest (bench/engines_bench.cpp).
#define MD5TWIN_NATIVE_ISA avx2
#include "kernels.hpp"
#include "vector_ops.hpp"

namespace md5twin::native::detail::avx2 {

const lanes::KernelTable& Kernels() {
  // Lane counts 1, 2, 4, 8, 16, 32.
  static constexpr lanes::KernelTable table{{OneLane, Transform<ScalarOps, 2>, Transform<SseOps, 1>, Transform<Avx2Ops, 1>,
                                             Transform<Avx2Ops, 2>, Transform<Avx2Ops, 4>}};
  return table;
}

}  // namespace md5twin::native::detail::avx2
