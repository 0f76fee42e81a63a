// The lane engine against Class1 and OpenSSL, for every instruction set the processor has and
// every lane count: messages of mixed lengths streamed as a worker streams files (lanes refilled
// as their messages end, some idle, some finishing early), and the known digests.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "class1_test_support.hpp"
#include "digestclass/Md5Lanes.hpp"
#include "lane_kernels.hpp"
#include "lane_schedules.hpp"
#include "reference_md5.hpp"

using namespace md5twin;

using digestclass::Class1;
using digestclass::LaneIsa;
using digestclass::Md5Lanes;
using md5twin::testing::ErrorNumberOf;
using md5twin::testing::ReferenceMd5;

namespace md5twin::digestclass {
// Test names and messages show an instruction set by its name.
void PrintTo(LaneIsa isa, std::ostream* os) { *os << LaneIsaName(isa); }
}  // namespace md5twin::digestclass

namespace {

using md5twin::testing::Bytes;
using md5twin::testing::DigestAll;
using md5twin::testing::MixedMessages;

std::string Class1Digest(const std::string& bytes) {
  Class1 object;
  platform::ByteArray piece;
  object.MD5Init();
  digestclass::UpdateInPieces(object, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, piece);
  object.MD5Final();
  return platform::ToUtf8(object.GetValues());
}


class LanesTest : public ::testing::TestWithParam<std::tuple<LaneIsa, int>> {
 protected:
  void SetUp() override {
    if (!digestclass::LaneIsaSupported(Isa()))
      GTEST_SKIP() << "this processor cannot run " << digestclass::LaneIsaName(Isa());
  }
  LaneIsa Isa() const { return std::get<0>(GetParam()); }
  int Count() const { return std::get<1>(GetParam()); }
};

TEST_P(LanesTest, MixedLengthsMatchOpenSslAndClass1) {
  // More messages than lanes: lanes finish at different rounds and take the next message while the
  // others are half-way through theirs; the long ones keep a few lanes busy alone at the end.
  const std::vector<std::string> messages = MixedMessages(static_cast<size_t>(3 * Count() + 20), 13);
  Md5Lanes lanes(Count(), Isa(), 4096);
  std::mt19937 rng(7);
  const std::vector<std::string> digests = DigestAll(lanes, messages, 1000, &rng);
  for (size_t i = 0; i < messages.size(); ++i) {
    ASSERT_EQ(digests[i], ReferenceMd5(messages[i])) << "message " << i << ", " << messages[i].size() << " bytes";
    if (i < 20) {
      EXPECT_EQ(md5twin::testing::Upper(digests[i]), Class1Digest(messages[i])) << "message " << i;
    }
  }
}

TEST_P(LanesTest, KnownDigestsAllAtOnce) {
  std::vector<std::string> messages;
  for (const auto& k : md5twin::testing::KnownDigests()) messages.push_back(k.message);
  Md5Lanes lanes(Count(), Isa());
  const std::vector<std::string> digests = DigestAll(lanes, messages, Md5Lanes::kDefaultBufferBytes);
  for (size_t i = 0; i < messages.size(); ++i)
    EXPECT_EQ(digests[i], md5twin::testing::KnownDigests()[i].md5) << md5twin::testing::KnownDigests()[i].name;
}

TEST_P(LanesTest, IdleLanesAndALaneRestartedMidRun) {
  // Only the last lane and (with several lanes) lane 1 carry messages; the others stay idle. Lane 1's
  // short message ends first, and the lane starts another while the last lane is mid-message.
  const int last = Count() - 1;
  const std::string longMessage = MixedMessages(30, 5).back() + std::string(5000, 'x');
  const std::string shortMessage(100, 's'), second(777, 't');
  Md5Lanes lanes(Count(), Isa(), 1024);
  lanes.Start(last);
  size_t fedLong = 0;
  auto feedLong = [&] {
    const size_t n = std::min(longMessage.size() - fedLong, lanes.FreeSpace(last).size());
    lanes.Feed(last, Bytes(longMessage, fedLong, n));
    fedLong += n;
  };
  feedLong();
  if (Count() > 2) {
    lanes.Start(1);
    lanes.Feed(1, Bytes(shortMessage, 0, shortMessage.size()));
    lanes.Finish(1);
  }
  lanes.Run();
  if (Count() > 2) {
    // Two blocks of padded message, both taken in the first rounds.
    ASSERT_TRUE(lanes.Done(1));
    EXPECT_EQ(digestclass::DigestHex(lanes.TakeDigest(1)), ReferenceMd5(shortMessage));
    EXPECT_FALSE(lanes.Done(1));
    lanes.Start(1);
    lanes.Feed(1, Bytes(second, 0, 500));
  }
  for (int l = 0; l < Count(); ++l) {
    if (l != 1 && l != last) {
      EXPECT_FALSE(lanes.Done(l)) << l;
    }
  }
  while (fedLong < longMessage.size()) {
    if (lanes.WantsData(last)) feedLong();
    if (Count() > 2 && lanes.WantsData(1)) {
      lanes.Feed(1, Bytes(second, 500, second.size() - 500));
      lanes.Finish(1);
    }
    lanes.Run();
  }
  lanes.Finish(last);
  while (!lanes.Done(last)) lanes.Run();
  EXPECT_EQ(digestclass::DigestHex(lanes.TakeDigest(last)), ReferenceMd5(longMessage));
  if (Count() > 2) {
    while (!lanes.Done(1)) lanes.Run();
    EXPECT_EQ(digestclass::DigestHex(lanes.TakeDigest(1), true), Class1Digest(second));
  }
}

std::string ParamName(const ::testing::TestParamInfo<std::tuple<LaneIsa, int>>& info) {
  return std::string(digestclass::LaneIsaName(std::get<0>(info.param))) + "_" +
         std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryIsaAndCount, LanesTest,
                         ::testing::Combine(::testing::Values(LaneIsa::Baseline, LaneIsa::Avx2, LaneIsa::Avx512),
                                            ::testing::ValuesIn(lanes::kLaneCounts)),
                         ParamName);

TEST(Lanes, BestIsaIsSupportedAndBaselineAlwaysIs) {
  EXPECT_TRUE(digestclass::LaneIsaSupported(LaneIsa::Baseline));
  EXPECT_TRUE(digestclass::LaneIsaSupported(digestclass::BestLaneIsa()));
  EXPECT_EQ(Md5Lanes().Isa(), digestclass::BestLaneIsa());
  EXPECT_EQ(Md5Lanes().LaneCount(), Md5Lanes::DefaultLanes(digestclass::BestLaneIsa()));
}

TEST(Lanes, MisuseRaisesInvalidProcedureCall) {
  using platform::err::InvalidProcedureCall;
  EXPECT_EQ(ErrorNumberOf([] { Md5Lanes(3); }), InvalidProcedureCall);
  EXPECT_EQ(ErrorNumberOf([] { Md5Lanes(4, LaneIsa::Baseline, 100); }), InvalidProcedureCall);
  Md5Lanes lanes(4, LaneIsa::Baseline, 128);
  EXPECT_EQ(ErrorNumberOf([&] { lanes.Finish(0); }), InvalidProcedureCall);     // not started
  EXPECT_EQ(ErrorNumberOf([&] { lanes.TakeDigest(0); }), InvalidProcedureCall);  // no digest
  EXPECT_EQ(ErrorNumberOf([&] { lanes.Start(4); }), InvalidProcedureCall);       // no such lane
  lanes.Start(0);
  const std::string tooMuch(129, 'x');
  EXPECT_EQ(ErrorNumberOf([&] { lanes.Feed(0, Bytes(tooMuch, 0, tooMuch.size())); }), InvalidProcedureCall);
  lanes.Feed(0, Bytes(tooMuch, 0, 128));
  lanes.Abandon(0);
  EXPECT_FALSE(lanes.WantsData(0));
}

// Every kernel of every set against a transform written step by step from Class1's own members
// (AddFourWords, LongLeftRotate, AddTwoWords, DecodeBlockWords): arbitrary state words, not only
// those a message reaches, and a different block in every lane.
void ReferenceTransform(int32_t (&state)[4], const uint8_t* block) {
  using I = digestclass::Class1TestAccess;
  static const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
  std::array<int32_t, 17> x{};
  I::DecodeBlockWords(64, x, std::span<const uint8_t>(block, 64));
  int32_t w[4] = {state[0], state[1], state[2], state[3]};
  Class1 object;
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16, k = i % 16;
    int32_t& a = w[(64 - i) % 4];
    const int32_t b = w[(65 - i) % 4], c = w[(66 - i) % 4], d = w[(67 - i) % 4];
    int32_t f = 0, j = 0;
    switch (round) {
      case 0: f = (b & c) | (~b & d), j = k; break;
      case 1: f = (b & d) | (c & ~d), j = (1 + 5 * k) % 16; break;
      case 2: f = b ^ c ^ d, j = (5 + 3 * k) % 16; break;
      default: f = c ^ (b | ~d), j = (7 * k) % 16; break;
    }
    const double sine = std::floor(4294967296.0 * std::fabs(std::sin(static_cast<double>(i + 1))));
    int32_t sum = I::AddFourWords(a, f, x[static_cast<size_t>(j)], I::UnsignedToLong(sine));
    int32_t bits = kShift[round][i % 4];
    a = I::AddTwoWords(object.LongLeftRotate(sum, bits), b);
  }
  for (int k = 0; k < 4; ++k) state[k] = I::AddTwoWords(state[k], w[k]);
}

TEST(LaneKernels, EveryKernelMatchesClass1sStepsOnArbitraryStates) {
  namespace detail = digestclass::detail;
  const std::pair<LaneIsa, const detail::LaneKernelTable* (*)()> sets[] = {
      {LaneIsa::Baseline, [] { return &detail::baseline::Kernels(); }},
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
      {LaneIsa::Avx2, [] { return &detail::avx2::Kernels(); }},
      {LaneIsa::Avx512, [] { return &detail::avx512::Kernels(); }},
#endif
  };
  std::mt19937 rng(11);
  for (const auto& [isa, table] : sets) {
    if (!digestclass::LaneIsaSupported(isa)) continue;
    for (size_t k = 0; k < std::size(lanes::kLaneCounts); ++k) {
      const int n = lanes::kLaneCounts[k];
      std::vector<int32_t> state(4 * static_cast<size_t>(n));
      std::vector<uint8_t> bytes(64 * static_cast<size_t>(n));
      std::vector<const uint8_t*> blocks(static_cast<size_t>(n));
      for (int round = 0; round < 20; ++round) {
        // Extreme words in the first rounds: all ones, all zeros, the sign bit alone.
        for (int32_t& w : state)
          w = round == 0 ? -1 : round == 1 ? 0 : round == 2 ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(rng());
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(round == 0 ? 0xFF : round == 1 ? 0 : rng());
        for (int l = 0; l < n; ++l) blocks[static_cast<size_t>(l)] = bytes.data() + 64 * l;
        std::vector<int32_t> want = state;
        for (int l = 0; l < n; ++l) {
          int32_t one[4];
          for (int w = 0; w < 4; ++w) one[w] = want[static_cast<size_t>(w * n + l)];
          ReferenceTransform(one, blocks[static_cast<size_t>(l)]);
          for (int w = 0; w < 4; ++w) want[static_cast<size_t>(w * n + l)] = one[w];
        }
        std::vector<int32_t> failed(static_cast<size_t>(n), 0);
        table()->transform[k](state.data(), blocks.data(), failed.data());
        ASSERT_EQ(state, want) << digestclass::LaneIsaName(isa) << ", " << n << " lanes, round " << round;
        ASSERT_EQ(failed, std::vector<int32_t>(static_cast<size_t>(n), 0));
      }
    }
  }
}

// The range test of UnsignedToLong works lane by lane: a value outside 0 .. 4294967295 (or one
// that rounds outside the word) sets its own lane's flag and no other.
TEST(Lanes, RangeTestFlagsOnlyTheFailingLane) {
  namespace words = digestclass::detail::generic;
  const double values[8] = {0.0, -1.0, 4294967295.0, 4294967296.0, 2147483647.25, 2147483647.75, 1e300, 12.0};
  const words::Flag expectFailed[8] = {0, 1, 0, 1, 1, 0, 1, 0};
  words::Flag failed[8] = {};
  int32_t got[8] = {};
  for (int l = 0; l < 8; ++l) got[l] = words::UnsignedToLong(values[l], failed[l]);
  for (int l = 0; l < 8; ++l) EXPECT_EQ(failed[l], expectFailed[l]) << "lane " << l;
  EXPECT_EQ(got[2], -1);
  EXPECT_EQ(got[5], std::numeric_limits<int32_t>::min());
  EXPECT_EQ(got[7], 12);
}

// The lanes' branch-free conversion and the one-message conversion give the same word and the same
// verdict for every value, whole or not, in range or not.
TEST(Lanes, PackedAndScalarConversionsAgree) {
  namespace words = digestclass::detail::generic;
  std::vector<double> values = {0.0,          0.25,         0.5,          1.5,          2.5,
                                -0.0,         -0.25,        -0.5,         -1.0,         2147483646.5,
                                2147483647.0, 2147483647.25, 2147483647.5, 2147483647.75, 2147483648.0,
                                4294967294.5, 4294967295.0, 4294967295.5, 4294967296.0, 1e300,
                                -1e300,       std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  std::mt19937_64 rng(3);
  for (int i = 0; i < 10000; ++i) values.push_back(static_cast<double>(rng() % 8589934592) / 2.0 - 4.0);
  for (int i = 0; i < 10000; ++i) values.push_back(static_cast<double>(rng() % 4294967296));
  for (const double v : values) {
    words::Flag packedFailed = 0, scalarFailed = 0;
    const int32_t packed = words::UnsignedToLong<words::Conversion::Packed>(v, packedFailed);
    const int32_t scalar = words::UnsignedToLong<words::Conversion::Scalar>(v, scalarFailed);
    ASSERT_EQ(packedFailed, scalarFailed) << std::setprecision(17) << v;
    if (packedFailed == 0) {
      ASSERT_EQ(packed, scalar) << std::setprecision(17) << v;
    }
  }
}

}  // namespace
