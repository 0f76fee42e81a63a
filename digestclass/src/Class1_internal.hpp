// The private procedures of Class1: the block transform, the word arithmetic beneath it and the
// text and hexadecimal conversions. Class1 names Class1Internals its friend; its tests reach the
// private members through it as well. The arithmetic itself is in word_arithmetic.hpp, shared with
// the lane engine.
//
// The transform runs that arithmetic lane by lane inside the kernels (lane_kernels.cpp), so the
// scalar word procedures below are Class1's names for it rather than steps the transform calls. The
// ones nothing in the library calls are defined here, inline: they cost the library no code, and the
// tests that call them (the word tests, and the step-by-step transform the kernels are checked
// against in tests/digestclass/lanes_test.cpp) compile them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "digestclass/Class1.hpp"
#include "platform/bytearray.hpp"
#include "platform/errors.hpp"
#include "platform/text.hpp"
#include "word_arithmetic.hpp"

namespace md5twin::digestclass {

struct Class1Internals {
  using Block = std::array<uint8_t, 64>;

  static std::array<int32_t, 5>& State(Class1& c) { return c.State; }
  static int64_t& ByteCounter(Class1& c) { return c.ByteCounter; }
  static Block& ByteBuffer(Class1& c) { return c.ByteBuffer; }

  // The text's ANSI bytes in the code page in force, indices from 0.
  static platform::ByteArray TextToAnsiBytes(const platform::Text& text);
  // The 8 upper-case hexadecimal digits of one word, low byte first.
  static platform::Text LongToHexBytes(int32_t w);
  // Adds the MD5 transform of one 64-byte block into State; error 6 (State unchanged) when a range
  // test fails.
  static void TransformBlock(Class1& c, const Block& block);
  // The word whose unsigned value is v (0 to 4294967295); anything else raises error 6. MD5Init
  // calls it for the initial words.
  static int32_t UnsignedToLong(double v);

  // Called by tests only (see above).
  // Fills words(0), words(1), ... from bytes(0 .. count - 1), four bytes a word, lowest first;
  // error 9 when an array runs out.
  static void DecodeBlockWords(int16_t count, std::span<int32_t> words, std::span<const uint8_t> bytes) {
    if (count - 1 < 0) return;
    size_t j = 0;
    for (int32_t i = 0; i <= count - 1; i += 4, ++j) {
      const size_t at = static_cast<size_t>(i);
      if (at + 3 >= bytes.size() || j >= words.size()) platform::Raise(platform::err::SubscriptOutOfRange);
      detail::generic::Flag failed = 0;
      words[j] = detail::generic::WordOfBytes<detail::generic::Conversion::Scalar>(bytes.data() + at, failed);
      if (failed != 0) RaiseRangeTest("DecodeBlockWords");
    }
  }
  // Sums modulo 2^32, built from 16-bit halves and recombined in double precision; error 6 where
  // a range test fails.
  static int32_t AddTwoWords(int32_t p, int32_t q) {
    detail::generic::Flag failed = 0;
    const int32_t w = detail::generic::AddTwoWords<detail::generic::Conversion::Scalar>(p, q, failed);
    if (failed != 0) RaiseRangeTest("AddTwoWords");
    return w;
  }
  static int32_t AddFourWords(int32_t p, int32_t q, int32_t r, int32_t t) {
    detail::generic::Flag failed = 0;
    const int32_t w = detail::generic::AddFourWords<detail::generic::Conversion::Scalar>(p, q, r, t, failed);
    if (failed != 0) RaiseRangeTest("AddFourWords");
    return w;
  }
  // The unsigned value of a word.
  static double LongToUnsigned(int32_t w) { return detail::generic::LongToUnsigned(w); }

  // Error 6, naming the procedure whose range test failed.
  [[noreturn, gnu::noinline, gnu::cold]] static void RaiseRangeTest(const char* where);
  // Takes bytes[0 .. count - 1] into the blocks, the first at block position `position`
  // (ByteCounter mod 64 before the call); ByteCounter is kept by the callers.
  static void AppendBytes(Class1& c, const uint8_t* bytes, int32_t count, int32_t position);
};

}  // namespace md5twin::digestclass
