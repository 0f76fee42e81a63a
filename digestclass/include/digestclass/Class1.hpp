// Class1: the MD5 digest object (RFC 1321) with a streaming interface, and the digest of a whole
// text or file. Every public member can also be called by name through platform::CallByName.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/bytearray.hpp"
#include "platform/dispatch.hpp"
#include "platform/text.hpp"

namespace md5twin::digestclass {

class Class1 final : public platform::Object {
 public:
  // Read-only properties: the state words A..D as signed decimal text.
  platform::Text RegisterA() const;
  platform::Text RegisterB() const;
  platform::Text RegisterC() const;
  platform::Text RegisterD() const;

  // The digest of the text's ANSI bytes, 32 upper-case hexadecimal digits.
  platform::Text Md5_String_Calc(const platform::Text& SourceString);
  // The digest of the file's bytes, or "" on any failure (nothing passes to the caller).
  platform::Text Md5_File_Calc(const platform::Text& InFile);
  // The state words as 32 upper-case hexadecimal digits, each word low byte first.
  platform::Text GetValues() const;

  void MD5Init();
  void MD5Final();
  // Appends InputBuffer(0) .. InputBuffer(InputLen - 1), at most 32,767 bytes per call.
  void MD5Update(const int32_t& InputLen, const platform::ByteArray& InputBuffer);
  // Rotates value left by Bits mod 32; writes the result into value and Bits mod 32 into Bits.
  int32_t LongLeftRotate(int32_t& value, int32_t& Bits);

  // Call by name.
  std::span<const platform::MemberInfo> Members() const override;
  platform::Value Invoke(size_t index, std::vector<platform::Value>& args) override;

  Class1() = default;

 private:
  friend struct Class1TestAccess;  // the tests reach the private members through this

  // The block being gathered.
  using Block = std::array<uint8_t, 64>;

  // The text's ANSI bytes in the code page in force, indices from 0.
  static platform::ByteArray TextToAnsiBytes(const platform::Text& text);
  // The 8 upper-case hexadecimal digits of one word, low byte first.
  static platform::Text LongToHexBytes(const int32_t& w);
  // Adds the MD5 transform of one 64-byte block into State.
  void TransformBlock(const Block& block);
  // Fills words(0), words(1), ... from bytes(0 .. count - 1), four bytes a word, lowest first.
  static void DecodeBlockWords(const int16_t& count, std::span<int32_t> words, std::span<const uint8_t> bytes);
  // The four step operations of the transform; each replaces a.
  void RoundFF(int32_t& a, const int32_t& b, const int32_t& c, const int32_t& d, const int32_t& x, const int32_t& s,
               const int32_t& ac);
  void RoundGG(int32_t& a, const int32_t& b, const int32_t& c, const int32_t& d, const int32_t& x, const int32_t& s,
               const int32_t& ac);
  void RoundHH(int32_t& a, const int32_t& b, const int32_t& c, const int32_t& d, const int32_t& x, const int32_t& s,
               const int32_t& ac);
  void RoundII(int32_t& a, const int32_t& b, const int32_t& c, const int32_t& d, const int32_t& x, const int32_t& s,
               const int32_t& ac);
  // What the four steps share once the mixing function is known: a = b + ((a + mix + x + ac) <<< s).
  void FinishStep(int32_t& a, const int32_t& b, const int32_t& mix, const int32_t& x, const int32_t& s,
                  const int32_t& ac);
  // Sums modulo 2^32, built from 16-bit halves and recombined in double precision.
  static int32_t AddTwoWords(const int32_t& p, const int32_t& q);
  static int32_t AddFourWords(const int32_t& p, const int32_t& q, const int32_t& r, const int32_t& t);
  // The word whose unsigned value is v (0 to 4294967295); anything else raises error 6.
  static int32_t UnsignedToLong(const double& v);
  // The unsigned value of a word.
  static double LongToUnsigned(const int32_t& w);

  // Takes bytes[0 .. count - 1] into the blocks, the first at block position `position`
  // (ByteCounter mod 64 before the call); ByteCounter is kept by the callers.
  void AppendBytes(const uint8_t* bytes, int32_t count, int32_t position);

  // The MD5 words A..D at indices 1..4; index 0 is never used.
  std::array<int32_t, 5> State{};
  // Message bytes fed since MD5Init.
  int64_t ByteCounter = 0;
  Block ByteBuffer{};
};

// A new Class1 object behind a generic reference.
platform::ObjectRef CreateClass1();

}  // namespace md5twin::digestclass
