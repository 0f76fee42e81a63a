// Upper and lower case on Windows: the system's locale-independent case mapping (LCMapStringEx
// with the invariant locale), one code unit for one, completed to give what Linux gives.
#include <windows.h>

#include "platform/errors.hpp"
#include "platform/text.hpp"

namespace md5twin::platform {

namespace {

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Characters whose Unicode simple case mapping leads to a letter of another form (micro sign to
// Greek Mu, dotless i to I, long s to S, the title-case digraphs, final sigma, the Kelvin sign,
// ...). Windows keeps them as they are; Linux maps them, and so do we, so that a text gets the
// same case on both systems.
struct CaseOf {
  char16_t c, upper, lower;
};
constexpr CaseOf kUnicodeOnly[] = {
    {0x00B5, 0x039C, 0x00B5},
    {0x0130, 0x0130, 0x0069},
    {0x0131, 0x0049, 0x0131},
    {0x017F, 0x0053, 0x017F},
    {0x01C5, 0x01C4, 0x01C6},
    {0x01C8, 0x01C7, 0x01C9},
    {0x01CB, 0x01CA, 0x01CC},
    {0x01F2, 0x01F1, 0x01F3},
    {0x0345, 0x0399, 0x0345},
    {0x03C2, 0x03A3, 0x03C2},
    {0x03D0, 0x0392, 0x03D0},
    {0x03D1, 0x0398, 0x03D1},
    {0x03D5, 0x03A6, 0x03D5},
    {0x03D6, 0x03A0, 0x03D6},
    {0x03F0, 0x039A, 0x03F0},
    {0x03F1, 0x03A1, 0x03F1},
    {0x03F4, 0x03F4, 0x03B8},
    {0x03F5, 0x0395, 0x03F5},
    {0x1C80, 0x0412, 0x1C80},
    {0x1C81, 0x0414, 0x1C81},
    {0x1C82, 0x041E, 0x1C82},
    {0x1C83, 0x0421, 0x1C83},
    {0x1C84, 0x0422, 0x1C84},
    {0x1C85, 0x0422, 0x1C85},
    {0x1C86, 0x042A, 0x1C86},
    {0x1C87, 0x0462, 0x1C87},
    {0x1C88, 0xA64A, 0x1C88},
    {0x1E9B, 0x1E60, 0x1E9B},
    {0x1E9E, 0x1E9E, 0x00DF},
    {0x1FBE, 0x0399, 0x1FBE},
    {0x2126, 0x2126, 0x03C9},
    {0x212A, 0x212A, 0x006B},
    {0x212B, 0x212B, 0x00E5},
};

const CaseOf* UnicodeOnly(char16_t c) {
  for (const CaseOf& e : kUnicodeOnly)
    if (e.c == c) return &e;
  return nullptr;
}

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
  for (size_t i = 0; i < out.size(); ++i) {
    if (IsSurrogate(out[i])) continue;
    const CaseOf* own = out[i] >= 0xB5 && out[i] <= 0x212B ? UnicodeOnly(out[i]) : nullptr;
    out[i] = own != nullptr ? (Upper ? own->upper : own->lower) : mapped[i];
  }
  return out;
}

}  // namespace

Text UCase(TextView text) { return MapCase<true>(text); }
Text LCase(TextView text) { return MapCase<false>(text); }

}  // namespace md5twin::platform
