// The native lane kernels of AVX2: eight messages per vector, compiled with -mavx2 -mfma
// (cmake/lane_kernels.cmake).
//
// Each lane count runs in the form that measured fastest (docs/benchmarks.md, "Kernel forms"): one
// to four lanes on the general registers (Md5.cpp), then one, two and four chains of vectors.
#define MD5TWIN_NATIVE_ISA avx2
#include "kernels.hpp"
#include "vector_ops.hpp"

namespace md5twin::native::detail::avx2 {

const lanes::KernelTable& Kernels() {
  // Lane counts 1, 2, 4, 8, 16, 32.
  static constexpr lanes::KernelTable table{{OneLane, TwoLanes, FourLanes, Transform<Avx2Ops, 1>, Transform<Avx2Ops, 2>,
                                             Transform<Avx2Ops, 4>}};
  return table;
}

}  // namespace md5twin::native::detail::avx2
