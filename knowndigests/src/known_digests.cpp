#include "knowndigests/known_digests.hpp"

#include <array>

#include "platform/text.hpp"

namespace md5twin::knowndigests {
namespace {

// The characters of the bytes 0x80 to 0x9F in code page 1252. The bytes that no letter owns (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 control character of the same number; every byte from
// 0xA0 up is the character of the same number.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t c) {
  uint8_t bytes[4];
  out.append(reinterpret_cast<const char*>(bytes), platform::EncodeUtf8(c, bytes));
}

// The UTF-8 text whose code page 1252 bytes are `bytes`.
std::string Cp1252Text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char b : bytes) {
    const auto byte = static_cast<unsigned char>(b);
    AppendUtf8(text, byte >= 0x80 && byte <= 0x9F ? kCp1252High[byte - 0x80] : char32_t{byte});
  }
  return text;
}

std::string Times(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

KnownDigest Cp1252(std::string name, std::string message, std::string_view md5) {
  std::string text = Cp1252Text(message);
  return KnownDigest{std::move(name), std::move(message), md5, 1252, std::move(text)};
}

KnownDigest Utf8(std::string name, std::string text, std::string_view md5) {
  return KnownDigest{std::move(name), text, md5, 65001, text};
}

}  // namespace

std::string Repeat(char c, size_t n) { return std::string(n, c); }

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
  return s;
}

std::string Upper(std::string_view hex) {
  std::string s(hex);
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

const std::vector<KnownDigest>& KnownDigests() {
  static const std::vector<KnownDigest> table = [] {
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<char>(i);
    return std::vector<KnownDigest>{
        // RFC 1321, appendix A.5
        Cp1252("rfc-empty", "", "d41d8cd98f00b204e9800998ecf8427e"),
        Cp1252("rfc-a", "a", "0cc175b9c0f1b6a831c399e269772661"),
        Cp1252("rfc-abc", "abc", "900150983cd24fb0d6963f7d28e17f72"),
        Cp1252("rfc-message-digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"),
        Cp1252("rfc-alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"),
        Cp1252("rfc-alnum", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
               "d174ab98d277d9f5a5611c2c9f419d9f"),
        Cp1252("rfc-digits", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
               "57edf4a22be3c955ac49da2e2107b67a"),
        // Block boundaries: padding of one byte, a whole extra block, and around them.
        Cp1252("a55", Repeat('a', 55), "ef1772b6dff9a122358552954ad0df65"),
        Cp1252("a56", Repeat('a', 56), "3b0c8ac703f828b04c6c197006d17218"),
        Cp1252("a57", Repeat('a', 57), "652b906d60af96844ebd21b674f35e93"),
        Cp1252("a63", Repeat('a', 63), "b06521f39153d618550606be297466d5"),
        Cp1252("a64", Repeat('a', 64), "014842d480b571495a4a0363793f7367"),
        Cp1252("a65", Repeat('a', 65), "c743a45e0d2e6a95cb859adae0248435"),
        Cp1252("a119", Repeat('a', 119), "8a7bd0732ed6a28ce75f6dabc90e1613"),
        Cp1252("a120", Repeat('a', 120), "5f61c0ccad4cac44c75ff505e1f1e537"),
        Cp1252("a121", Repeat('a', 121), "f6acfca2d47c87f2b14ca038234d3614"),
        Cp1252("a127", Repeat('a', 127), "020406e1d05cdc2aa287641f7ae2cc39"),
        Cp1252("a128", Repeat('a', 128), "e510683b3f5ffe4093d021808bc6ff70"),
        Cp1252("a1000", Repeat('a', 1000), "cabe45dcc9ae5b66ba86600cca6b8ba8"),
        Cp1252("zero64", std::string(64, '\0'), "3b5d3c7d207e37dceeedd301e35e2e58"),
        Cp1252("all-bytes", all, "e2c865db4162bed963bfaa9ef6ac18f0"),
        // Around the 32,767-byte limit of one streaming call, and past it.
        Cp1252("pattern32767", Pattern(32767), "95c2aa59a25ba3610c537670c5b9454e"),
        Cp1252("pattern32768", Pattern(32768), "a9ab613dcfcd605013eccd686ace8922"),
        Cp1252("pattern40000", Pattern(40000), "f8538691d5889b475519b3120a8a1281"),
        Cp1252("pattern1MiB", Pattern(1 << 20), "8f293a2f6c19b345152f7a49bb4c643c"),
        Cp1252("a1000000", Repeat('a', 1000000), "7707d6ae4e027c70eea2a935c2296f21"),
        // Double-byte code pages: every character but the space gives two bytes, and 28
        // characters already fill the 56 bytes that push the length into a second block.
        {"cp932-japanese", "\x93\xfa\x96{\x8c\xea\x82\xcc\x83" "e\x83L\x83X\x83g", "3ff24c71c42863db77cf05d28e2abe08", 932,
         "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88"},
        {"cp932-56-bytes", Times("\x82\xa0", 28), "01fe5dd53ca123a0b560c99927255382", 932, Times("\xe3\x81\x82", 28)},
        {"cp936-chinese", "\xd6\xd0\xce\xc4\xd5\xaa\xd2\xaa", "7590991d2179bd809a08f3bd59e7bc60", 936,
         "\xe4\xb8\xad\xe6\x96\x87\xe6\x91\x98\xe8\xa6\x81"},
        {"cp949-korean", "\xc7\xd1\xb1\xb9\xbe\xee \xbf\xe4\xbe\xe0", "b067bd0d0465d6d2a271618c29c64d6a", 949,
         "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 \xec\x9a\x94\xec\x95\xbd"},
        {"cp950-traditional", "\xc1" "c\xc5\xe9\xa4\xa4\xa4\xe5", "5a11421431856b85949b328972f1be6b", 950,
         "\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87"},
        // UTF-8 (code page 65001): two, three and four bytes a character (a surrogate pair each
        // emoji), and 28 characters of 56 bytes.
        Utf8("utf8-accents", "h\xc3\xa9llo w\xc3\xb6rld, \xc3\xa7" "a va?", "228b9e52bbe1cc6143c48833045b4727"),
        Utf8("utf8-cjk", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "00110af8b4393ef3f72c50be5b332bec"),
        Utf8("utf8-emoji", "\xf0\x9f\x98\x80\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", "99c699f616081e6b3bdc7e0823846219"),
        Utf8("utf8-56-bytes", Times("\xc3\xa9", 28), "20b0102488adc14d6375a20e9e1ed8b3"),
    };
  }();
  return table;
}

}  // namespace md5twin::knowndigests
