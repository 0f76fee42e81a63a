// The one table of known MD5 digests that every engine and the command line are checked against:
// RFC 1321's test suite and our own vectors around block boundaries, the per-call limit of the
// streaming interface and large messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace md5twin::testing {

struct KnownDigest {
  std::string name;     // for test output
  std::string message;  // the bytes (every byte is also a character of code page 1252 text)
  std::string_view md5; // lower-case hex
};

// n copies of `c`.
inline std::string Repeat(char c, size_t n) { return std::string(n, c); }

// The bytes 0, 1, ..., 250, 0, 1, ... (period 251, so no block repeats another).
inline std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
  return s;
}

inline const std::vector<KnownDigest>& KnownDigests() {
  static const std::vector<KnownDigest> table = [] {
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<char>(i);
    return std::vector<KnownDigest>{
        // RFC 1321, appendix A.5
        {"rfc-empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"rfc-a", "a", "0cc175b9c0f1b6a831c399e269772661"},
        {"rfc-abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"rfc-message-digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"rfc-alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"rfc-alnum", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"rfc-digits",
         "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Block boundaries: padding of one byte, a whole extra block, and around them.
        {"a55", Repeat('a', 55), "ef1772b6dff9a122358552954ad0df65"},
        {"a56", Repeat('a', 56), "3b0c8ac703f828b04c6c197006d17218"},
        {"a57", Repeat('a', 57), "652b906d60af96844ebd21b674f35e93"},
        {"a63", Repeat('a', 63), "b06521f39153d618550606be297466d5"},
        {"a64", Repeat('a', 64), "014842d480b571495a4a0363793f7367"},
        {"a65", Repeat('a', 65), "c743a45e0d2e6a95cb859adae0248435"},
        {"a119", Repeat('a', 119), "8a7bd0732ed6a28ce75f6dabc90e1613"},
        {"a120", Repeat('a', 120), "5f61c0ccad4cac44c75ff505e1f1e537"},
        {"a121", Repeat('a', 121), "f6acfca2d47c87f2b14ca038234d3614"},
        {"a127", Repeat('a', 127), "020406e1d05cdc2aa287641f7ae2cc39"},
        {"a128", Repeat('a', 128), "e510683b3f5ffe4093d021808bc6ff70"},
        {"a1000", Repeat('a', 1000), "cabe45dcc9ae5b66ba86600cca6b8ba8"},
        {"zero64", std::string(64, '\0'), "3b5d3c7d207e37dceeedd301e35e2e58"},
        {"all-bytes", all, "e2c865db4162bed963bfaa9ef6ac18f0"},
        // Around the 32,767-byte limit of one streaming call, and past it.
        {"pattern32767", Pattern(32767), "95c2aa59a25ba3610c537670c5b9454e"},
        {"pattern32768", Pattern(32768), "a9ab613dcfcd605013eccd686ace8922"},
        {"pattern40000", Pattern(40000), "f8538691d5889b475519b3120a8a1281"},
        {"pattern1MiB", Pattern(1 << 20), "8f293a2f6c19b345152f7a49bb4c643c"},
        {"a1000000", Repeat('a', 1000000), "7707d6ae4e027c70eea2a935c2296f21"},
    };
  }();
  return table;
}

// The same digest in upper case, as the window and GetValues show it.
inline std::string Upper(std::string_view hex) {
  std::string s(hex);
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace md5twin::testing
