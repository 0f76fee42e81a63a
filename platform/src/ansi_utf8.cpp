// Code page 65001 (UTF-8). Nothing here depends on a conversion service: the bytes of a character
// follow from its code alone.
#include "platform/ansi.hpp"

namespace md5twin::platform {
namespace {

constexpr bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

constexpr uint8_t Byte(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }
// A continuation byte: 10xxxxxx with the six bits of `v` above bit `shift`.
constexpr uint8_t Continuation(uint32_t v, int shift) { return Byte(0x80 | ((v >> shift) & 0x3F)); }

}  // namespace

CharBytes Utf8CharAt(TextView text, size_t i) noexcept {
  const uint32_t u = text[i];
  if (u < 0x80) return CharBytes{1, 1, {Byte(u), 0, 0, 0}};
  if (u < 0x800) return CharBytes{1, 2, {Byte(0xC0 | (u >> 6)), Continuation(u, 0), 0, 0}};
  if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
    const uint32_t c = 0x10000 + ((u - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
    return CharBytes{2, 4, {Byte(0xF0 | (c >> 18)), Continuation(c, 12), Continuation(c, 6), Continuation(c, 0)}};
  }
  if (IsHighSurrogate(u) || IsLowSurrogate(u)) return CharBytes{1, 1, {'?', 0, 0, 0}};
  return CharBytes{1, 3, {Byte(0xE0 | (u >> 12)), Continuation(u, 6), Continuation(u, 0), 0}};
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
