// The engines on awkward texts (lone surrogates, NUL characters, a megabyte) and MD5Update on
// lengths and arrays it must refuse or handle at their edges.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/md5.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "class1_test_support.hpp"
#include "digestclass/Class1.hpp"
#include "known_digests.hpp"
#include "platform/ansi.hpp"
#include "platform/bytearray.hpp"
#include "platform/errors.hpp"
#include "reference_md5.hpp"
#include "textdigest/Module2.hpp"

using namespace md5twin;

namespace {

using digestclass::Class1;
using digestclass::Class1TestAccess;
using md5twin::testing::ErrorNumberOf;
using md5twin::testing::ReferenceMd5;
using md5twin::testing::Upper;
using platform::Text;

// Both engines agree with OpenSSL on the text's ANSI bytes, and those are `ansi`.
void ExpectBothEngines(const Text& text, int32_t codePage, const std::string& ansi, const std::string& what) {
  platform::SetSystemAnsiCodePage(codePage);
  const std::vector<uint8_t> bytes = platform::TextToAnsi(text);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ansi) << what;
  const std::string expected = Upper(ReferenceMd5(ansi));
  Class1 object;
  EXPECT_EQ(platform::ToUtf8(platform::UCase(Module2::TextDigest(text, 32))), expected) << what;
  EXPECT_EQ(platform::ToUtf8(object.Md5_String_Calc(text)), expected) << what;
  platform::SetSystemAnsiCodePage(0);
}

TEST(EngineBadInput, LoneSurrogatesAndNulCharacters) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    Text text;
    int32_t codePage;
    std::string ansi;
  } cases[] = {
      {"NUL and lone surrogates between letters", u"a\0b\xD800" u"c\xDC00\0"s, 1252, "a\0b?c?\0"s},
      {"only NUL characters", u"\0\0\0"s, 1252, "\0\0\0"s},
      {"a high surrogate at the end", u"x\xD83D", 1252, "x?"},
      {"a pair in the wrong order", u"\xDE00\xD83D", 1251, "??"},
      {"a whole pair (outside the BMP)", u"\xD83D\xDE00", 1252, "??"},
      {"double-byte characters with NUL and a lone surrogate", u"\x3042\0\xDFFF\x6F22"s, 932, "\x82\xA0\0?\x8A\xBF"s},
      {"NUL in a double-byte code page", u"\0\x4E2D"s, 936, "\0\xD6\xD0"s},
      // Code page 65001: a pair is one character of four bytes, a surrogate without its partner "?".
      {"UTF-8: a whole pair", u"\xD83D\xDE00", 65001, "\xF0\x9F\x98\x80"},
      {"UTF-8: a high surrogate at the end", u"abc\xD83D", 65001, "abc?"},
      {"UTF-8: a low surrogate alone", u"\xDC00z", 65001, "?z"},
      {"UTF-8: a pair in the wrong order", u"\xDE00\xD83D", 65001, "??"},
      {"UTF-8: two high surrogates, then a low one", u"\xD800\xD800\xDC00", 65001, "?\xF0\x90\x80\x80"},
      {"UTF-8: a high surrogate before a letter", u"\xDBFF" u"a\xDBFF\xDFFF", 65001, "?a\xF4\x8F\xBF\xBF"},
      {"UTF-8: NUL, one, two and three bytes, a pair", u"\0\x7F\x80\x7FF\x800\xFFFF\xD800\xDC00"s, 65001,
       "\0\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80"s},
      // A pair that starts where four ASCII characters would fill a word at once.
      {"UTF-8: a pair after four letters", u"abcd\xD83D\xDE00" u"efgh\xD83D", 65001,
       "abcd\xF0\x9F\x98\x80" "efgh?"},
  };
  for (const auto& c : cases) ExpectBothEngines(c.text, c.codePage, c.ansi, c.what);
}

TEST(EngineBadInput, OneMegabyteTexts) {
  const Text western = md5twin::testing::MixedText1252(size_t{1} << 20);
  const std::vector<uint8_t> westernBytes = platform::TextToAnsi(western, 1252);
  ExpectBothEngines(western, 1252, std::string(westernBytes.begin(), westernBytes.end()), "1 MiB in 1252");

  Text japanese;
  for (size_t i = 0; i < (size_t{1} << 19); ++i) japanese.push_back(static_cast<char16_t>(0x3041 + i % 83));
  const std::vector<uint8_t> japaneseBytes = platform::TextToAnsi(japanese, 932);
  ASSERT_EQ(japaneseBytes.size(), size_t{1} << 20);
  ExpectBothEngines(japanese, 932, std::string(japaneseBytes.begin(), japaneseBytes.end()), "1 MiB in 932");

  // Every code unit, paired surrogates and lone ones among them, in code page 65001.
  Text unicode;
  for (size_t i = 0; i < (size_t{1} << 18); ++i) unicode.push_back(static_cast<char16_t>((i * 40503) & 0xFFFF));
  const std::vector<uint8_t> unicodeBytes = platform::TextToAnsi(unicode, 65001);
  ExpectBothEngines(unicode, 65001, std::string(unicodeBytes.begin(), unicodeBytes.end()), "256 Ki units in 65001");
}

// The chaining words of OpenSSL after `bytes`, as GetValues writes them.
std::string ChainingAfter(const std::string& bytes) {
  MD5_CTX ctx;
  MD5_Init(&ctx);
  MD5_Update(&ctx, bytes.data(), bytes.size());
  std::string hex;
  char digits[9];
  for (const MD5_LONG w : {ctx.A, ctx.B, ctx.C, ctx.D}) {
    std::snprintf(digits, sizeof digits, "%02X%02X%02X%02X", w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF, w >> 24);
    hex += digits;
  }
  return hex;
}

TEST(EngineBadInput, Md5UpdateLengthsAndLowerBounds) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const std::string before = "0123456789";  // fed first, so a refusal has a state to keep
  const struct {
    const char* what;
    int32_t length;
    int32_t lower;
    int32_t size;
    int32_t error;     // 0 for none
    int64_t counted;   // how far ByteCounter moves
    int32_t taken;     // how many bytes of the array go in, from index 0
  } cases[] = {
      {"length -1", -1, 0, 10, platform::err::InvalidProcedureCall, 0, 0},
      {"length -64", -64, 0, 10, platform::err::InvalidProcedureCall, 0, 0},
      {"the most negative length", kMin, 0, 10, platform::err::InvalidProcedureCall, 0, 0},
      {"length 0, empty array", 0, 0, 0, 0, 0, 0},
      {"length 0, lower bound 1", 0, 1, 3, 0, 0, 0},
      {"length 0, lower bound -5", 0, -5, 3, 0, 0, 0},
      {"length 32767", 32767, 0, 32767, 0, 32767, 32767},
      {"length 32768", 32768, 0, 32768, platform::err::Overflow, 32768, 0},
      {"length 32768, empty array", 32768, 0, 0, platform::err::Overflow, 32768, 0},
      {"lower bound 1", 3, 1, 10, platform::err::SubscriptOutOfRange, 3, 0},
      {"lower bound -5, all there", 3, -5, 8, 0, 3, 3},
      {"lower bound -5, longer than needed", 100, -5, 200, 0, 100, 100},
      {"lower bound -5, too short", 10, -5, 8, platform::err::SubscriptOutOfRange, 10, 3},
      {"lower bound -5, a block then missing", 100, -5, 80, platform::err::SubscriptOutOfRange, 100, 75},
      {"lower bound 0, one short", 64, 0, 63, platform::err::SubscriptOutOfRange, 64, 63},
  };
  for (const auto& c : cases) {
    Class1 object;
    object.MD5Init();
    object.MD5Update(static_cast<int32_t>(before.size()), md5twin::testing::Bytes(before));
    // Element with index i holds the byte 'A' + (i mod 26), negative indices '#'.
    std::vector<uint8_t> elements(static_cast<size_t>(c.size));
    for (int32_t k = 0; k < c.size; ++k) {
      const int32_t index = c.lower + k;
      elements[static_cast<size_t>(k)] = index < 0 ? '#' : static_cast<uint8_t>('A' + index % 26);
    }
    const platform::ByteArray array(elements, c.lower);
    std::string taken;
    for (int32_t i = 0; i < c.taken; ++i) taken += static_cast<char>('A' + i % 26);

    EXPECT_EQ(ErrorNumberOf([&] { object.MD5Update(c.length, array); }), c.error) << c.what;
    EXPECT_EQ(Class1TestAccess::ByteCounter(object), static_cast<int64_t>(before.size()) + c.counted) << c.what;
    if (c.error == platform::err::Overflow) continue;  // the object describes no message; no bytes were given
    // Whatever went in completed its blocks in the state; the rest waits in the buffer.
    EXPECT_EQ(platform::ToUtf8(object.GetValues()), ChainingAfter(before + taken)) << c.what;
    const size_t waiting = (before.size() + taken.size()) % 64;
    const std::string all = before + taken;
    EXPECT_EQ(std::string(Class1TestAccess::ByteBuffer(object).begin(), Class1TestAccess::ByteBuffer(object).begin() + waiting),
              all.substr(all.size() - waiting))
        << c.what;
    if (c.error == 0) {
      object.MD5Final();
      EXPECT_EQ(platform::ToUtf8(object.GetValues()), Upper(ReferenceMd5(all))) << c.what;
    }
  }
}

}  // namespace
