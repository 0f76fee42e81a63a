// The kernels whose vectors share one record of range tests run their lanes again apart when a
// test fails, to tell which lane it was. No message can make a test fail in these kernels (every
// sum they recombine is of two 16-bit halves), so the lanes run apart are checked here directly:
// they must give the shared kernel's words, lane by lane.
#define MD5TWIN_LANE_ISA lane_fallback_check
#include "lane_vectors.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

namespace kernels = md5twin::digestclass::detail::lane_fallback_check;
using Transform = void (*)(int32_t*, const uint8_t* const*, int32_t*);

void Shared24(int32_t* s, const uint8_t* const* b, int32_t* f) { kernels::TransformVectors<2, 4>(s, b, f); }
void Apart8(int32_t* s, const uint8_t* const* b, int32_t* f) {
  kernels::TransformInParts<8, 4, kernels::VectorKernel<2, 1>>(s, b, f);
}
void Packed2(int32_t* s, const uint8_t* const* b, int32_t* f) { kernels::TransformPacked<2>(s, b, f); }

TEST(LaneFallback, LanesRunApartGiveTheSharedKernelsWords) {
  const struct {
    const char* name;
    Transform shared, apart;
  } cases[] = {{"2 x 4 chains", Shared24, Apart8}, {"packed, 2 vectors", Packed2, Apart8}};
  std::mt19937 rng(7);
  for (const auto& c : cases) {
    for (int round = 0; round < 50; ++round) {
      std::vector<uint8_t> bytes(64 * 8);
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(round == 0 ? 0xFF : rng());
      const uint8_t* blocks[8];
      for (int l = 0; l < 8; ++l) blocks[l] = bytes.data() + 64 * l;
      std::vector<int32_t> shared(32), apart(32);
      for (size_t w = 0; w < shared.size(); ++w) shared[w] = apart[w] = round == 0 ? -1 : static_cast<int32_t>(rng());
      std::vector<int32_t> sharedFailed(8, 0), apartFailed(8, 0);
      c.shared(shared.data(), blocks, sharedFailed.data());
      c.apart(apart.data(), blocks, apartFailed.data());
      ASSERT_EQ(shared, apart) << c.name << ", round " << round;
      ASSERT_EQ(sharedFailed, apartFailed) << c.name;
    }
  }
}

}  // namespace
