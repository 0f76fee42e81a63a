// Class1: the MD5 digest object (RFC 1321) with a streaming interface, and the digest of a whole
// text or file. Every public member can also be called by name through platform::CallByName.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/bytearray.hpp"
#include "platform/dispatch.hpp"
#include "platform/text.hpp"

namespace digestclass {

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

  // (private members and fields follow in the implementation)
};

// A new Class1 object behind a generic reference.
platform::ObjectRef CreateClass1();

}  // namespace digestclass
