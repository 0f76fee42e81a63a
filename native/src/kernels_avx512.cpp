// The native lane kernels of AVX-512: up to sixteen messages per vector, with its rotations and
// three-input logic (in 128- and 256-bit vectors too, through VL), compiled with the AVX-512
// F/DQ/VL/BW flags (cmake/lane_kernels.cmake).
//
// Each lane count runs in the form that measured fastest (docs/benchmarks.md, "Kernel forms"): one
// to four lanes on the general registers (Md5.cpp); 8, 16 and 32 as two chains of 4, 8 and 16
// lanes, since one chain waits on its own latency.
#define MD5TWIN_NATIVE_ISA avx512
#include "kernels.hpp"
#include "vector_ops.hpp"

namespace md5twin::native::detail::avx512 {

const lanes::KernelTable& Kernels() {
  // Lane counts 1, 2, 4, 8, 16, 32.
  static constexpr lanes::KernelTable table{{OneLane, TwoLanes, FourLanes, Transform<SseOps, 2>, Transform<Avx2Ops, 2>,
                                             Transform<Avx512Ops, 2>}};
  return table;
}

}  // namespace md5twin::native::detail::avx512
