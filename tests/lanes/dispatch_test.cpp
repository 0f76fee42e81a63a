// Dispatch (lanes/Dispatch.hpp): the set a user names, what --verbose says of it, and the choice
// among an engine's kernel tables.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lanes/Dispatch.hpp"

using namespace md5twin;

namespace {

constexpr lanes::Isa kSets[] = {lanes::Isa::Baseline, lanes::Isa::Avx2, lanes::Isa::Avx512};

// Every spelling the documentation uses, in any case; a name that is no set, or a set the
// processor cannot run, gives the widest set it runs and a warning.
TEST(Dispatch, OverrideTakesEverySpellingAndFallsBackToTheWidestWithAWarning) {
  const std::string best(lanes::IsaName(lanes::BestIsa()));
  const std::string unknown = "no such instruction set (baseline or sse2, avx2, avx512 or avx-512, in any case): using " + best;
  struct Case {
    std::string named;
    lanes::Isa named_set;  // the set the name stands for
    bool known;
  };
  const std::vector<Case> cases = {
      {"baseline", lanes::Isa::Baseline, true}, {"Baseline", lanes::Isa::Baseline, true},
      {"sse2", lanes::Isa::Baseline, true},     {"SSE2", lanes::Isa::Baseline, true},
      {"avx2", lanes::Isa::Avx2, true},         {"AVX2", lanes::Isa::Avx2, true},
      {"avx512", lanes::Isa::Avx512, true},     {"AVX512", lanes::Isa::Avx512, true},
      {"avx-512", lanes::Isa::Avx512, true},    {"AVX-512", lanes::Isa::Avx512, true},
      {"sse9", {}, false},                      {"avx", {}, false},
      {"avx512 ", {}, false},                   {"sse", {}, false},
  };
  std::string warning = "left over";
  EXPECT_EQ(lanes::IsaOverride("", warning), lanes::BestIsa());
  EXPECT_EQ(warning, "");
  for (const Case& c : cases) {
    const lanes::Isa got = lanes::IsaOverride(c.named, warning);
    if (!c.known) {
      EXPECT_EQ(got, lanes::BestIsa()) << "'" << c.named << "'";
      EXPECT_EQ(warning, unknown) << "'" << c.named << "'";
    } else if (lanes::IsaSupported(c.named_set)) {
      EXPECT_EQ(got, c.named_set) << "'" << c.named << "'";
      EXPECT_EQ(warning, "") << "'" << c.named << "'";
    } else {
      EXPECT_EQ(got, lanes::BestIsa()) << "'" << c.named << "'";
      EXPECT_EQ(warning, "this processor cannot run it: using " + best + ", the widest it runs") << "'" << c.named << "'";
    }
  }
}

TEST(Dispatch, ReportNamesTheSet) {
  for (const lanes::Isa isa : kSets)
    EXPECT_EQ(lanes::IsaReport(isa), "instruction set " + std::string(lanes::IsaName(isa)));
}

// Three tables told apart by their one-lane transform.
template <int N>
void Marks(int32_t* state, const uint8_t* const*, int32_t*) {
  state[0] = N;
}
template <int N>
const lanes::KernelTable& TableOf() {
  static constexpr lanes::KernelTable table{{Marks<N>, Marks<N>, Marks<N>, Marks<N>, Marks<N>, Marks<N>}};
  return table;
}
int Mark(const lanes::KernelTable& table) {
  int32_t state[4] = {};
  table.transform[0](state, nullptr, nullptr);
  return state[0];
}

TEST(Dispatch, ChoosesTheSetsTableAndTheBaselinesWhereTheBuildHasNone) {
  const lanes::KernelsBySet all{TableOf<0>, TableOf<1>, TableOf<2>};
  const lanes::KernelsBySet baselineOnly{TableOf<0>, nullptr, nullptr};
  for (const lanes::Isa isa : kSets) {
    EXPECT_EQ(Mark(lanes::ChooseKernels(all, isa)), static_cast<int>(isa)) << lanes::IsaName(isa);
    EXPECT_EQ(Mark(lanes::ChooseKernels(baselineOnly, isa)), 0) << lanes::IsaName(isa);
  }
}

}  // namespace
