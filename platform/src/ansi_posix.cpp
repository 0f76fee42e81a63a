// The ANSI code page on Linux: chosen from the locale, converted with iconv.
#include <iconv.h>

#include <cstdlib>
#include <string>

#include "ansi_system.hpp"
#include "platform/ansi.hpp"
#include "platform/errors.hpp"

namespace md5twin::platform::detail {

int32_t DefaultAnsiCodePage(std::string* origin) {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* v = std::getenv(var); v != nullptr && *v != '\0') {
      if (origin != nullptr) *origin = std::string(var) + "=" + v;
      return CodePageForLocale(v);
    }
  }
  if (origin != nullptr) *origin = "no locale set";
  return 1252;
}

namespace {

// The two directions of one code page.
struct Iconv {
  iconv_t toCodePage;
  iconv_t fromCodePage;
};

// Converts `inLeft` bytes in one go; returns the number of bytes written, or -1 on failure.
long Run(iconv_t cd, const char* in, size_t inLeft, char* out, size_t size) {
  char* inp = const_cast<char*>(in);
  char* outp = out;
  size_t outLeft = size;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset any shift state
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) return -1;
  if (iconv(cd, nullptr, nullptr, &outp, &outLeft) == static_cast<size_t>(-1)) return -1;  // flush
  return static_cast<long>(size - outLeft);
}

bool IsDoubleByte(int32_t codePage) { return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950; }

// Where Windows' table of a code page has an entry that iconv's lacks or gives
// otherwise (outside the private use area).
struct TableEntry {
  int32_t codePage;
  char16_t c;
  uint8_t length, lead, trail;
};
constexpr TableEntry kSystemEntries[] = {
    {932, u'\u0080', 1, 0x80, 0},     {949, u'\u0080', 1, 0x80, 0},     {1255, u'\u05BA', 1, 0xCA, 0},
    {950, u'\u2550', 2, 0xF9, 0xF9}, {950, u'\u255E', 2, 0xF9, 0xE9}, {950, u'\u2561', 2, 0xF9, 0xEB},
    {950, u'\u256A', 2, 0xF9, 0xEA},
};

}  // namespace

CodeUnitConverter::CodeUnitConverter(int32_t codePage) : codePage_(codePage) {
  const std::string name = "CP" + std::to_string(codePage);
  const iconv_t to = iconv_open(name.c_str(), "UTF-16LE");
  const iconv_t from = to == reinterpret_cast<iconv_t>(-1) ? to : iconv_open("UTF-16LE", name.c_str());
  if (from == reinterpret_cast<iconv_t>(-1)) {
    if (to != reinterpret_cast<iconv_t>(-1)) iconv_close(to);
    throw RuntimeError(err::InvalidProcedureCall, "iconv cannot convert to " + name);
  }
  handle_ = new Iconv{to, from};
}

CodeUnitConverter::~CodeUnitConverter() {
  auto* cds = static_cast<Iconv*>(handle_);
  iconv_close(cds->toCodePage);
  iconv_close(cds->fromCodePage);
  delete cds;
}

size_t CodeUnitConverter::Convert(char16_t c, uint8_t* out, size_t size) {
  for (const TableEntry& e : kSystemEntries) {
    if (e.codePage == codePage_ && e.c == c && size >= e.length) {
      out[0] = e.lead;
      if (e.length == 2) out[1] = e.trail;
      return e.length;
    }
  }
  const auto* cds = static_cast<Iconv*>(handle_);
  const char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  const long n = Run(cds->toCodePage, in, 2, reinterpret_cast<char*>(out), size);
  if (n <= 0) return 0;
  // A single-byte code page writes a character as one byte or not at all: iconv writes some
  // precomposed letters (of 1255 and 1258) as a base letter and a combining mark.
  if (n != 1 && !IsDoubleByte(codePage_)) return 0;
  // Only forms that read back as the same character count, as on Windows without best fit:
  // iconv also writes some characters as a look-alike (U+00A5 YEN SIGN as the backslash byte of
  // code page 932, U+2014 EM DASH as the byte pair of U+2015).
  char back[8];
  if (Run(cds->fromCodePage, reinterpret_cast<const char*>(out), static_cast<size_t>(n), back, sizeof back) != 2 ||
      back[0] != in[0] || back[1] != in[1])
    return 0;
  return static_cast<size_t>(n);
}

}  // namespace md5twin::platform::detail
