// The two digest engines as the command line uses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "digestclass/Class1.hpp"
#include "platform/bytearray.hpp"
#include "platform/text.hpp"

namespace md5twin::cli {

// The digest of a byte stream through one Class1 object's streaming interface: MD5Init, MD5Update
// in pieces (digestclass::UpdateInPieces), MD5Final, GetValues. Errors of the object (numbered
// run-time errors) pass to the caller.
class StreamDigest {
 public:
  StreamDigest();
  void Feed(const uint8_t* data, size_t size);
  // Finishes the message and returns its digest as 32 lower-case hex digits.
  std::string Finish();

 private:
  digestclass::Class1 object_;
  platform::ByteArray piece_;
};

struct TextDigests {
  std::string byModule;  // Module2::TextDigest, upper case
  std::string byObject;  // Class1's Md5_String_Calc called by name, upper case
};

// Both digests of a text in the code page in force. Errors pass to the caller.
TextDigests DigestText(const platform::Text& text);

}  // namespace md5twin::cli
