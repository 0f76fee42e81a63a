// Test access to the private members of Class1, and helpers shared by the Class1 tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "digestclass/Class1.hpp"
#include "known_digests.hpp"
#include "test_support.hpp"
#include "platform/ansi.hpp"
#include "platform/bytearray.hpp"
#include "platform/errors.hpp"
#include "platform/text.hpp"

namespace md5twin::digestclass {

struct Class1TestAccess {
  using Block = std::array<uint8_t, 64>;
  static std::array<int32_t, 5>& State(Class1& c) { return c.State; }
  static int64_t& ByteCounter(Class1& c) { return c.ByteCounter; }
  static Block& ByteBuffer(Class1& c) { return c.ByteBuffer; }

  static void TransformBlock(Class1& c, const Block& block) { c.TransformBlock(block); }
  static void DecodeBlockWords(int16_t count, std::span<int32_t> words, std::span<const uint8_t> bytes) {
    Class1::DecodeBlockWords(count, words, bytes);
  }
  static int32_t AddTwoWords(int32_t p, int32_t q) { return Class1::AddTwoWords(p, q); }
  static int32_t AddFourWords(int32_t p, int32_t q, int32_t r, int32_t t) { return Class1::AddFourWords(p, q, r, t); }
  static int32_t UnsignedToLong(double v) { return Class1::UnsignedToLong(v); }
  static double LongToUnsigned(int32_t w) { return Class1::LongToUnsigned(w); }
  static platform::Text LongToHexBytes(int32_t w) { return Class1::LongToHexBytes(w); }
  static platform::ByteArray TextToAnsiBytes(const platform::Text& t) { return Class1::TextToAnsiBytes(t); }
};

}  // namespace md5twin::digestclass

namespace md5twin::testing {

inline platform::ByteArray Bytes(std::string_view s, int32_t lower = 0) {
  return platform::ByteArray(std::vector<uint8_t>(s.begin(), s.end()), lower);
}

}  // namespace md5twin::testing
