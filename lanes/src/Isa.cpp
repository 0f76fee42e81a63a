/*
 * Finds which instruction sets the processor can run and converts between sets and names. BestIsa
 * asks IsaSupported from the widest set down and keeps the first answer. ParseIsa compares with
 * IsaName, so each spelling is written once.
 */
#include "lanes/Isa.hpp"

namespace md5twin::lanes {

bool IsaSupported(Isa isa) {
  switch (isa) {
    case Isa::Baseline: return true;
#if defined(MD5TWIN_LANES_X86)
    // The processor's own report, with the operating system's support for the wider registers.
    case Isa::Avx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case Isa::Avx512:
      __builtin_cpu_init();
      // All four parts must be present: with F alone the set is refused, and BestIsa goes on to
      // try Avx2.
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
#endif
    default: return false;
  }
}

Isa BestIsa() {
  static const Isa best = [] {
    for (Isa isa : {Isa::Avx512, Isa::Avx2})
      if (IsaSupported(isa)) return isa;
    return Isa::Baseline;
  }();
  return best;
}

std::string_view IsaName(Isa isa) {
  switch (isa) {
    case Isa::Avx512: return "avx512";
    case Isa::Avx2: return "avx2";
    default: return "baseline";
  }
}

std::optional<Isa> ParseIsa(std::string_view name) {
  // The match is exact: "AVX2" or "avx-512" gives nothing.
  for (Isa isa : {Isa::Baseline, Isa::Avx2, Isa::Avx512})
    if (name == IsaName(isa)) return isa;
  return std::nullopt;
}

}  // namespace md5twin::lanes
