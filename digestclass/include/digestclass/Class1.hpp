// Class1: the MD5 digest object (RFC 1321) with a streaming interface, and the digest of a whole
// text or file. Every public member can also be called by name through platform::CallByName.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/bytearray.hpp"
#include "platform/call_by_name.hpp"
#include "platform/text.hpp"

namespace md5twin::digestclass {

class Class1 final : public platform::Object {
 public:
  // The most bytes one call of MD5Update takes: positions within a call are 16-bit numbers.
  static constexpr int32_t kMaxUpdateLength = 32767;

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

  // Starts a new message.
  void MD5Init();
  // Appends the padding and the message length; afterwards the state words hold the digest.
  void MD5Final();
  // Appends InputBuffer(0) .. InputBuffer(InputLen - 1), at most kMaxUpdateLength bytes per call
  // (longer byte ranges go through UpdateInPieces below). The contract, failures included:
  // - a negative InputLen raises error 5, and a count that would pass 2^63 - 1 error 6; neither
  //   changes the object;
  // - otherwise the byte count grows by InputLen FIRST, before the length is tested: a call refused
  //   for InputLen > kMaxUpdateLength (error 6) still counts its bytes, though none is taken. This
  //   is on purpose, not a slip to mend: the digest that follows is that of a message which claims
  //   those bytes, as callers of this interface have always seen it;
  // - when InputBuffer lacks an element of 0 .. InputLen - 1, the elements before it are taken, the
  //   whole InputLen counted, and error 9 raised.
  void MD5Update(int32_t InputLen, const platform::ByteArray& InputBuffer);
  // Rotates value left by Bits mod 32; writes the result into value and Bits mod 32 into Bits.
  int32_t LongLeftRotate(int32_t& value, int32_t& Bits);

  // Call by name.
  std::span<const platform::MemberInfo> Members() const override;
  platform::Value Invoke(size_t index, std::vector<platform::Value>& args) override;

  Class1() = default;

 private:
  // The private procedures (block transform, word arithmetic, text and hex conversions).
  friend struct Class1Internals;

  // The MD5 words A..D at indices 1..4; index 0 is never used.
  std::array<int32_t, 5> State{};
  // Message bytes fed since MD5Init.
  int64_t ByteCounter = 0;
  // The block being gathered.
  std::array<uint8_t, 64> ByteBuffer{};
};

// A new Class1 object behind a generic reference.
platform::ObjectRef CreateClass1();

// Appends a byte range of any length to object's message: MD5Update in pieces of at most
// Class1::kMaxUpdateLength bytes, each copied into `piece` (an array from index 0 that the caller
// keeps, so a stream of calls reuses it; it is made large enough when it is not). Errors of
// MD5Update pass to the caller.
void UpdateInPieces(Class1& object, std::span<const uint8_t> bytes, platform::ByteArray& piece);

}  // namespace md5twin::digestclass
