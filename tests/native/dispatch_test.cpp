// Dispatch (lanes/Dispatch.hpp): the set a user names, what --verbose says of it, and the choice
// among an engine's kernel tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "lanes/Dispatch.hpp"

using namespace md5twin;

namespace {

constexpr lanes::Isa kSets[] = {lanes::Isa::Baseline, lanes::Isa::Avx2, lanes::Isa::Avx512};

TEST(Dispatch, OverrideTakesASetTheProcessorRunsAndRefusesTheRest) {
  const std::string best(lanes::IsaName(lanes::BestIsa()));
  struct Case {
    std::string named;
    std::optional<lanes::Isa> want;  // nothing: refused with `why`
    std::string why;
  };
  // These hold on every processor: names match by exact case, and a trailing space is not trimmed.
  std::vector<Case> cases = {
      {"", lanes::BestIsa(), ""},
      {"sse9", std::nullopt, "no such instruction set (baseline, avx2 or avx512)"},
      {"AVX2", std::nullopt, "no such instruction set (baseline, avx2 or avx512)"},
      {"avx512 ", std::nullopt, "no such instruction set (baseline, avx2 or avx512)"},
  };
  for (const lanes::Isa isa : kSets) {
    if (lanes::IsaSupported(isa))
      cases.push_back({std::string(lanes::IsaName(isa)), isa, ""});
    else
      cases.push_back({std::string(lanes::IsaName(isa)), std::nullopt,
                       "this processor cannot run it (the widest it runs is " + best + ")"});
  }
  for (const Case& c : cases) {
    // Fresh for each case, and read only after the call below has had its chance to fill it.
    std::string why;
    EXPECT_EQ(lanes::IsaOverride(c.named, why), c.want) << "'" << c.named << "'";
    EXPECT_EQ(why, c.why) << "'" << c.named << "'";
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
  // Static, so the returned reference stays valid after the call.
  static constexpr lanes::KernelTable table{{Marks<N>, Marks<N>, Marks<N>, Marks<N>, Marks<N>, Marks<N>}};
  return table;
}
int Mark(const lanes::KernelTable& table) {
  int32_t state[4] = {};
  // Null blocks are fine only because Marks ignores them.
  table.transform[0](state, nullptr, nullptr);
  return state[0];
}

TEST(Dispatch, ChoosesTheSetsTableAndTheBaselinesWhereTheBuildHasNone) {
  // Positions follow the numeric values of Isa: Avx2 is 1, picks TableOf<1>, and Mark returns 1.
  const lanes::KernelsBySet all{TableOf<0>, TableOf<1>, TableOf<2>};
  const lanes::KernelsBySet baselineOnly{TableOf<0>, nullptr, nullptr};
  for (const lanes::Isa isa : kSets) {
    EXPECT_EQ(Mark(lanes::ChooseKernels(all, isa)), static_cast<int>(isa)) << lanes::IsaName(isa);
    EXPECT_EQ(Mark(lanes::ChooseKernels(baselineOnly, isa)), 0) << lanes::IsaName(isa);
  }
}

TEST(Dispatch, LaneCountsAreOfferedCountsAndFullSpeedFitsThem) {
  for (const lanes::Engine engine : {lanes::Engine::Class1, lanes::Engine::Native})
    for (const lanes::Isa isa : kSets) {
      // This local does not hide the namespace, since lookup before :: ignores variables.
      const int lanes = lanes::DefaultLanes(engine, isa);
      EXPECT_NE(std::find(std::begin(lanes::kLaneCounts), std::end(lanes::kLaneCounts), lanes), std::end(lanes::kLaneCounts));
      EXPECT_GE(lanes::MessagesAtFullSpeed(engine, isa), 1);
      EXPECT_LE(lanes::MessagesAtFullSpeed(engine, isa), lanes);
    }
}

}  // namespace
