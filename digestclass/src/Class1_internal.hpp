// The private procedures of Class1: the block transform, the word arithmetic beneath it and the
// text and hexadecimal conversions. Class1 names Class1Internals its friend; its tests reach the
// private members through it as well. The arithmetic itself is in word_arithmetic.hpp, shared with
// the lane engine.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "digestclass/Class1.hpp"
#include "platform/bytearray.hpp"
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
  // Fills words(0), words(1), ... from bytes(0 .. count - 1), four bytes a word, lowest first;
  // error 9 when an array runs out.
  static void DecodeBlockWords(int16_t count, std::span<int32_t> words, std::span<const uint8_t> bytes);
  // Sums modulo 2^32, built from 16-bit halves and recombined in double precision.
  static int32_t AddTwoWords(int32_t p, int32_t q);
  static int32_t AddFourWords(int32_t p, int32_t q, int32_t r, int32_t t);
  // The word whose unsigned value is v (0 to 4294967295); anything else raises error 6.
  static int32_t UnsignedToLong(double v);
  // The unsigned value of a word.
  static double LongToUnsigned(int32_t w);
  // Takes bytes[0 .. count - 1] into the blocks, the first at block position `position`
  // (ByteCounter mod 64 before the call); ByteCounter is kept by the callers.
  static void AppendBytes(Class1& c, const uint8_t* bytes, int32_t count, int32_t position);
};

}  // namespace md5twin::digestclass
