// The lane transforms, one set per instruction set. lane_kernels.cpp is compiled once for each set
// with its own flags; Md5Lanes picks the widest set the processor has when it runs. The shapes are
// those every lane engine shares (lanes/LaneKernels.hpp).
#pragma once

#include <cstdint>

#include "lanes/LaneKernels.hpp"

namespace md5twin::digestclass::detail {

// Transforms one block per lane: state holds word k of lane l at [k * lanes + l]; blocks[l] points
// at lane l's 64 bytes; failed[l] gets 1 when a range test of lane l fails (its words then stay).
using LaneTransform = lanes::LaneTransform;

// The lane counts offered, and the transforms for them in the same order.
using lanes::kLaneCounts;
using LaneKernelTable = lanes::KernelTable;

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
