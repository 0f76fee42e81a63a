// The system ANSI code page and the conversion of text to its ANSI bytes.
//
// The code page is the environment variable MD5TWIN_ANSI_CODEPAGE when that holds a number, else
// the system's: on Linux chosen from the locale (LC_ALL, LC_CTYPE, LANG) as Windows would choose
// it for that language, on Windows GetACP(). A character the code page cannot represent, and a lone surrogate,
// becomes "?" (0x3F); there is no best fit (no look-alike, no letter split into base and mark).
// In the single- and double-byte code pages every UTF-16 code unit is converted on its own, so a
// character outside the BMP (a surrogate pair) becomes "??"; their tables come from the system
// (iconv on Linux, WideCharToMultiByte on Windows), built once per code page, and give the same
// bytes on both outside the private use area. Code page 65001 is UTF-8: a character gives its one to
// three UTF-8 bytes and a surrogate pair the four bytes of the character it stands for (see
// Utf8CharAt).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.hpp"

namespace md5twin::platform {

// Code page 65001: UTF-8, which a system can also have as its ANSI code page.
inline constexpr int32_t kUtf8CodePage = 65001;

// The code pages a system can have as its ANSI code page.
inline constexpr std::array<int32_t, 15> kAnsiCodePages = {874,  932,  936,  949,  950,  1250, 1251, 1252,
                                                           1253, 1254, 1255, 1256, 1257, 1258, kUtf8CodePage};
bool IsSupportedCodePage(int32_t codePage);

// The ANSI code page for a locale name such as "ja_JP.UTF-8", "de_DE@euro", "C" or "".
int32_t CodePageForLocale(std::string_view localeName);

// The code page in force: the one set by SetSystemAnsiCodePage, else MD5TWIN_ANSI_CODEPAGE, else the
// locale's. Raises error 5 when MD5TWIN_ANSI_CODEPAGE names a code page that is not supported.
int32_t SystemAnsiCodePage();

// Where the code page in force comes from, for messages: "set by the program",
// "MD5TWIN_ANSI_CODEPAGE=65001", the locale variable that decided ("LANG=ja_JP.UTF-8"), or
// "no locale set".
std::string SystemAnsiCodePageOrigin();

// Sets the code page in force for the whole process (for the command line's --codepage and for
// tests); 0 goes back to the environment and locale. Raises error 5 for an unsupported code page.
void SetSystemAnsiCodePage(int32_t codePage);

// How one UTF-16 code unit is written in a code page: one or two bytes. Length 0 marks a code unit
// of code page 65001 that is more than a single byte; CharAt gives its bytes.
struct AnsiChar {
  uint8_t length;  // 1 or 2 (0: see above)
  uint8_t lead;    // the byte, or the lead byte of a double-byte character
  uint8_t trail;   // the trail byte of a double-byte character
};

// The bytes of one character of a text: one or two in a single- or double-byte code page, one to
// four in code page 65001, where a surrogate pair is one character of four bytes.
struct CharBytes {
  uint8_t units;                 // code units of the text it takes: 1, or 2 for a surrogate pair
  uint8_t length;                // 1 to 4
  std::array<uint8_t, 4> bytes;  // bytes[0 .. length - 1], in the order they are written
};

// The character that starts at text[i] (i < text.size()) in code page 65001: a code unit outside
// the surrogates gives its UTF-8 form, a high surrogate followed by a low one the four UTF-8 bytes
// of the character the pair stands for, and a surrogate without its partner gives "?".
CharBytes Utf8CharAt(TextView text, size_t i) noexcept;

class AnsiTable {
 public:
  // The table of a supported code page, built on first use and kept for the life of the process.
  // Safe to call from several threads. Raises error 5 for an unsupported code page.
  static const AnsiTable& For(int32_t codePage);

  int32_t CodePage() const noexcept { return codePage_; }
  const AnsiChar& operator[](char16_t c) const noexcept { return entries_[c]; }

  // The bytes of the character that starts at text[i] (i < text.size()).
  CharBytes CharAt(TextView text, size_t i) const noexcept {
    const AnsiChar& e = entries_[text[i]];
    if (e.length != 0) return CharBytes{1, e.length, {e.lead, e.trail, 0, 0}};
    return Utf8CharAt(text, i);
  }

  // The text's ANSI bytes.
  std::vector<uint8_t> Encode(TextView text) const;
  // The text that `bytes` in this code page stand for, read back as Encode writes it; false when a
  // byte (or a lead and trail byte) is no character's form, and for code page 65001, whose bytes
  // are read as UTF-8 elsewhere.
  bool Decode(std::string_view bytes, Text& text) const;
  // Number of ANSI bytes of the text.
  size_t EncodedLength(TextView text) const noexcept;

 private:
  explicit AnsiTable(int32_t codePage);
  // The table of code page 65001, made without any conversion service (ansi_utf8.cpp).
  static std::vector<AnsiChar> Utf8Entries();
  int32_t codePage_;
  std::vector<AnsiChar> entries_;  // 65536 entries, one per code unit
  // Read back: the code unit of each single byte, and of each lead and trail byte (lead << 8 |
  // trail) of a double-byte code page; 0 for none (the byte 0 stands for itself).
  std::vector<char16_t> singles_;
  std::vector<char16_t> doubles_;
};

// The text's ANSI bytes in the code page in force / in `codePage`.
std::vector<uint8_t> TextToAnsi(TextView text);
std::vector<uint8_t> TextToAnsi(TextView text, int32_t codePage);

// Bytes in `codePage` (names written by older Windows tools) as UTF-8 in `utf8`; false, and
// `utf8` untouched, when they are no text of that code page (see AnsiTable::Decode).
bool AnsiToUtf8(std::string_view bytes, int32_t codePage, std::string& utf8);

}  // namespace md5twin::platform
