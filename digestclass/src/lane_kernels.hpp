// The lane transforms, one set per instruction set. lane_kernels.cpp is compiled once for each set
// with its own flags; Md5Lanes picks the widest set the processor has when it runs.
#pragma once

#include <cstdint>

namespace md5twin::digestclass::detail {

// Transforms one block per lane: state holds word k of lane l at [k * lanes + l]; blocks[l] points
// at lane l's 64 bytes; failed[l] gets 1 when a range test of lane l fails (its words then stay).
using LaneTransform = void (*)(int32_t* state, const uint8_t* const* blocks, int32_t* failed);

// The lane counts offered, and the transforms for them in the same order.
inline constexpr int kLaneCounts[] = {1, 2, 4, 8, 16, 32};
struct LaneKernelTable {
  LaneTransform transform[sizeof kLaneCounts / sizeof kLaneCounts[0]];
};

// The one-lane transform of the widest set the processor runs (Class1's block transform).
LaneTransform BestOneLaneTransform();

namespace baseline {
const LaneKernelTable& Kernels();
}
namespace avx2 {
const LaneKernelTable& Kernels();
}
namespace avx512 {
const LaneKernelTable& Kernels();
}

}  // namespace md5twin::digestclass::detail
