// Module2: the MD5 digest (RFC 1321) of a text, computed on signed 32-bit words alone.
//
// Every word is an int32_t; shifts, rotations and additions are built from masks and powers of two
// so that no step relies on unsigned arithmetic, on signed overflow or on a wider type.
// TextDigest is safe to call from several threads at once.
#pragma once

#include <cstdint>

#include "platform/text.hpp"

namespace md5twin::Module2 {

// The MD5 digest of the text's ANSI bytes (the code page in force, see platform/ansi.hpp) as
// lower-case hexadecimal digits: all 32 when outputLength is 32, otherwise the middle 16
// (characters 9 to 24 of the full form).
platform::Text TextDigest(const platform::Text& text, int32_t outputLength);

}  // namespace md5twin::Module2
