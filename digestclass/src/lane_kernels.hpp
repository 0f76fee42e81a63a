// The lane transforms, one set per instruction set. lane_kernels.cpp is compiled once for each set
// with its own flags; dispatch (lanes/Dispatch.hpp) picks the table for the set that runs. The
// shapes are those every lane engine shares (lanes/LaneKernels.hpp).
#pragma once

#include <cstdint>

#include "lanes/LaneKernels.hpp"

namespace md5twin::digestclass::detail {

// Transforms one block per lane: state holds word k of lane l at [k * lanes + l]; blocks[l] points
// at lane l's 64 bytes; failed[l] gets 1 when a range test of lane l fails (its words then stay).
using LaneTransform = lanes::LaneTransform;

// The transforms for the lane counts of lanes::kLaneCounts, in the same order.
using LaneKernelTable = lanes::KernelTable;

namespace baseline {
const LaneKernelTable& Kernels();
}
namespace avx2 {
const LaneKernelTable& Kernels();
}
namespace avx512 {
const LaneKernelTable& Kernels();
}

// The one-lane transform of the widest set the processor runs (Class1's block transform), as
// dispatch chooses it.
LaneTransform BestOneLaneTransform();

}  // namespace md5twin::digestclass::detail
