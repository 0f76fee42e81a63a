// What the ANSI conversion asks of the operating system: the code page the system itself uses
// when nothing else chooses one, and a converter of single UTF-16 code units to a code page.
// ansi.cpp holds everything that is the same on every system; ansi_posix.cpp (iconv and the
// locale) and ansi_win32.cpp (GetACP and WideCharToMultiByte) hold the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace md5twin::platform::detail {

// The system's own ANSI code page: on Linux the locale's (LC_ALL, LC_CTYPE, LANG), on Windows
// GetACP(). A code page that is not supported gives 1252. `origin`, when given, receives where it
// comes from ("LANG=de_DE.UTF-8").
int32_t DefaultAnsiCodePage(std::string* origin);

class CodeUnitConverter {
 public:
  // Raises error 5 when the system cannot convert to the code page.
  explicit CodeUnitConverter(int32_t codePage);
  ~CodeUnitConverter();
  CodeUnitConverter(const CodeUnitConverter&) = delete;
  CodeUnitConverter& operator=(const CodeUnitConverter&) = delete;

  // Writes the bytes of the code unit `c`, taken on its own, to out[0..size) and returns their
  // number; 0 when the code page has no form for it (no best-fit replacement is ever taken).
  size_t Convert(char16_t c, uint8_t* out, size_t size);

 private:
  int32_t codePage_;
  void* handle_ = nullptr;
};

}  // namespace md5twin::platform::detail
