// The native lane kernels of the baseline set: SSE2 on x86-64, four messages per vector, compiled
// with the compiler's default flags (cmake/lane_kernels.cmake); elsewhere the general registers.
//
// Each lane count runs in the form that measured fastest (docs/benchmarks.md, "Kernel forms"): one
// and two lanes on the general registers (Md5.cpp), four in one vector (elsewhere on the general
// registers), 8 and 16 as two and four chains of vectors, 32 as two runs of 16, since eight chains
// side by side overflow SSE2's sixteen registers.
#define MD5TWIN_NATIVE_ISA baseline
#include "kernels.hpp"
#include "vector_ops.hpp"

namespace md5twin::native::detail::baseline {

const lanes::KernelTable& Kernels() {
  // Lane counts 1, 2, 4, 8, 16, 32.
#if defined(__SSE2__)
  static constexpr lanes::KernelTable table{{OneLane, TwoLanes, Transform<SseOps, 1>, Transform<SseOps, 2>, Transform<SseOps, 4>,
                                             TransformInParts<SseOps, 4, 2>}};
#else
  static constexpr lanes::KernelTable table{{OneLane, TwoLanes, FourLanes, TransformInParts<ScalarOps, 2, 4>,
                                             TransformInParts<ScalarOps, 2, 8>, TransformInParts<ScalarOps, 2, 16>}};
#endif
  return table;
}

}  // namespace md5twin::native::detail::baseline
