// The native lane kernels, one table per instruction set, each from its own source compiled with
// the set's flags (kernels_baseline.cpp, kernels_avx2.cpp, kernels_avx512.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "lanes/LaneKernels.hpp"

namespace md5twin::native::detail {

// The scalar block transform (Md5.cpp): `count` blocks of 64 bytes one after the other.
void TransformBlocks(uint32_t (&state)[4], const uint8_t* blocks, size_t count);
// The same as the kernel of one lane, and the kernels of two and four lanes: two messages
// interleaved on the general registers (once or twice). They are compiled with the default flags,
// as the wider sets' flags only make them slower; four lanes run here with AVX-512 and without SSE2,
// while AVX2 and SSE2 run them faster in one vector.
void OneLane(int32_t* state, const uint8_t* const* blocks, int32_t* failed);
void TwoLanes(int32_t* state, const uint8_t* const* blocks, int32_t* failed);
void FourLanes(int32_t* state, const uint8_t* const* blocks, int32_t* failed);

namespace baseline {
const lanes::KernelTable& Kernels();
}
namespace avx2 {
const lanes::KernelTable& Kernels();
}
namespace avx512 {
const lanes::KernelTable& Kernels();
}

}  // namespace md5twin::native::detail
