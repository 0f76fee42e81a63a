// Helpers shared by the tests of every subsystem.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <stdexcept>
#include <string_view>

#include "known_digests.hpp"
#include "platform/ansi.hpp"
#include "platform/errors.hpp"
#include "platform/text.hpp"

namespace md5twin::testing {

// Runs `body` and returns the number of the RuntimeError it raised (0 when it raised none).
template <typename F>
int32_t ErrorNumberOf(F&& body) {
  try {
    body();
  } catch (const platform::RuntimeError& e) {
    return e.Number();
  }
  return 0;
}

// A text as UTF-8, for comparisons and test output.
inline std::string Narrow(const platform::Text& t) { return platform::ToUtf8(t); }

// The text whose code page 1252 form is exactly `bytes`: every byte of that code page is some
// character's, so any byte string can be typed as a 1252 text.
inline platform::Text Text1252(std::string_view bytes) {
  static const std::array<char16_t, 256> charOfByte = [] {
    std::array<char16_t, 256> table{};
    std::array<bool, 256> found{};
    const platform::AnsiTable& cp1252 = platform::AnsiTable::For(1252);
    for (uint32_t c = 0; c < 65536; ++c) {
      const platform::AnsiChar& e = cp1252[static_cast<char16_t>(c)];
      // The first character of each byte; "?" only for itself, not for the unmappable ones.
      if (e.length == 1 && !found[e.lead] && (e.lead != '?' || c == u'?')) {
        table[e.lead] = static_cast<char16_t>(c);
        found[e.lead] = true;
      }
    }
    for (bool f : found)
      if (!f) throw std::logic_error("code page 1252 leaves a byte without a character");
    return table;
  }();
  platform::Text text;
  text.reserve(bytes.size());
  for (const char b : bytes) text.push_back(charOfByte[static_cast<uint8_t>(b)]);
  return text;
}

// A code page 1252 text of `n` characters covering every byte value (Pattern's bytes).
inline platform::Text MixedText1252(size_t n) { return Text1252(Pattern(n)); }

}  // namespace md5twin::testing
