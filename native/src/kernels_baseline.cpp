// The native lane kernels for one instruction set, compiled with its flags (native/CMakeLists.txt).
// The baseline: SSE2 on x86-64 (four messages per vector), the general registers elsewhere.
// Each lane count runs as the chains that measured fastest (bench/engines_bench.cpp).
#define MD5TWIN_NATIVE_ISA baseline
#include "kernels.hpp"
#include "vector_ops.hpp"

namespace md5twin::native::detail::baseline {

const lanes::KernelTable& Kernels() {
  // Lane counts 1, 2, 4, 8, 16, 32.
#if defined(__SSE2__)
  // 1: the scalar transform; 2: two chains on the general registers; from 4 on, chains of 4 lanes.
  static constexpr lanes::KernelTable table{{OneLane, Transform<ScalarOps, 2>, Transform<SseOps, 1>, Transform<SseOps, 2>,
                                             Transform<SseOps, 4>, Transform<SseOps, 8>}};
#else
  static constexpr lanes::KernelTable table{{OneLane, Transform<ScalarOps, 2>, Transform<ScalarOps, 4>,
                                             Transform<ScalarOps, 8>, Transform<ScalarOps, 16>, Transform<ScalarOps, 32>}};
#endif
  return table;
}

}  // namespace md5twin::native::detail::baseline
