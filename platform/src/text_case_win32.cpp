// Upper and lower case on Windows: the system's locale-independent case mapping (LCMapStringEx
// with the invariant locale), one code unit for one, as Linux maps them.
#include <windows.h>

#include "platform/errors.hpp"
#include "platform/text.hpp"

namespace md5twin::platform {

namespace {

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

template <bool Upper>
Text MapCase(TextView text) {
  Text out(text);
  bool onlyAscii = true;
  for (char16_t& c : out) {
    if (c >= 0x80) {
      onlyAscii = false;
    } else if (Upper && c >= u'a' && c <= u'z') {
      c = static_cast<char16_t>(c - 0x20);
    } else if (!Upper && c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c + 0x20);
    }
  }
  if (onlyAscii || out.empty()) return out;
  if (out.size() > static_cast<size_t>(INT32_MAX)) Raise(err::Overflow);
  const int length = static_cast<int>(out.size());
  Text mapped(out.size(), u'\0');
  const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, Upper ? LCMAP_UPPERCASE : LCMAP_LOWERCASE,
                              reinterpret_cast<LPCWSTR>(out.data()), length, reinterpret_cast<LPWSTR>(mapped.data()),
                              length, nullptr, nullptr, 0);
  if (n != length) return out;  // the system could not map the text: every unit stays as it is
  // Characters outside the BMP (surrogate pairs) keep their case, as they do on Linux.
  for (size_t i = 0; i < out.size(); ++i)
    if (!IsSurrogate(out[i])) out[i] = mapped[i];
  return out;
}

}  // namespace

Text UCase(TextView text) { return MapCase<true>(text); }
Text LCase(TextView text) { return MapCase<false>(text); }

}  // namespace md5twin::platform
