// Dispatch: which instruction set the lanes run, and which of an engine's kernel tables goes with
// it. Every engine compiles its kernels once per set, each with the set's flags, and measures its
// own lane counts (its LaneArithmetic, MessageLanes.hpp); this file alone knows what the processor
// runs and how an engine's built tables map to a set. The libraries never read the environment:
// the command line's MD5TWIN_ISA comes through IsaOverride, and --verbose names the set with
// IsaReport.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "lanes/LaneKernels.hpp"

namespace md5twin::lanes {

// From narrowest to widest.
enum class Isa {
  Baseline,  // what the compiler targets by default (SSE2 on x86-64)
  Avx2,      // AVX2 and FMA
  Avx512,    // AVX-512 F, DQ, VL and BW
};
inline constexpr int kIsaKinds = 3;

// Whether the processor (and the operating system) can run the set.
bool IsaSupported(Isa isa);
// The widest set the processor can run.
Isa BestIsa();
// "baseline", "avx2", "avx512".
std::string_view IsaName(Isa isa);
// The set of that name, in any case: as IsaName gives it, or as the documentation writes it
// ("SSE2" for the baseline, "AVX-512"); else nothing.
std::optional<Isa> ParseIsa(std::string_view name);

// The set a user names to limit the lanes to (empty: none named, the widest the processor runs).
// For a name that is no set, or a set the processor cannot run, the widest it runs, and in
// `warning` why (else `warning` is empty): a tuning choice never stops the digests.
Isa IsaOverride(std::string_view named, std::string& warning);
// What --verbose says of the set: "instruction set avx512".
std::string IsaReport(Isa isa);

// An engine's kernel tables by set, from the narrowest; null for a set the build has none for
// (the AVX sets off x86-64).
using KernelsBySet = std::array<const KernelTable& (*)(), kIsaKinds>;
// The table for `isa`, a set the processor runs; the baseline's where the build has none for it.
const KernelTable& ChooseKernels(const KernelsBySet& built, Isa isa);

}  // namespace md5twin::lanes
