// The quoting of names in messages and in lines (core/quoting).
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <utility>
#include <vector>

#include "filework/checkline.hpp"
#include "core/file_work.hpp"
#include "core/quoting.hpp"
#include "platform/ansi.hpp"

namespace {

using namespace md5twin::cli;

const Habits kPosix{};

// Names and how a message shows them where UTF-8 decides which bytes can be shown; the
// expectations are what md5sum writes in a UTF-8 locale.
const std::vector<std::pair<std::string, std::string>>& MessageQuotingCases() {
  static const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain.txt", "plain.txt"},
      {"", "''"},
      {"a b", "'a b'"},
      {"a\\b", "'a\\b'"},
      {"a=b", "'a=b'"},
      {"a:b", "'a:b'"},
      {"a#b", "a#b"},
      {"#a", "'#a'"},
      {"x~", "x~"},
      {"~x", "'~x'"},
      {"{", "'{'"},
      {"{}", "{}"},
      {"it's", "\"it's\""},
      {"#'e", "\"#'e\""},
      {"a'$b", "'a'\\''$b'"},
      {"a'#", "'a'\\''#'"},
      {"'$", "''\\''$'"},
      {"a\"b'c", "'a\"b'\\''c'"},
      {"a\nb", "'a'$'\\n''b'"},
      {"a\\\nb", "'a\\'$'\\n''b'"},
      {"\x01", "''$'\\001'"},
      {"\x01'", "''$'\\001'\\'''"},
      {"a\x7f" "b", "'a'$'\\177''b'"},
      {"a\xff\xfe" "b", "'a'$'\\377\\376''b'"},
      {"\xed\xa0\x80", "''$'\\355\\240\\200'"},
      {"a\xc3", "'a'$'\\303'"},
      {"\xc3\xa9", "\xc3\xa9"},
      {"a'\xc3\xa9", "\"a'\xc3\xa9\""},
      {"\xc3\xa9x y", "'\xc3\xa9x y'"},
      {"tab\tx", "'tab'$'\\t''x'"},
      {"\xc2\x85", "''$'\\302\\205'"},
      {"\xe2\x82\xac", "\xe2\x82\xac"},
      {"\xf0\x9f\x98\x80 x", "'\xf0\x9f\x98\x80 x'"},
      {"\xe0\x80\xaf", "''$'\\340\\200\\257'"},
  };
  return cases;
}

TEST(QuotingTest, MessageNamesQuotedAsAShellNeedsThem) {
  // The locale's character set decides; a C runtime without a UTF-8 locale cannot run this.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale here";
  for (const auto& [name, quoted] : MessageQuotingCases()) EXPECT_EQ(QuoteForMessage(name, kPosix), quoted) << name;
  std::setlocale(LC_CTYPE, "C");
}

TEST(QuotingTest, UnicodeNamesJudgedAlikeWithoutTheLocale) {
  // Names from UTF-16 (Windows) are judged by UTF-8 itself, whatever the C locale: the same table.
  const Habits utf8{.backslashSeparates = false, .utf8Names = true};
  for (const auto& [name, quoted] : MessageQuotingCases()) EXPECT_EQ(QuoteForMessage(name, utf8), quoted) << name;
}

TEST(QuotingTest, BackslashAsFolderSeparator) {
  // On Windows "C:\dir\file.txt" is written as typed, in a digest line and in a message; a name
  // that holds a line end is still escaped, and with it every backslash, so the line reads back.
  const Habits windows{.backslashSeparates = true, .utf8Names = true};
  for (const char* n : {"C:\\dir\\file.txt", "\\\\server\\share\\f", "dir\\a b", "\\\\?\\C:\\x"})
    EXPECT_FALSE(NeedsLineEscape(n, windows)) << n;
  for (const char* n : {"C:\\a\nb", "a\rb"}) EXPECT_TRUE(NeedsLineEscape(n, windows)) << n;
  EXPECT_EQ(EscapeName("C:\\a\nb"), "C:\\\\a\\nb");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\dir\\file.txt", "C:\\dir\\file.txt"},
      {"\\\\server\\share\\f", "\\\\server\\share\\f"},
      {"C:\\My Files\\a.txt", "'C:\\My Files\\a.txt'"},
      {"C:\\it's", "\"C:\\it's\""},
      {"dir\\\xc3\xa9\xe2\x82\xac.txt", "dir\\\xc3\xa9\xe2\x82\xac.txt"},
      {"a$b", "'a$b'"},
  };
  for (const auto& [name, quoted] : cases) EXPECT_EQ(QuoteForMessage(name, windows), quoted) << name;
  // What the lines say reads back to the same names.
  ListLayout layout = ListLayout::Undecided;
  const CheckLine plain = ParseCheckLine("900150983cd24fb0d6963f7d28e17f72  C:\\dir\\file.txt", layout);
  EXPECT_EQ(plain.kind, CheckLine::Kind::Checksum);
  EXPECT_EQ(plain.name, "C:\\dir\\file.txt");
  const CheckLine escaped =
      ParseCheckLine("\\900150983cd24fb0d6963f7d28e17f72  " + EscapeName("C:\\a\nb") + "\r", layout);
  EXPECT_EQ(escaped.kind, CheckLine::Kind::Checksum);
  EXPECT_EQ(escaped.name, "C:\\a\nb");
}

TEST(QuotingTest, WindowsMarksWhatCannotBeShown) {
  // cmd and PowerShell know no $'\ooo': a byte that is no UTF-8 shows as <XX>, a control character
  // or a lone surrogate as <U+XXXX>, inside quotes PowerShell reads ('' for a single quote).
  const Habits windows{.backslashSeparates = true, .utf8Names = true, .markedUnshowable = true};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xDC" "berpr\xFC" "fung ok.txt", "'<DC>berpr<FC>fung ok.txt'"},
      {"C:\\x\\a\nb", "'C:\\x\\a<U+000A>b'"},
      {"\xC2\x81.txt", "'<U+0081>.txt'"},
      {"\xED\xA0\x80", "'<U+D800>'"},
      {"it's\t", "'it''s<U+0009>'"},
      {"a'$b", "'a''$b'"},
      {"it's", "\"it's\""},
      {"\xC3\x9C" "berpr\xC3\xBC" "fung.txt", "\xC3\x9C" "berpr\xC3\xBC" "fung.txt"},
  };
  for (const auto& [name, quoted] : cases) EXPECT_EQ(QuoteForMessage(name, windows), quoted) << name;
}

// Older Windows tools wrote lists in the ANSI code page: a name that is no UTF-8 is read in it
// where the habits say so; valid UTF-8 (also with a lone surrogate, as Windows names may hold)
// and a name the code page cannot read stay as they are.
TEST(QuotingTest, ListNamesInTheAnsiCodePage) {
  md5twin::platform::SetSystemAnsiCodePage(1252);
  const std::string ansi = "\xDC" "berpr\xFC" "fung ok.txt", utf8 = "\xC3\x9C" "berpr\xC3\xBC" "fung ok.txt";
  EXPECT_EQ(NameFromList(ansi, kPosix), ansi);  // POSIX: names are bytes
  const Habits windows{.ansiListNames = true};
  EXPECT_EQ(NameFromList(ansi, windows), utf8);
  for (const std::string& same : {utf8, std::string("\xED\xA0\x80.txt"), std::string("plain")})
    EXPECT_EQ(NameFromList(same, windows), same);
  md5twin::platform::SetSystemAnsiCodePage(932);
  EXPECT_EQ(NameFromList("\x93\xFA\x96\x7B.txt", windows), "\xE6\x97\xA5\xE6\x9C\xAC.txt");
  EXPECT_EQ(NameFromList("a\x93", windows), "a\x93");
  md5twin::platform::SetSystemAnsiCodePage(65001);
  EXPECT_EQ(NameFromList(ansi, windows), ansi);
  md5twin::platform::SetSystemAnsiCodePage(0);
}

TEST(QuotingTest, LineEscapesOnlyBackslashNewlineAndCarriageReturn) {
  EXPECT_FALSE(NeedsLineEscape("a b\t'\"$", kPosix));
  for (const char* n : {"a\\b", "a\nb", "a\rb"}) EXPECT_TRUE(NeedsLineEscape(n, kPosix)) << n;
  EXPECT_EQ(EscapeName("x\\y\nz\r\t"), "x\\\\y\\nz\\r\t");
}

}  // namespace
