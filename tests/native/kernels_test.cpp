// Every native lane kernel of every set the processor runs, at every lane count, against the scalar
// transform: arbitrary state words (not only those a message reaches) and a different block in each
// lane, the blocks at addresses of every alignment.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "kernels.hpp"
#include "lanes/Dispatch.hpp"

using namespace md5twin;

namespace {

const lanes::KernelTable* TableOf(lanes::Isa isa) {
  switch (isa) {
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
    case lanes::Isa::Avx512: return &native::detail::avx512::Kernels();
    case lanes::Isa::Avx2: return &native::detail::avx2::Kernels();
#endif
    case lanes::Isa::Baseline: return &native::detail::baseline::Kernels();
    default: return nullptr;
  }
}

TEST(NativeKernels, EveryKernelMatchesTheScalarTransform) {
  std::mt19937 rng(11);
  int tested = 0;
  for (const lanes::Isa isa : {lanes::Isa::Baseline, lanes::Isa::Avx2, lanes::Isa::Avx512}) {
    const lanes::KernelTable* table = TableOf(isa);
    if (table == nullptr || !lanes::IsaSupported(isa)) continue;
    for (int k = 0; k < lanes::kLaneCountKinds; ++k) {
      const size_t n = static_cast<size_t>(lanes::kLaneCounts[k]);
      std::vector<int32_t> state(4 * n);
      std::vector<uint8_t> bytes(64 * n + 64);
      std::vector<const uint8_t*> blocks(n);
      for (int round = 0; round < 20; ++round) {
        // Extreme words first: all ones, all zeros, the sign bit alone.
        for (int32_t& w : state)
          w = round == 0 ? -1 : round == 1 ? 0 : round == 2 ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(rng());
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(round == 0 ? 0xFF : round == 1 ? 0 : rng());
        // Lane l's block at offset l * 64 + round: misaligned in most rounds.
        for (size_t l = 0; l < n; ++l) blocks[l] = bytes.data() + 64 * l + static_cast<size_t>(round) % 64;
        std::vector<int32_t> want = state;
        for (size_t l = 0; l < n; ++l) {
          uint32_t one[4];
          for (size_t w = 0; w < 4; ++w) one[w] = static_cast<uint32_t>(want[w * n + l]);
          native::detail::TransformBlocks(one, blocks[l], 1);
          for (size_t w = 0; w < 4; ++w) want[w * n + l] = static_cast<int32_t>(one[w]);
        }
        std::vector<int32_t> failed(n, 0);
        table->transform[k](state.data(), blocks.data(), failed.data());
        ASSERT_EQ(state, want) << lanes::IsaName(isa) << ", " << n << " lanes, round " << round;
        ASSERT_EQ(failed, std::vector<int32_t>(n, 0));
      }
      ++tested;
    }
  }
  EXPECT_GE(tested, lanes::kLaneCountKinds);
}

TEST(NativeKernels, IsaNamesParseBack) {
  for (const lanes::Isa isa : {lanes::Isa::Baseline, lanes::Isa::Avx2, lanes::Isa::Avx512})
    EXPECT_EQ(lanes::ParseIsa(lanes::IsaName(isa)), isa);
  for (const char* wrong : {"", "avx", "avx512 ", "sse", "avx 2"}) EXPECT_FALSE(lanes::ParseIsa(wrong)) << wrong;
  EXPECT_TRUE(lanes::IsaSupported(lanes::Isa::Baseline));
  EXPECT_TRUE(lanes::IsaSupported(lanes::BestIsa()));
}

}  // namespace
