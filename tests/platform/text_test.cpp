#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/errors.hpp"
#include "platform/text.hpp"
#include "test_support.hpp"

using namespace md5twin::platform;

using md5twin::testing::ErrorNumberOf;

TEST(Text, HexTextIsTheBitPatternInUpperCase) {
  const struct {
    int32_t value;
    const char16_t* hex;
  } cases[] = {{0, u"0"},          {9, u"9"},          {31, u"1F"},         {255, u"FF"},
               {0x1000, u"1000"},  {INT32_MAX, u"7FFFFFFF"}, {-1, u"FFFFFFFF"}, {-256, u"FFFFFF00"},
               {INT32_MIN, u"80000000"}};
  for (const auto& c : cases) EXPECT_EQ(HexText(c.value), c.hex) << c.value;
}

TEST(Text, DecimalText) {
  const struct {
    int32_t value;
    const char16_t* text;
  } cases[] = {{0, u"0"}, {42, u"42"}, {-1, u"-1"}, {INT32_MAX, u"2147483647"}, {INT32_MIN, u"-2147483648"}};
  for (const auto& c : cases) EXPECT_EQ(DecimalText(c.value), c.text) << c.value;
}

TEST(Text, UpperAndLowerCase) {
  EXPECT_EQ(UCase(u"abc xyz \u00E9\u00E0\u00FF 09"), u"ABC XYZ \u00C9\u00C0\u0178 09");
  EXPECT_EQ(LCase(u"ABC XYZ \u00C9\u00C0\u0178 09"), u"abc xyz \u00E9\u00E0\u00FF 09");
  EXPECT_EQ(UCase(u"\u0436\u03B1"), u"\u0416\u0391");  // Cyrillic zhe, Greek alpha
  // Simple mapping: sharp s has no one-character capital; surrogates stay as they are.
  EXPECT_EQ(UCase(u"\u00DF"), u"\u00DF");
  // The same on every system, also where a mapping leads to another letter's form: micro sign,
  // dotless i, long s, a title-case digraph, final sigma, Kelvin sign, capital sharp s.
  EXPECT_EQ(UCase(u"\u00B5\u0131\u017F\u01C5\u03C2\u212A\u1E9E"), u"\u039C\u0049\u0053\u01C4\u03A3\u212A\u1E9E");
  EXPECT_EQ(LCase(u"\u00B5\u0130\u01C5\u03C2\u212A\u1E9E\u2126"), u"\u00B5\u0069\u01C6\u03C2\u006B\u00DF\u03C9");
  const Text surrogates{char16_t(0xD83D), char16_t(0xDE00), char16_t(0xDC00)};
  EXPECT_EQ(UCase(surrogates), surrogates);
  EXPECT_EQ(LCase(surrogates), surrogates);
}

TEST(Text, Right) {
  EXPECT_EQ(Right(u"hello", 2), u"lo");
  EXPECT_EQ(Right(u"hello", 0), u"");
  EXPECT_EQ(Right(u"hi", 5), u"hi");
  EXPECT_EQ(ErrorNumberOf([] { Right(u"hi", -1); }), err::InvalidProcedureCall);
}

TEST(Text, Utf8RoundTrip) {
  const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBF";  // a é € U+1F600 U+FFFF
  const Text text = u"a\u00E9\u20AC\U0001F600\uFFFF";
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_EQ(FromUtf8(utf8), text);
  EXPECT_EQ(ToUtf8(text), utf8);
  // A lone surrogate has no UTF-8 form: it is written as U+FFFD.
  EXPECT_EQ(ToUtf8(Text{u'x', char16_t(0xDC00), char16_t(0xD800)}), "x\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(FromAscii("Command1"), u"Command1");
}

TEST(Text, InvalidUtf8IsRejected) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"lone continuation byte", "\x80"},
      {"overlong two-byte form", "\xC0\x80"},
      {"overlong three-byte form", "\xE0\x80\x80"},
      {"overlong four-byte form", "\xF0\x80\x80\x80"},
      {"encoded surrogate", "\xED\xA0\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"truncated sequence", "ab\xE2\x82"},
      {"missing continuation", "\xC3("},
      {"byte 0xFF", "\xFF"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(IsValidUtf8(c.bytes)) << c.what;
    EXPECT_EQ(ErrorNumberOf([&] { FromUtf8(c.bytes); }), err::InvalidProcedureCall) << c.what;
  }
}

// Names that are UTF-16 on their system travel as generalized UTF-8: read back unit for unit, lone
// surrogates included; a stream cut inside a sequence leaves it for the next piece; bytes ToUtf8 never
// writes for a text are no such name.
TEST(Text, GeneralizedUtf8KeepsEveryUtf16Name) {
  const Text names[] = {
      u"plain.txt",
      u"caf\u00E9 \U0001F600",
      Text{u'a', char16_t(0xD800), u'b'},              // a lone high surrogate
      Text{char16_t(0xDC00), char16_t(0xD800)},         // a low one, then a high one at the end
  };
  for (const Text& name : names) {
    const std::string bytes = ToUtf8(name, /*keepLoneSurrogates=*/true);
    EXPECT_TRUE(IsGeneralizedUtf8OfText(bytes)) << bytes;
    EXPECT_EQ(GeneralizedUtf8ToText(bytes), name) << bytes;
  }
  // A byte that starts no sequence reads as U+FFFD, and such bytes are no name.
  EXPECT_EQ(GeneralizedUtf8ToText("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_FALSE(IsGeneralizedUtf8OfText("a\xFF" "b"));
  // A pair written as two three-byte sequences would read back as the pair's character.
  EXPECT_FALSE(IsGeneralizedUtf8OfText("\xED\xA0\xBD\xED\xB8\x80"));
  // Piece by piece: the cut-off sequence waits for the rest.
  size_t used = 0;
  EXPECT_EQ(GeneralizedUtf8ToText("ab\xE2\x82", &used), u"ab");
  EXPECT_EQ(used, 2u);
  EXPECT_EQ(GeneralizedUtf8ToText("\xE2\x82\xAC", &used), u"\u20AC");
  EXPECT_EQ(used, 3u);
  // Without `used` the cut-off bytes are each U+FFFD.
  EXPECT_EQ(GeneralizedUtf8ToText("ab\xE2\x82"), u"ab\uFFFD\uFFFD");
}
