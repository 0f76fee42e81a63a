#include "lanes/Dispatch.hpp"

#include <string>

namespace md5twin::lanes {

// ---------------------------------------------------------------------------------------------
// The processor's sets.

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
  // As the documentation writes them ("AVX-512, AVX2 or SSE2") and as IsaName gives them.
  std::string folded;
  for (const char ch : name) {
    if (ch == '-') continue;
    folded += ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
  }
  if (folded == "sse2") return Isa::Baseline;
  for (Isa isa : {Isa::Baseline, Isa::Avx2, Isa::Avx512})
    if (folded == IsaName(isa)) return isa;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The user's choice, and what --verbose says of it.

Isa IsaOverride(std::string_view named, std::string& warning) {
  warning.clear();
  if (named.empty()) return BestIsa();
  const std::optional<Isa> wanted = ParseIsa(named);
  const std::string best(IsaName(BestIsa()));
  if (!wanted) {
    warning = "no such instruction set (baseline or sse2, avx2, avx512 or avx-512, in any case): using " + best;
    return BestIsa();
  }
  if (!IsaSupported(*wanted)) {
    warning = "this processor cannot run it: using " + best + ", the widest it runs";
    return BestIsa();
  }
  return *wanted;
}

std::string IsaReport(Isa isa) { return "instruction set " + std::string(IsaName(isa)); }

// ---------------------------------------------------------------------------------------------
// Each engine's kernels and lane counts.

const KernelTable& ChooseKernels(const KernelsBySet& built, Isa isa) {
  const auto at = static_cast<size_t>(isa);
  return at < built.size() && built[at] != nullptr ? built[at]() : built[0]();
}

int DefaultLanes(Engine engine, Isa isa) {
  switch (engine) {
    case Engine::Class1:
      // Per core, AVX-512 and AVX2 gain up to 32 lanes; the baseline stops gaining at 16
      // (docs/benchmarks.md, "Kernel forms").
      return isa == Isa::Baseline ? 16 : 32;
    default:
      // Per core, AVX-512 and AVX2 gain up to 32 lanes; the baseline's best is 16, and 32 lanes,
      // run as two halves of 16, gain nothing more (docs/benchmarks.md, "Kernel forms").
      return isa == Isa::Baseline ? 16 : 32;
  }
}

int MessagesAtFullSpeed(Engine engine, Isa isa) {
  switch (engine) {
    case Engine::Class1:
      // With AVX-512 one thread runs eight messages nearly as fast as two threads of four; with
      // AVX2 and the baseline two threads of four gain (docs/benchmarks.md, "Kernel forms").
      return isa == Isa::Avx512 ? 8 : 4;
    default:
      // One message already keeps a core's scalar units busy, and two interleaved on the general
      // registers nearly double it; from four on each message runs at half its own speed or less,
      // so a second thread on another core gains more than a third message on this one
      // (docs/benchmarks.md, "Kernel forms").
      return 2;
  }
}

}  // namespace md5twin::lanes
