// The ANSI code page on Linux: chosen from the locale, converted with iconv.
#include <iconv.h>

#include <cstdlib>
#include <string>

#include "ansi_system.hpp"
#include "platform/ansi.hpp"
#include "platform/errors.hpp"

namespace md5twin::platform::detail {

int32_t DefaultAnsiCodePage() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* v = std::getenv(var); v != nullptr && *v != '\0') return CodePageForLocale(v);
  }
  return 1252;
}

CodeUnitConverter::CodeUnitConverter(int32_t codePage) : codePage_(codePage) {
  const std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open(name.c_str(), "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) Raise(err::InvalidProcedureCall, "iconv cannot convert to " + name);
  handle_ = cd;
}

CodeUnitConverter::~CodeUnitConverter() { iconv_close(static_cast<iconv_t>(handle_)); }

size_t CodeUnitConverter::Convert(char16_t c, uint8_t* out, size_t size) {
  const auto cd = static_cast<iconv_t>(handle_);
  char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  size_t inLeft = 2, outLeft = size;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset any shift state
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) return 0;
  iconv(cd, nullptr, nullptr, &outp, &outLeft);  // flush
  return size - outLeft;
}

}  // namespace md5twin::platform::detail
