// The streaming digest of Class1 that streams go through with the engine class1 (file_engine).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "filework/file_engine.hpp"
#include "known_digests.hpp"
#include "reference_md5.hpp"

namespace {

using md5twin::filework::Class1Stream;

TEST(Class1StreamTest, KnownDigestsInReadSizesAroundThePieceLimit) {
  // The file reader hands over chunks of any size; each must be cut into pieces the object takes.
  for (size_t chunk : {size_t{1}, size_t{63}, size_t{32767}, size_t{32768}, size_t{1} << 20}) {
    for (const auto& k : md5twin::testing::KnownDigests()) {
      if (chunk == 1 && k.message.size() > 4096) continue;
      Class1Stream d;
      const auto* bytes = reinterpret_cast<const uint8_t*>(k.message.data());
      for (size_t at = 0; at < k.message.size(); at += chunk)
        d.Feed(bytes + at, std::min(chunk, k.message.size() - at));
      EXPECT_EQ(d.Finish(), k.md5) << k.name << " in chunks of " << chunk;
    }
  }
}

TEST(Class1StreamTest, MessageBeyondOnePiecePerCall) {
  const std::string big = md5twin::testing::Pattern(3 * 1000 * 1000 + 7);
  Class1Stream d;
  d.Feed(reinterpret_cast<const uint8_t*>(big.data()), big.size());
  EXPECT_EQ(d.Finish(), md5twin::testing::ReferenceMd5(big));
}

}  // namespace
