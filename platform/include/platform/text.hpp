// Text: a string of 16-bit characters (UTF-16 code units), as the window hands it over, and the
// string services the engines use on it. Conversion of text to bytes happens only in this library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace md5twin::platform {

using Text = std::u16string;
using TextView = std::u16string_view;

// The last `count` characters (the whole text when it is shorter); a negative count raises error 5.
Text Right(TextView text, int32_t count);

// Upper and lower case of every character (Unicode simple case mapping of the BMP; surrogates and
// characters without a case mapping stay as they are).
Text UCase(TextView text);
Text LCase(TextView text);

// Hexadecimal text of the 32 bits of `value`: upper-case digits, no leading zeros ("0" for 0,
// "FFFFFFFF" for -1).
Text HexText(int32_t value);

// Decimal text of a signed value: "-" before a negative value, no leading zeros, no grouping.
Text DecimalText(int32_t value);

// Conversions between the platform's text and UTF-8, for the edges of the program (command line,
// window toolkit, file names). FromUtf8 raises error 5 on invalid UTF-8. ToUtf8 writes a surrogate
// pair as its character and a lone surrogate as U+FFFD or, with `keepLoneSurrogates` (a Windows
// name may hold one), in the generalized form of EncodeUtf8.
Text FromUtf8(std::string_view utf8);
bool IsValidUtf8(std::string_view bytes);
std::string ToUtf8(TextView text, bool keepLoneSurrogates = false);

// Where names are UTF-16 (Windows) they travel as UTF-8 in the generalized form that keeps a lone
// surrogate, as ToUtf8 with `keepLoneSurrogates` writes it. GeneralizedUtf8ToText reads such bytes
// back: a byte that starts no sequence becomes U+FFFD; with `used`, a sequence cut off at the end of
// `utf8` is left for the next call (a stream converted piece by piece) and `used` says how many
// bytes were taken. IsGeneralizedUtf8OfText says whether `bytes` is what ToUtf8 writes for some
// text: bytes that are no UTF-8 even with lone surrogates, or a surrogate pair written as two
// sequences (ToUtf8 joins a pair into one), would read back as another text (U+FFFD, or the
// character the pair makes).
Text GeneralizedUtf8ToText(std::string_view utf8, size_t* used = nullptr);
bool IsGeneralizedUtf8OfText(std::string_view bytes);

// The UTF-8 bytes of code point `cp` (at most U+10FFFF) in `out`; returns how many (1 to 4). A
// surrogate code point gets the three bytes of its code unit: the generalized form, which
// DecodeUtf8At reads back with `allowSurrogates`.
size_t EncodeUtf8(uint32_t cp, uint8_t (&out)[4]) noexcept;

// Appends code point `cp` (at most U+10FFFF) to a UTF-16 string: one code unit, or a surrogate pair
// from U+10000 up. A surrogate code point stays the lone code unit it is.
template <typename String>
void AppendUtf16(String& out, uint32_t cp) {
  using Unit = typename String::value_type;
  if (cp < 0x10000) {
    out += static_cast<Unit>(cp);
  } else {
    out += static_cast<Unit>(0xD800 + ((cp - 0x10000) >> 10));
    out += static_cast<Unit>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  }
}

// The code point of the UTF-8 sequence that starts at s[i], its length in `length`; -1 when the bytes
// there start no complete, valid sequence (a stray byte, an overlong form, beyond U+10FFFF, cut off
// at the end). A surrogate code point is refused unless `allowSurrogates` is set.
int32_t DecodeUtf8At(std::string_view s, size_t i, size_t& length, bool allowSurrogates = false);

// ASCII literal helper for code that builds texts from plain strings.
Text FromAscii(std::string_view ascii);

}  // namespace md5twin::platform
