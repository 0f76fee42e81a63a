// The ANSI code page on Windows: the system's own (GetACP), converted with WideCharToMultiByte.
#include <windows.h>

#include <string>

#include "ansi_system.hpp"
#include "platform/ansi.hpp"
#include "platform/errors.hpp"

namespace md5twin::platform::detail {

int32_t DefaultAnsiCodePage(std::string* origin) {
  const auto acp = static_cast<int32_t>(GetACP());
  if (origin != nullptr) *origin = "the system (GetACP() = " + std::to_string(acp) + ")";
  return IsSupportedCodePage(acp) ? acp : 1252;
}

CodeUnitConverter::CodeUnitConverter(int32_t codePage) : codePage_(codePage) {
  if (!IsValidCodePage(static_cast<UINT>(codePage)))
    throw RuntimeError(err::InvalidProcedureCall, "Windows cannot convert to code page " + std::to_string(codePage));
}

CodeUnitConverter::~CodeUnitConverter() = default;

size_t CodeUnitConverter::Convert(char16_t c, uint8_t* out, size_t size) {
  const wchar_t unit = static_cast<wchar_t>(c);
  char buffer[8];
  if (codePage_ == CP_UTF8) {
    // UTF-8 takes no default character; a lone surrogate has no form of its own.
    if (c >= 0xD800 && c <= 0xDFFF) return 0;
    const int n = WideCharToMultiByte(CP_UTF8, 0, &unit, 1, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0 || static_cast<size_t>(n) > size) return 0;
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(buffer[i]);
    return static_cast<size_t>(n);
  }
  // No best fit: a character the code page has no form of its own for is not written as a
  // look-alike ("a" for "ä" in 1251) but counts as unconvertible, as it does for iconv.
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(static_cast<UINT>(codePage_), WC_NO_BEST_FIT_CHARS, &unit, 1, buffer,
                                    sizeof buffer, "?", &usedDefault);
  if (n <= 0 || usedDefault || static_cast<size_t>(n) > size) return 0;
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(buffer[i]);
  return static_cast<size_t>(n);
}

}  // namespace md5twin::platform::detail
