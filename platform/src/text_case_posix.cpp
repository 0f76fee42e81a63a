// Upper and lower case on Linux: glibc's Unicode case mappings of the C.UTF-8 locale.
#include <locale.h>
#include <wctype.h>

#include "platform/text.hpp"

namespace md5twin::platform {

namespace {

// A locale that knows Unicode case mappings; glibc always ships C.UTF-8. Without it only ASCII
// letters change case.
locale_t CaseLocale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

template <bool Upper>
Text MapCase(TextView text) {
  Text out(text);
  const locale_t loc = CaseLocale();
  for (char16_t& c : out) {
    if (c < 0x80) {
      if (Upper && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
      if (!Upper && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
      continue;
    }
    if (IsSurrogate(c) || loc == static_cast<locale_t>(nullptr)) continue;
    const wint_t mapped = Upper ? towupper_l(c, loc) : towlower_l(c, loc);
    if (mapped <= 0xFFFF && !IsSurrogate(static_cast<char16_t>(mapped))) c = static_cast<char16_t>(mapped);
  }
  return out;
}

}  // namespace

Text UCase(TextView text) { return MapCase<true>(text); }
Text LCase(TextView text) { return MapCase<false>(text); }

}  // namespace md5twin::platform
