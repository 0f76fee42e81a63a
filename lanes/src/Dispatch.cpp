/*
 * Turns a name the user may have given and the processor's own report into one Isa value, and that
 * value into a kernel table. IsaOverride parses the name, checks it with IsaSupported and falls
 * back to BestIsa. ChooseKernels then uses the value as an array index, so the enum's order and
 * the order of an engine's tables must agree.
 */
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
      // Fills the data __builtin_cpu_supports reads. It is needed if this runs before the
      // runtime's own constructors, and repeating it does no harm.
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case Isa::Avx512:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
#endif
    // Without MD5TWIN_LANES_X86 both AVX sets end here, so BestIsa gives Baseline.
    default: return false;
  }
}

Isa BestIsa() {
  // Probed on the first call and kept; threads that arrive meanwhile wait for the same result.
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
    // Folds ASCII letters only, whatever the locale: "AVX-512" becomes "avx512". Spaces stay, so "
    // avx2" matches nothing.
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
  // Cleared before any return, so a string the caller reuses keeps no old warning.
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
// An engine's kernels for a set.

const KernelTable& ChooseKernels(const KernelsBySet& built, Isa isa) {
  const auto at = static_cast<size_t>(isa);
  // The bound is tested before the slot is read. Slot 0 is called without a null test, so every
  // engine must supply a baseline table.
  return at < built.size() && built[at] != nullptr ? built[at]() : built[0]();
}

}  // namespace md5twin::lanes
