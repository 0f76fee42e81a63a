// The lane buffering (lanes::MessageLanes) with both arithmetics, Class1's (digestclass::Md5Lanes)
// and the native one (native::Md5Lanes), at every instruction set the processor has and every lane
// count: messages of mixed lengths streamed as a worker streams files (lanes refilled as their
// messages end, some idle, one restarted mid-run), against OpenSSL; the two engines against each
// other on the same messages; each engine's own lane counts; and the misuse both refuse alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "digestclass/Md5Lanes.hpp"
#include "native/Md5Lanes.hpp"
#include "lane_schedules.hpp"
#include "reference_md5.hpp"
#include "test_support.hpp"

using namespace md5twin;
using lanes::Isa;
using lanes::MessageLanes;

namespace md5twin::lanes {
// Test names and messages show an instruction set by its name.
void PrintTo(Isa isa, std::ostream* os) { *os << IsaName(isa); }
}  // namespace md5twin::lanes

namespace {

using md5twin::testing::Bytes;
using md5twin::testing::DigestAll;
using md5twin::testing::MixedMessages;

enum class Arithmetic { Class1, Native };

std::unique_ptr<MessageLanes> Make(Arithmetic a, int lanes, Isa isa, size_t buffer = MessageLanes::kDefaultBufferBytes) {
  if (a == Arithmetic::Class1) return std::make_unique<digestclass::Md5Lanes>(lanes, isa, buffer);
  return std::make_unique<native::Md5Lanes>(lanes, isa, buffer);
}


using Param = std::tuple<Arithmetic, Isa, int>;

class MessageLanesTest : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    if (!lanes::IsaSupported(Set())) GTEST_SKIP() << "this processor cannot run " << lanes::IsaName(Set());
  }
  Arithmetic Kind() const { return std::get<0>(GetParam()); }
  Isa Set() const { return std::get<1>(GetParam()); }
  int Count() const { return std::get<2>(GetParam()); }
};

TEST_P(MessageLanesTest, MixedLengthsMatchOpenSsl) {
  // More messages than lanes: lanes finish at different rounds and take the next message while the
  // others are half-way through theirs; the long ones keep a few lanes busy alone at the end.
  const std::vector<std::string> messages = MixedMessages(static_cast<size_t>(3 * Count() + 20), 13);
  const auto engine = Make(Kind(), Count(), Set(), 4096);
  std::mt19937 rng(7);
  const std::vector<std::string> digests = DigestAll(*engine, messages, 1000, &rng);
  for (size_t i = 0; i < messages.size(); ++i)
    ASSERT_EQ(digests[i], md5twin::testing::ReferenceMd5(messages[i])) << "message " << i << ", " << messages[i].size() << " bytes";
}

TEST_P(MessageLanesTest, IdleLanesAndALaneRestartedMidRun) {
  // Only the last lane and (with more than two lanes) lane 1 carry messages; the others stay idle.
  // Lane 1's short message ends first, and the lane starts another while the last lane is
  // mid-message.
  const int last = Count() - 1;
  const bool second = Count() > 2;
  const std::string longMessage = MixedMessages(30, 5).back() + std::string(5000, 'x');
  const std::string shortMessage(100, 's'), next(777, 't');
  const auto engine = Make(Kind(), Count(), Set(), 1024);
  MessageLanes& lanes = *engine;
  lanes.Start(last);
  size_t fedLong = 0;
  auto feedLong = [&] {
    const size_t n = std::min(longMessage.size() - fedLong, lanes.FreeSpace(last).size());
    lanes.Feed(last, Bytes(longMessage, fedLong, n));
    fedLong += n;
  };
  feedLong();
  if (second) {
    lanes.Start(1);
    lanes.Feed(1, Bytes(shortMessage, 0, shortMessage.size()));
    lanes.Finish(1);
  }
  lanes.Run();
  if (second) {
    ASSERT_TRUE(lanes.Done(1));
    EXPECT_EQ(lanes::DigestHex(lanes.TakeDigest(1)), md5twin::testing::ReferenceMd5(shortMessage));
    EXPECT_FALSE(lanes.Done(1));
    lanes.Start(1);
    lanes.Feed(1, Bytes(next, 0, 500));
  }
  for (int l = 0; l < Count(); ++l) {
    if (l != 1 && l != last) {
      EXPECT_FALSE(lanes.Done(l) || lanes.WantsData(l)) << l;
    }
  }
  while (fedLong < longMessage.size()) {
    if (lanes.WantsData(last)) feedLong();
    if (second && lanes.WantsData(1)) {
      lanes.Feed(1, Bytes(next, 500, next.size() - 500));
      lanes.Finish(1);
    }
    lanes.Run();
  }
  lanes.Finish(last);
  while (!lanes.Done(last)) lanes.Run();
  EXPECT_EQ(lanes::DigestHex(lanes.TakeDigest(last)), md5twin::testing::ReferenceMd5(longMessage));
  if (second) {
    while (!lanes.Done(1)) lanes.Run();
    EXPECT_EQ(lanes::DigestHex(lanes.TakeDigest(1)), md5twin::testing::ReferenceMd5(next));
  }
}

std::string ParamName(const ::testing::TestParamInfo<Param>& info) {
  return std::string(std::get<0>(info.param) == Arithmetic::Class1 ? "class1_" : "native_") +
         std::string(lanes::IsaName(std::get<1>(info.param))) + "_" + std::to_string(std::get<2>(info.param));
}

INSTANTIATE_TEST_SUITE_P(BothArithmeticsEveryIsaAndCount, MessageLanesTest,
                         ::testing::Combine(::testing::Values(Arithmetic::Class1, Arithmetic::Native),
                                            ::testing::Values(Isa::Baseline, Isa::Avx2, Isa::Avx512),
                                            ::testing::ValuesIn(lanes::kLaneCounts)),
                         ParamName);

// The native lanes and Class1's lanes on the same messages, each at its widest set and a lane count
// of its own, give the same digests: the two arithmetics agree byte for byte, the known digests
// included.
TEST(NativeLanes, AgreeWithClass1sLanesAndTheKnownDigests) {
  std::vector<std::string> messages = MixedMessages(60, 21);
  for (const auto& k : md5twin::testing::KnownDigests()) messages.push_back(k.message);
  std::mt19937 rng(3);
  native::Md5Lanes fast(32);
  digestclass::Md5Lanes class1(8);
  const std::vector<std::string> a = DigestAll(fast, messages, 1 << 15, &rng);
  const std::vector<std::string> b = DigestAll(class1, messages, 1 << 15, &rng);
  ASSERT_EQ(a, b);
  const size_t known = messages.size() - md5twin::testing::KnownDigests().size();
  for (size_t i = 0; i < md5twin::testing::KnownDigests().size(); ++i)
    EXPECT_EQ(a[known + i], md5twin::testing::KnownDigests()[i].md5) << md5twin::testing::KnownDigests()[i].name;
}

// Each engine's own counts for every set: a lane count the lanes offer, the one its lanes run when
// given none, and at least one but no more messages at full speed than lanes.
TEST(LaneCounts, EachEnginesFitItsLanes) {
  struct Counts {
    Arithmetic arithmetic;
    int (*defaultLanes)(Isa);
    int (*messagesAtFullSpeed)(Isa);
  };
  const Counts engines[] = {
      {Arithmetic::Class1, digestclass::Md5Lanes::DefaultLanes, digestclass::Md5Lanes::MessagesAtFullSpeed},
      {Arithmetic::Native, native::Md5Lanes::DefaultLanes, native::Md5Lanes::MessagesAtFullSpeed},
  };
  for (const Counts& e : engines) {
    for (const Isa isa : {Isa::Baseline, Isa::Avx2, Isa::Avx512}) {
      SCOPED_TRACE(std::string(e.arithmetic == Arithmetic::Class1 ? "Class1 " : "native ") + std::string(lanes::IsaName(isa)));
      const int count = e.defaultLanes(isa);
      EXPECT_NE(std::find(std::begin(lanes::kLaneCounts), std::end(lanes::kLaneCounts), count), std::end(lanes::kLaneCounts));
      EXPECT_GE(e.messagesAtFullSpeed(isa), 1);
      EXPECT_LE(e.messagesAtFullSpeed(isa), count);
      if (!lanes::IsaSupported(isa)) continue;
      const auto engine = Make(e.arithmetic, 0, isa);
      EXPECT_EQ(engine->LaneCount(), count);
      EXPECT_EQ(engine->Isa(), isa);
    }
  }
  EXPECT_EQ(native::Md5Lanes().Isa(), lanes::BestIsa());
}

// Files are read straight into the lanes' buffers. The kernel's copy from its page cache is several
// times slower into a buffer a few bytes past a page boundary (malloc's large blocks start 16 bytes
// in), so every lane starts on a cache line and the first on a page, whatever the buffer size.
TEST(NativeLanes, EveryLaneIsReadIntoFromACacheLineTheFirstFromAPage) {
  for (const size_t buffer : {size_t{128}, size_t{4096} + 64, lanes::MessageLanes::kDefaultBufferBytes}) {
    native::Md5Lanes lanes(8, Isa::Baseline, buffer);
    for (int l = 0; l < 8; ++l) {
      lanes.Start(l);
      const auto at = reinterpret_cast<uintptr_t>(lanes.FreeSpace(l).data());
      EXPECT_EQ(at % (l == 0 ? 4096 : 64), 0u) << "lane " << l << " of buffers of " << buffer << " bytes";
    }
  }
}

TEST(NativeLanes, MisuseRaisesInvalidProcedureCallInBothArithmetics) {
  using platform::err::InvalidProcedureCall;
  for (const Arithmetic a : {Arithmetic::Class1, Arithmetic::Native}) {
    SCOPED_TRACE(a == Arithmetic::Class1 ? "Class1" : "native");
    EXPECT_EQ(md5twin::testing::ErrorNumberOf([&] { Make(a, 3, Isa::Baseline); }), InvalidProcedureCall);
    EXPECT_EQ(md5twin::testing::ErrorNumberOf([&] { Make(a, 4, Isa::Baseline, 100); }), InvalidProcedureCall);
    const auto engine = Make(a, 4, Isa::Baseline, 128);
    MessageLanes& lanes = *engine;
    EXPECT_EQ(md5twin::testing::ErrorNumberOf([&] { lanes.Finish(0); }), InvalidProcedureCall);      // not started
    EXPECT_EQ(md5twin::testing::ErrorNumberOf([&] { lanes.TakeDigest(0); }), InvalidProcedureCall);  // no digest
    EXPECT_EQ(md5twin::testing::ErrorNumberOf([&] { lanes.Start(4); }), InvalidProcedureCall);        // no such lane
    EXPECT_EQ(md5twin::testing::ErrorNumberOf([&] { lanes.Start(-1); }), InvalidProcedureCall);
    lanes.Start(0);
    const std::string tooMuch(129, 'x');
    EXPECT_EQ(md5twin::testing::ErrorNumberOf([&] { lanes.Feed(0, Bytes(tooMuch, 0, tooMuch.size())); }), InvalidProcedureCall);
    EXPECT_EQ(md5twin::testing::ErrorNumberOf([&] { lanes.Commit(0, 129); }), InvalidProcedureCall);
    lanes.Feed(0, Bytes(tooMuch, 0, 128));
    EXPECT_FALSE(lanes.WantsData(0));  // full
    lanes.Abandon(0);
    EXPECT_FALSE(lanes.WantsData(0));
    EXPECT_EQ(md5twin::testing::ErrorNumberOf([&] { lanes.FreeSpace(0); }), InvalidProcedureCall);  // idle
  }
}

}  // namespace
