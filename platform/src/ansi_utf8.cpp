// Code page 65001 (UTF-8). Nothing here depends on a conversion service: the bytes of a character
// follow from its code alone.
#include "platform/ansi.hpp"

namespace md5twin::platform {
namespace {

constexpr bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The bytes of one code point, from `units` UTF-16 code units.
CharBytes Encoded(uint32_t cp, uint8_t units) noexcept {
  CharBytes c{units, 0, {0, 0, 0, 0}};
  uint8_t bytes[4];
  c.length = static_cast<uint8_t>(EncodeUtf8(cp, bytes));
  for (size_t k = 0; k < c.length; ++k) c.bytes[k] = bytes[k];
  return c;
}

}  // namespace

CharBytes Utf8CharAt(TextView text, size_t i) noexcept {
  const uint32_t u = text[i];
  if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
    return Encoded(0x10000 + ((u - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00), 2);
  if (IsHighSurrogate(u) || IsLowSurrogate(u)) return CharBytes{1, 1, {'?', 0, 0, 0}};
  return Encoded(u, 1);
}

std::vector<AnsiChar> AnsiTable::Utf8Entries() {
  // Characters of one or two bytes are kept like those of the other code pages; the others (three
  // bytes, and the surrogates, whose bytes depend on their neighbour) are left to Utf8CharAt.
  std::vector<AnsiChar> entries(65536, AnsiChar{0, 0, 0});
  for (uint32_t u = 0; u < 0x800; ++u) {
    const char16_t unit = static_cast<char16_t>(u);
    const CharBytes c = Utf8CharAt(TextView(&unit, 1), 0);
    entries[u] = AnsiChar{c.length, c.bytes[0], c.bytes[1]};
  }
  return entries;
}

}  // namespace md5twin::platform
