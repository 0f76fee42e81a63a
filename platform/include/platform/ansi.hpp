// The system ANSI code page and the conversion of text to its ANSI bytes.
//
// The code page is the environment variable MD5TWIN_ANSI_CODEPAGE when that holds a number, else
// the system's: on Linux chosen from the locale (LC_ALL, LC_CTYPE, LANG) the way a desktop system
// does it, on Windows GetACP(). A character the code page cannot represent, and a lone surrogate,
// becomes "?" (0x3F); there is no best fit (no look-alike, no letter split into base and mark).
// Every UTF-16 code unit is converted on its own, so a character outside the BMP (a surrogate pair)
// becomes "??". The conversion tables come from the system (iconv on Linux, WideCharToMultiByte on
// Windows), built once per code page, and give the same bytes on both outside the private use area.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text.hpp"

namespace md5twin::platform {

// The code pages a system can have as its ANSI code page.
inline constexpr std::array<int32_t, 14> kAnsiCodePages = {874,  932,  936,  949,  950,  1250, 1251,
                                                           1252, 1253, 1254, 1255, 1256, 1257, 1258};
bool IsSupportedCodePage(int32_t codePage);

// The ANSI code page for a locale name such as "ja_JP.UTF-8", "de_DE@euro", "C" or "".
int32_t CodePageForLocale(std::string_view localeName);

// The code page in force: the one set by SetSystemAnsiCodePage, else MD5TWIN_ANSI_CODEPAGE, else the
// locale's. Raises error 5 when MD5TWIN_ANSI_CODEPAGE names a code page that is not supported.
int32_t SystemAnsiCodePage();

// Sets the code page in force for the whole process (for the command line's --codepage and for
// tests); 0 goes back to the environment and locale. Raises error 5 for an unsupported code page.
void SetSystemAnsiCodePage(int32_t codePage);

// How one UTF-16 code unit is written in a code page: one or two bytes.
struct AnsiChar {
  uint8_t length;  // 1 or 2
  uint8_t lead;    // the byte, or the lead byte of a double-byte character
  uint8_t trail;   // the trail byte of a double-byte character
};

class AnsiTable {
 public:
  // The table of a supported code page, built on first use and kept for the life of the process.
  // Safe to call from several threads. Raises error 5 for an unsupported code page.
  static const AnsiTable& For(int32_t codePage);

  int32_t CodePage() const noexcept { return codePage_; }
  const AnsiChar& operator[](char16_t c) const noexcept { return entries_[c]; }

  // The text's ANSI bytes.
  std::vector<uint8_t> Encode(TextView text) const;
  // Number of ANSI bytes of the text.
  size_t EncodedLength(TextView text) const noexcept;

 private:
  explicit AnsiTable(int32_t codePage);
  int32_t codePage_;
  std::vector<AnsiChar> entries_;  // 65536 entries, one per code unit
};

// The text's ANSI bytes in the code page in force / in `codePage`.
std::vector<uint8_t> TextToAnsi(TextView text);
std::vector<uint8_t> TextToAnsi(TextView text, int32_t codePage);

// The ANSI code of one character as a signed 16-bit value: the byte for a single-byte character,
// lead byte * 256 + trail byte (taken as a signed 16-bit value) for a double-byte one.
int16_t AnsiCode(char16_t c);
int16_t AnsiCode(char16_t c, int32_t codePage);

}  // namespace md5twin::platform
