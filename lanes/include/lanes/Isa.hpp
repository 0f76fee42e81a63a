// The instruction sets the lane engines are built for, and the processor's support for them. Both
// arithmetics (Class1's and the native one) compile their lane kernels once per set and pick one
// here when they run.
#pragma once

#include <optional>
#include <string_view>

namespace md5twin::lanes {

// From narrowest to widest.
enum class Isa {
  Baseline,  // what the compiler targets by default (SSE2 on x86-64)
  Avx2,      // AVX2 and FMA
  Avx512,    // AVX-512 F, DQ, VL and BW
};

// Whether the processor (and the operating system) can run the set.
bool IsaSupported(Isa isa);
// The widest set the processor can run.
Isa BestIsa();
// "baseline", "avx2", "avx512".
std::string_view IsaName(Isa isa);
// The set of that name (as IsaName gives it), or nothing.
std::optional<Isa> ParseIsa(std::string_view name);

}  // namespace md5twin::lanes
