// native::Md5, the one-stream engine: RFC 1321's suite and the rest of the known digests, every
// length around the first blocks, and megabytes fed in pieces that split blocks everywhere, against
// OpenSSL.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "known_digests.hpp"
#include "native/Md5.hpp"
#include "reference_md5.hpp"

using namespace md5twin;

namespace {

std::span<const uint8_t> Bytes(const std::string& s, size_t from = 0, size_t n = std::string::npos) {
  return {reinterpret_cast<const uint8_t*>(s.data()) + from, std::min(n, s.size() - from)};
}

std::string Hex(const native::Digest& d) { return native::DigestHex(d); }

TEST(NativeMd5, KnownDigests) {
  for (const auto& k : md5twin::testing::KnownDigests()) {
    EXPECT_EQ(Hex(native::Md5::Of(Bytes(k.message))), k.md5) << k.name;
    // The same message a byte at a time.
    if (k.message.size() <= 4096) {
      native::Md5 md5;
      for (size_t i = 0; i < k.message.size(); ++i) md5.Update(Bytes(k.message, i, 1));
      EXPECT_EQ(Hex(md5.Final()), k.md5) << k.name << ", a byte at a time";
    }
  }
}

TEST(NativeMd5, EveryLengthUpTo200InOneAndInPieces) {
  const std::string bytes = md5twin::testing::Pattern(200);
  for (size_t n = 0; n <= 200; ++n) {
    const std::string message = bytes.substr(0, n);
    const std::string want = md5twin::testing::ReferenceMd5(message);
    ASSERT_EQ(Hex(native::Md5::Of(Bytes(message))), want) << n << " bytes";
    native::Md5 md5;
    const size_t piece = n % 7 + 1;
    for (size_t at = 0; at < n; at += piece) md5.Update(Bytes(message, at, piece));
    ASSERT_EQ(Hex(md5.Final()), want) << n << " bytes in pieces of " << piece;
  }
}

TEST(NativeMd5, MegabytesInOddPieces) {
  std::mt19937 rng(5);
  std::string message((3 << 20) + 17, '\0');
  for (char& c : message) c = static_cast<char>(rng());
  const std::string want = md5twin::testing::ReferenceMd5(message);
  const size_t pieces[] = {1, 63, 64, 65, 127, 4095, 100003, 0, 1 << 20, 3};
  native::Md5 md5;
  size_t at = 0;
  for (size_t i = 0; at < message.size(); ++i) {
    const size_t n = pieces[i % std::size(pieces)];
    md5.Update(Bytes(message, at, n));
    at += std::min(n, message.size() - at);
  }
  EXPECT_EQ(Hex(md5.Final()), want);
  // Final starts a new message, and Reset drops one half-way.
  md5.Update(Bytes(message, 0, 1000));
  md5.Reset();
  md5.Update(Bytes(message));
  EXPECT_EQ(Hex(md5.Final()), want);
  EXPECT_EQ(Hex(md5.Final()), md5twin::testing::ReferenceMd5(""));
}

}  // namespace
