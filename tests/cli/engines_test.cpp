// The streaming digest of Class1 the file lines come from (core/engines).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/engines.hpp"
#include "known_digests.hpp"
#include "reference_md5.hpp"

namespace {

using namespace md5twin::cli;

TEST(StreamDigestTest, KnownDigestsInReadSizesAroundThePieceLimit) {
  // The file reader hands over chunks of any size; each must be cut into pieces the object takes.
  for (size_t chunk : {size_t{1}, size_t{63}, size_t{32767}, size_t{32768}, size_t{1} << 20}) {
    for (const auto& k : md5twin::testing::KnownDigests()) {
      if (chunk == 1 && k.message.size() > 4096) continue;
      StreamDigest d;
      const auto* bytes = reinterpret_cast<const uint8_t*>(k.message.data());
      for (size_t at = 0; at < k.message.size(); at += chunk)
        d.Feed(bytes + at, std::min(chunk, k.message.size() - at));
      EXPECT_EQ(d.Finish(), k.md5) << k.name << " in chunks of " << chunk;
    }
  }
}

TEST(StreamDigestTest, MessageBeyondOnePiecePerCall) {
  const std::string big = md5twin::testing::Pattern(3 * 1000 * 1000 + 7);
  StreamDigest d;
  d.Feed(reinterpret_cast<const uint8_t*>(big.data()), big.size());
  EXPECT_EQ(d.Finish(), md5twin::testing::ReferenceMd5(big));
}

}  // namespace
