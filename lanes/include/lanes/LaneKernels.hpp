// The shape of a lane kernel, which every arithmetic's kernels share. This header is included by
// sources compiled with the flags of a wider instruction set, so it holds no code and needs nothing
// from the standard library but fixed-width integer types.
#pragma once

#include <cstdint>

namespace md5twin::lanes {

// The lane counts every engine offers.
inline constexpr int kLaneCounts[] = {1, 2, 4, 8, 16, 32};
inline constexpr int kLaneCountKinds = sizeof kLaneCounts / sizeof kLaneCounts[0];

// Transforms one block per lane: state holds word k (A, B, C, D) of lane l at [k * lanes + l], the
// 32 bits of the word in an int32_t; blocks[l] points at lane l's 64 bytes; failed[l] gets 1 when
// the arithmetic could not transform lane l's block (its words are then meaningless).
using LaneTransform = void (*)(int32_t* state, const uint8_t* const* blocks, int32_t* failed);

// The transforms for the lane counts of kLaneCounts, in the same order.
struct KernelTable {
  LaneTransform transform[kLaneCountKinds];
};

}  // namespace md5twin::lanes
