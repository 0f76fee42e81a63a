#include <gtest/gtest.h>

#include "platform/ansi.hpp"
#include "platform/errors.hpp"

using namespace platform;

TEST(Ansi, CodePageFollowsTheLocale) {
  const struct { const char* locale; int32_t cp; } cases[] = {
      {"ja_JP.UTF-8", 932}, {"zh_CN.UTF-8", 936}, {"zh_TW.UTF-8", 950}, {"zh_HK", 950}, {"ko_KR.UTF-8", 949},
      {"th_TH", 874},       {"pl_PL.UTF-8", 1250}, {"cs_CZ", 1250},     {"ru_RU.UTF-8", 1251}, {"uk_UA", 1251},
      {"de_DE@euro", 1252}, {"en_US.UTF-8", 1252}, {"C", 1252},         {"POSIX", 1252},       {"", 1252},
      {"C.UTF-8", 1252},    {"el_GR", 1253},       {"tr_TR", 1254},     {"he_IL", 1255},       {"ar_EG", 1256},
      {"lt_LT", 1257},      {"lv_LV", 1257},       {"vi_VN", 1258},     {"sr_RS@latin", 1250}, {"sr_RS", 1251},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePageForLocale(c.locale), c.cp) << c.locale;
}

TEST(Ansi, ConvertsThroughTheCodePage) {
  EXPECT_EQ(TextToAnsi(u"abc\u00E9\u20AC\u00DF", 1252), (std::vector<uint8_t>{'a', 'b', 'c', 0xE9, 0x80, 0xDF}));
  // U+3042 HIRAGANA A is 0x82 0xA0 in code page 932; a lone surrogate and an unmappable character
  // become "?".
  EXPECT_EQ(TextToAnsi(u"A\u3042", 932), (std::vector<uint8_t>{'A', 0x82, 0xA0}));
  EXPECT_EQ(TextToAnsi(std::u16string{u'x', char16_t(0xD800), u'\u4E00'}, 1252),
            (std::vector<uint8_t>{'x', '?', '?'}));
  EXPECT_EQ(AnsiCode(u'\u3042', 932), static_cast<int16_t>(0x82A0 - 65536));
  EXPECT_EQ(AnsiCode(u'\u00E9', 1252), 0xE9);
  EXPECT_EQ(AnsiCode(u'\u0436', 1251), 0xE6);  // zhe
}

TEST(Ansi, OverrideAndUnsupportedCodePages) {
  SetSystemAnsiCodePage(1251);
  EXPECT_EQ(SystemAnsiCodePage(), 1251);
  SetSystemAnsiCodePage(0);
  EXPECT_THROW(SetSystemAnsiCodePage(65001), RuntimeError);
  EXPECT_THROW(AnsiTable::For(437), RuntimeError);
}
