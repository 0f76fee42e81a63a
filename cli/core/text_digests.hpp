// The text digests of --text: the module's and the object's.
#pragma once

#include <string>

#include "platform/text.hpp"

namespace md5twin::cli {

struct TextDigests {
  std::string byModule;  // Module2::TextDigest, upper case
  std::string byObject;  // Class1's Md5_String_Calc called by name, upper case
};

// Both digests of a text in the code page in force. Errors pass to the caller.
TextDigests DigestText(const platform::Text& text);

}  // namespace md5twin::cli
