// Test access to the private members of Class1, and helpers shared by the Class1 tests.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "digestclass/Class1.hpp"
#include "known_digests.hpp"
#include "platform/ansi.hpp"
#include "platform/bytearray.hpp"
#include "platform/errors.hpp"
#include "platform/text.hpp"

namespace digestclass {

struct Class1TestAccess {
  using Block = std::array<uint8_t, 64>;
  static std::array<int32_t, 5>& State(Class1& c) { return c.State; }
  static int64_t& ByteCounter(Class1& c) { return c.ByteCounter; }
  static Block& ByteBuffer(Class1& c) { return c.ByteBuffer; }

  static void TransformBlock(Class1& c, const Block& block) { c.TransformBlock(block); }
  static void DecodeBlockWords(int16_t count, std::span<int32_t> words, std::span<const uint8_t> bytes) {
    Class1::DecodeBlockWords(count, words, bytes);
  }
  static int32_t AddTwoWords(int32_t p, int32_t q) { return Class1::AddTwoWords(p, q); }
  static int32_t AddFourWords(int32_t p, int32_t q, int32_t r, int32_t t) { return Class1::AddFourWords(p, q, r, t); }
  static int32_t UnsignedToLong(double v) { return Class1::UnsignedToLong(v); }
  static double LongToUnsigned(int32_t w) { return Class1::LongToUnsigned(w); }
  static platform::Text LongToHexBytes(int32_t w) { return Class1::LongToHexBytes(w); }
  static platform::ByteArray TextToAnsiBytes(const platform::Text& t) { return Class1::TextToAnsiBytes(t); }
};

}  // namespace digestclass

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

inline platform::ByteArray Bytes(std::string_view s, int32_t lower = 0) {
  return platform::ByteArray(std::vector<uint8_t>(s.begin(), s.end()), lower);
}

inline std::string Narrow(const platform::Text& t) { return platform::ToUtf8(t); }

// A text of code page 1252 whose ANSI bytes are exactly `bytes`, or nothing when one of the bytes
// has no character (the code page leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined).
inline std::optional<platform::Text> TextWithAnsiBytes1252(std::string_view bytes) {
  static const std::array<int32_t, 256> charOf = [] {
    std::array<int32_t, 256> map;
    map.fill(-1);
    const platform::AnsiTable& table = platform::AnsiTable::For(1252);
    for (int32_t c = 0; c < 0x10000; ++c) {
      const platform::AnsiChar& a = table[static_cast<char16_t>(c)];
      if (a.length == 1 && map[a.lead] < 0 && !(a.lead == '?' && c != '?')) map[a.lead] = c;
    }
    return map;
  }();
  platform::Text t;
  t.reserve(bytes.size());
  for (unsigned char b : bytes) {
    if (charOf[b] < 0) return std::nullopt;
    t.push_back(static_cast<char16_t>(charOf[b]));
  }
  return t;
}

// A text of code page 1252 with `n` characters of many different bytes (all defined ones).
inline platform::Text MixedText1252(size_t n) {
  std::string bytes = Pattern(n);
  for (char& b : bytes)
    if (!TextWithAnsiBytes1252(std::string_view(&b, 1))) b = 'x';
  return *TextWithAnsiBytes1252(bytes);
}

// OpenSSL's MD5 of `count` zero bytes, streamed.
inline std::string ReferenceMd5OfZeros(int64_t count) {
  static const std::vector<unsigned char> zeros(size_t{1} << 20, 0);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  for (int64_t left = count; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(zeros.size())));
    EVP_DigestUpdate(ctx, zeros.data(), n);
    left -= static_cast<int64_t>(n);
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, out, &len);
  EVP_MD_CTX_free(ctx);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    hex.push_back(kHex[out[i] >> 4]);
    hex.push_back(kHex[out[i] & 15]);
  }
  return hex;
}

}  // namespace md5twin::testing
