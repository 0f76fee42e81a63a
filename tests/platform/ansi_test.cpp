#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ansi.hpp"
#include "platform/errors.hpp"
#include "test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace md5twin::platform;
using md5twin::testing::ErrorNumberOf;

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
  EXPECT_EQ(TextToAnsi(u"\u0436", 1251), (std::vector<uint8_t>{0xE6}));  // zhe
}

TEST(Ansi, OverrideAndUnsupportedCodePages) {
  SetSystemAnsiCodePage(1251);
  EXPECT_EQ(SystemAnsiCodePage(), 1251);
  SetSystemAnsiCodePage(0);
  EXPECT_THROW(SetSystemAnsiCodePage(437), RuntimeError);
  SetSystemAnsiCodePage(65001);
  EXPECT_EQ(SystemAnsiCodePage(), 65001);
  SetSystemAnsiCodePage(0);
  EXPECT_THROW(AnsiTable::For(437), RuntimeError);
}

TEST(Ansi, Utf8CodePageWritesEveryCharacterAsUtf8) {
  // Every character of the BMP and every surrogate pair, against the platform's own UTF-8 writer.
  Text all;
  for (uint32_t c = 0; c < 0xD800; ++c) all.push_back(static_cast<char16_t>(c));
  for (uint32_t c = 0xE000; c < 0x10000; ++c) all.push_back(static_cast<char16_t>(c));
  for (uint32_t high = 0xD800; high <= 0xDBFF; high += 0x3F)
    for (uint32_t low = 0xDC00; low <= 0xDFFF; low += 0x1F) {
      all.push_back(static_cast<char16_t>(high));
      all.push_back(static_cast<char16_t>(low));
    }
  all += u"\xDBFF\xDFFF";
  const std::string utf8 = ToUtf8(all);
  EXPECT_EQ(TextToAnsi(all, 65001), std::vector<uint8_t>(utf8.begin(), utf8.end()));
  EXPECT_EQ(AnsiTable::For(65001).EncodedLength(all), utf8.size());
  // A surrogate without its partner is "?".
  EXPECT_EQ(TextToAnsi(std::u16string{char16_t(0xDC00), char16_t(0xD800)}, 65001), (std::vector<uint8_t>{'?', '?'}));
}

TEST(Ansi, EveryByteOfASingleByteCodePageHasACharacter) {
  // Bytes that no letter owns are written for the C1 control character of the same number.
  EXPECT_EQ(TextToAnsi(u"\u0081\u008D\u008F\u0090\u009D", 1252),
            (std::vector<uint8_t>{0x81, 0x8D, 0x8F, 0x90, 0x9D}));
  // A C1 character whose byte belongs to a letter stays unrepresentable.
  EXPECT_EQ(TextToAnsi(u"\u0080\u0099", 1252), (std::vector<uint8_t>{'?', '?'}));
  for (const int32_t cp : {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874}) {
    const AnsiTable& table = AnsiTable::For(cp);
    std::vector<bool> reached(256);
    for (uint32_t c = 0; c < 65536; ++c)
      if (table[static_cast<char16_t>(c)].length == 1) reached[table[static_cast<char16_t>(c)].lead] = true;
    for (int b = 0x80; b <= 0x9F; ++b) EXPECT_TRUE(reached[static_cast<size_t>(b)]) << "code page " << cp << ", byte " << b;
  }
}

// Names written by older Windows tools are read back through the same tables: every character a
// code page has a form for reads back as itself, a byte that is nobody's form is refused, and so is
// UTF-8 (it is read as UTF-8 elsewhere).
TEST(Ansi, ReadsBackWhatItWrites) {
  for (const int32_t cp : kAnsiCodePages) {
    if (cp == kUtf8CodePage) continue;
    const AnsiTable& table = AnsiTable::For(cp);
    size_t forms = 0;
    for (uint32_t c = 1; c < 65536; ++c) {
      const AnsiChar& e = table[static_cast<char16_t>(c)];
      if (e.length == 1 && e.lead == '?' && c != '?') continue;  // no form of its own
      const std::vector<uint8_t> bytes = table.Encode(std::u16string(1, static_cast<char16_t>(c)));
      Text back;
      ASSERT_TRUE(table.Decode(std::string(bytes.begin(), bytes.end()), back)) << "code page " << cp << ", U+" << std::hex << c;
      ASSERT_EQ(back, std::u16string(1, static_cast<char16_t>(c))) << "code page " << cp << ", U+" << std::hex << c;
      ++forms;
    }
    EXPECT_GE(forms, 200u) << "code page " << cp;
  }
  const std::vector<std::tuple<int32_t, std::string, bool, std::string>> cases = {
      {1252, "\xDC" "berpr\xFC" "fung ok.txt", true, "\xC3\x9C" "berpr\xC3\xBC" "fung ok.txt"},
      {1252, "\x81", true, "\xC2\x81"},
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", true, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {932, "\x81 ", false, ""},                                    // a lead byte, then no trail byte
      {932, "\x93\xFA\x96\x7B.txt", true, "\xE6\x97\xA5\xE6\x9C\xAC.txt"},
      {932, "a\x93", false, ""},                                    // a lead byte cut off
      {65001, "\xDC", false, ""},
  };
  for (const auto& [cp, bytes, readable, utf8] : cases) {
    std::string out = "untouched";
    EXPECT_EQ(AnsiToUtf8(bytes, cp, out), readable) << cp << " " << bytes;
    EXPECT_EQ(out, readable ? utf8 : std::string("untouched")) << cp << " " << bytes;
  }
}

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class Environment {
 public:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    Put(name, value);
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      Put(it->name.c_str(), it->had ? it->value.c_str() : nullptr);
    }
  }

 private:
  // Sets a variable, or removes it for nullptr.
  static void Put(const char* name, const char* value) {
#ifdef _WIN32
    // The C run time's environment, the one getenv reads; an empty value removes the variable,
    // so an empty value cannot be set here.
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
#endif
  }
  struct Saved {
    std::string name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

}  // namespace

#ifdef _WIN32
TEST(Ansi, TheSystemsCodePageUnlessTheEnvironmentNamesOne) {
  Environment env;
  env.Set("MD5TWIN_ANSI_CODEPAGE", nullptr);
  const auto acp = static_cast<int32_t>(GetACP());
  EXPECT_EQ(SystemAnsiCodePage(), IsSupportedCodePage(acp) ? acp : 1252) << "GetACP() " << acp;
  // The locale variables of Linux mean nothing here.
  env.Set("LC_ALL", "ja_JP.UTF-8");
  EXPECT_EQ(SystemAnsiCodePage(), IsSupportedCodePage(acp) ? acp : 1252);
  env.Set("MD5TWIN_ANSI_CODEPAGE", "1251");
  EXPECT_EQ(SystemAnsiCodePage(), 1251);
  SetSystemAnsiCodePage(1253);
  EXPECT_EQ(SystemAnsiCodePage(), 1253);
  SetSystemAnsiCodePage(0);
  EXPECT_EQ(SystemAnsiCodePage(), 1251);
}
#else
TEST(Ansi, EnvironmentOverridesTheLocale) {
  Environment env;
  env.Set("LC_ALL", "ja_JP.UTF-8");
  env.Set("MD5TWIN_ANSI_CODEPAGE", nullptr);
  EXPECT_EQ(SystemAnsiCodePage(), 932);
  env.Set("MD5TWIN_ANSI_CODEPAGE", "1251");
  EXPECT_EQ(SystemAnsiCodePage(), 1251);
  env.Set("MD5TWIN_ANSI_CODEPAGE", "65001");
  EXPECT_EQ(SystemAnsiCodePage(), 65001);
  env.Set("MD5TWIN_ANSI_CODEPAGE", "");  // empty: as if not set
  EXPECT_EQ(SystemAnsiCodePage(), 932);
  // The code page set by the program wins over the environment.
  env.Set("MD5TWIN_ANSI_CODEPAGE", "1251");
  SetSystemAnsiCodePage(1253);
  EXPECT_EQ(SystemAnsiCodePage(), 1253);
  SetSystemAnsiCodePage(0);
  EXPECT_EQ(SystemAnsiCodePage(), 1251);
}

TEST(Ansi, LocaleVariablesInOrder) {
  Environment env;
  env.Set("MD5TWIN_ANSI_CODEPAGE", nullptr);
  env.Set("LC_ALL", nullptr);
  env.Set("LC_CTYPE", "ru_RU.UTF-8");
  env.Set("LANG", "el_GR.UTF-8");
  EXPECT_EQ(SystemAnsiCodePage(), 1251);
  env.Set("LC_CTYPE", nullptr);
  EXPECT_EQ(SystemAnsiCodePage(), 1253);
  env.Set("LC_ALL", "ko_KR.UTF-8");
  EXPECT_EQ(SystemAnsiCodePage(), 949);
  env.Set("LC_ALL", nullptr);
  env.Set("LANG", nullptr);
  EXPECT_EQ(SystemAnsiCodePage(), 1252);
}
#endif

TEST(Ansi, BadEnvironmentValuesRaiseError5) {
  Environment env;
  for (const char* bad : {"abc", "437", "65000", "932x", "-1252", "0", "99999999999"}) {
    env.Set("MD5TWIN_ANSI_CODEPAGE", bad);
    EXPECT_EQ(ErrorNumberOf([] { SystemAnsiCodePage(); }), err::InvalidProcedureCall) << bad;
  }
}

// One table that the Linux and the Windows builds both run: the same text gets the same bytes in
// the same code page on both systems (each UTF-16 unit on its own, no best fit, "?" for what the
// code page cannot write, both bytes of a double-byte character).
TEST(Ansi, SameBytesOnEverySystem) {
  const struct {
    int32_t codePage;
    std::u16string text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {1252, u"abc\u00E9\u20AC\u00DF\u0178", {'a', 'b', 'c', 0xE9, 0x80, 0xDF, 0x9F}},
      // Best fit would write "a" for U+0101 and "C" for U+0106: both are "?".
      {1252, u"\u0101\u0106\u0416\u3042", {'?', '?', '?', '?'}},
      {1252, std::u16string{char16_t(0xD83D), char16_t(0xDE00), char16_t(0xDC00)}, {'?', '?', '?'}},
      {1250, u"\u0159\u0161\u017E\u0107\u0142", {0xF8, 0x9A, 0x9E, 0xE6, 0xB3}},
      {1251, u"\u0416\u0436\u0451\u20AC\u00E9", {0xC6, 0xE6, 0xB8, 0x88, '?'}},
      {1253, u"\u03B1\u03A9\u0386", {0xE1, 0xD9, 0xA2}},
      {1254, u"\u011F\u0131\u015E", {0xF0, 0xFD, 0xDE}},
      {1255, u"\u05D0\u05EA\u20AA", {0xE0, 0xFA, 0xA4}},
      {1256, u"\u0627\u0644\u06AF", {0xC7, 0xE1, 0x90}},
      {1257, u"\u0101\u0117\u017E", {0xE2, 0xEB, 0xFE}},
      {1258, u"\u0103\u01A1\u20AB", {0xE3, 0xF5, 0xFE}},
      {874, u"\u0E01\u0E3F\u20AC", {0xA1, 0xDF, 0x80}},
      {932, u"A\u3042\u6F22\uFF71\u00E9", {'A', 0x82, 0xA0, 0x8A, 0xBF, 0xB1, '?'}},
      {936, u"\u4E2D\u6587\u20AC", {0xD6, 0xD0, 0xCE, 0xC4, 0x80}},
      {949, u"\uD55C\uAE00\u00E9", {0xC7, 0xD1, 0xB1, 0xDB, '?'}},
      {950, u"\u4E2D\u6587\u20AC", {0xA4, 0xA4, 0xA4, 0xE5, 0xA3, 0xE1}},
      // Where the systems' own tables part, Windows' decides. No look-alikes: the yen
      // sign is not the backslash byte, the em dash not the horizontal bar's pair, the overline not
      // the tilde; no base letter with a combining mark for a precomposed letter.
      {932, u"\u00A5\u2014\u203E\u2015\u0080", {'?', '?', '?', 0x81, 0x5C, 0x80}},
      {949, u"\u0080", {0x80}},
      {1258, u"\u00C3\u1EA0\u0103", {'?', '?', 0xE3}},
      {1255, u"\u05BA\uFB1D\u05D0", {0xCA, '?', 0xE0}},
      {950, u"\u2550\u255E\u2561\u256A", {0xF9, 0xF9, 0xF9, 0xE9, 0xF9, 0xEB, 0xF9, 0xEA}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToAnsi(c.text, c.codePage), c.bytes) << "code page " << c.codePage << ": " << ToUtf8(c.text);
  }
}
