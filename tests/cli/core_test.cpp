// The command line's units: quoting of names, reading of check lines, option parsing, the help,
// wildcards in operands, and the streaming digest the file lines come from.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/checkline.hpp"
#include "core/engines.hpp"
#include "core/explorer.hpp"
#include "core/help.hpp"
#include "core/options.hpp"
#include "core/quoting.hpp"
#include "core/wildcards.hpp"
#include "known_digests.hpp"
#include "reference_md5.hpp"

namespace {

using namespace md5twin::cli;

// Restores the POSIX conventions however a test ends.
struct ConventionsFor {
  // Replaces the conventions for the whole process, so every quoting and check-line call made
  // while the object lives sees them.
  explicit ConventionsFor(const NameConventions& c) { SetNameConventions(c); }
  // Goes back to the default conventions rather than to whatever was set before, so two of these
  // must not be nested: the end of the inner one would drop the outer one's setting as well.
  ~ConventionsFor() { SetNameConventions({}); }
};

// Names and how a message shows them where UTF-8 decides which bytes can be shown; the
// expectations are what md5sum writes in a UTF-8 locale.
const std::vector<std::pair<std::string, std::string>>& MessageQuotingCases() {
  // Position matters: "a#b" stays bare while "#a" is quoted. A name with an apostrophe gets double
  // quotes if nothing else in it forbids them, otherwise the apostrophe is written '\'' between
  // single-quoted parts. Bytes that can't be shown go into a $'...' part, so a, line end, b
  // becomes 'a'$'\n''b'. The last rows cover valid UTF-8 for a control character (C2 85) and
  // sequences that aren't valid: a surrogate (ED A0 80) and an overlong form (E0 80 AF). Literals
  // such as "a\x7f" "b" are split because b would otherwise be read as another hex digit.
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
  // EXPECT rather than ASSERT here: a failed ASSERT would return from the test and leave the UTF-8
  // locale set for the tests that follow.
  for (const auto& [name, quoted] : MessageQuotingCases()) EXPECT_EQ(QuoteForMessage(name), quoted) << name;
  std::setlocale(LC_CTYPE, "C");
}

TEST(QuotingTest, UnicodeNamesJudgedAlikeWithoutTheLocale) {
  // Names from UTF-16 (Windows) are judged by UTF-8 itself, whatever the C locale: the same table.
  const ConventionsFor utf8({.backslashSeparates = false, .utf8Names = true});
  // No locale is set here, so the two-byte é can only come out unescaped because utf8Names is on.
  for (const auto& [name, quoted] : MessageQuotingCases()) EXPECT_EQ(QuoteForMessage(name), quoted) << name;
}

TEST(QuotingTest, BackslashAsFolderSeparator) {
  // On Windows "C:\dir\file.txt" is written as typed, in a digest line and in a message; a name
  // that holds a line end is still escaped, and with it every backslash, so the line reads back.
  const ConventionsFor windows({.backslashSeparates = true, .utf8Names = true});
  // Where the backslash separates folders, it does not by itself call for the escaped form of a
  // digest line.
  for (const char* n : {"C:\\dir\\file.txt", "\\\\server\\share\\f", "dir\\a b", "\\\\?\\C:\\x"})
    EXPECT_FALSE(NeedsLineEscape(n)) << n;
  for (const char* n : {"C:\\a\nb", "a\rb"}) EXPECT_TRUE(NeedsLineEscape(n)) << n;
  // Once a line end forces the escaped form, the separators have to be doubled too. The reader
  // undoes every escape in such a line, and a single backslash before the a would be taken as the
  // start of an unknown one.
  EXPECT_EQ(EscapeName("C:\\a\nb"), "C:\\\\a\\nb");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\dir\\file.txt", "C:\\dir\\file.txt"},
      {"\\\\server\\share\\f", "\\\\server\\share\\f"},
      {"C:\\My Files\\a.txt", "'C:\\My Files\\a.txt'"},
      {"C:\\it's", "\"C:\\it's\""},
      {"dir\\\xc3\xa9\xe2\x82\xac.txt", "dir\\\xc3\xa9\xe2\x82\xac.txt"},
      {"a$b", "'a$b'"},
  };
  for (const auto& [name, quoted] : cases) EXPECT_EQ(QuoteForMessage(name), quoted) << name;
  // What the lines say reads back to the same names.
  ListLayout layout = ListLayout::Undecided;
  // The layout is passed by reference and carried into the next call. This line has two spaces
  // after the digits, so it settles the list as two columns, and the escaped line below is read on
  // those terms.
  const CheckLine plain = ParseCheckLine("900150983cd24fb0d6963f7d28e17f72  C:\\dir\\file.txt", layout);
  EXPECT_EQ(plain.kind, CheckLine::Kind::Entry);
  EXPECT_EQ(plain.name, "C:\\dir\\file.txt");
  // The leading backslash marks the name as escaped. The bare carriage return at the end stands
  // for a CR LF line ending and must not become part of the name; one that belonged to the name
  // would have been written as \r.
  const CheckLine escaped =
      ParseCheckLine("\\900150983cd24fb0d6963f7d28e17f72  " + EscapeName("C:\\a\nb") + "\r", layout);
  EXPECT_EQ(escaped.kind, CheckLine::Kind::Entry);
  EXPECT_EQ(escaped.name, "C:\\a\nb");
}

TEST(QuotingTest, LineEscapesOnlyBackslashNewlineAndCarriageReturn) {
  EXPECT_FALSE(NeedsLineEscape("a b\t'\"$"));
  for (const char* n : {"a\\b", "a\nb", "a\rb"}) EXPECT_TRUE(NeedsLineEscape(n)) << n;
  // The tab comes through unchanged: just the backslash, the newline and the carriage return have
  // an escaped form.
  EXPECT_EQ(EscapeName("x\\y\nz\r\t"), "x\\\\y\\nz\\r\t");
}

TEST(CheckLineTest, Forms) {
  const std::string hex = "900150983cd24fb0d6963f7d28e17f72";
  // Rows with these digits are still compared with the lower-case hex below, so the parser has to
  // return the digest in lower case.
  const std::string HEX = "900150983CD24FB0D6963F7D28E17F72";
  // For rows that are not entries the name is left empty and is not compared.
  struct Case {
    std::string line;
    CheckLine::Kind kind;
    std::string name;
  };
  using K = CheckLine::Kind;
  // In two columns, one separator and one mode character (space or *) follow the digits, and all
  // the rest is the name: " ** a" gives "* a", and three spaces before a give " a". The separator
  // may be a tab. In the MD5 (...) form the name runs to the last closing bracket that fits, so
  // "MD5 (x) = y) = " gives "x) = y". That form may have an empty name, the other may not. The
  // digits must number exactly 32: rows with 31 and 33 are refused.
  const std::vector<Case> cases = {
      {hex + "  a b", K::Entry, "a b"},
      {hex + " *a b", K::Entry, "a b"},
      {hex + " ** a", K::Entry, "* a"},
      {hex + "   a", K::Entry, " a"},
      {hex + "\t a", K::Entry, "a"},
      {hex + "\t*a", K::Entry, "a"},
      {HEX + "  a", K::Entry, "a"},
      {"\t " + hex + "  a", K::Entry, "a"},
      {hex + "  a\r", K::Entry, "a"},
      {hex + "  a\\b", K::Entry, "a\\b"},
      {"\\" + hex + "  a\\\\b\\nc\\rd", K::Entry, "a\\b\nc\rd"},
      {"MD5 (a b) = " + hex, K::Entry, "a b"},
      {"MD5(a b)=" + hex, K::Entry, "a b"},
      {"MD5 (a b)\t=\t" + hex, K::Entry, "a b"},
      {"MD5 (x) = y) = " + hex, K::Entry, "x) = y"},
      {"MD5 () = " + hex, K::Entry, ""},
      {"\\MD5 (a\\\\b) = " + hex, K::Entry, "a\\b"},
      {"", K::Ignored, ""},
      {"# comment", K::Ignored, ""},
      {"  # not a comment", K::Malformed, ""},
      {"   ", K::Malformed, ""},
      {hex + " a", K::Malformed, ""},
      {hex + "\ta", K::Malformed, ""},
      {hex + "  ", K::Malformed, ""},
      {hex, K::Malformed, ""},
      {hex.substr(1) + "  a", K::Malformed, ""},
      {hex + "0  a", K::Malformed, ""},
      {std::string("g") + hex.substr(1) + "  a", K::Malformed, ""},
      {"\\" + hex + "  a\\x", K::Malformed, ""},
      {"\\" + hex + "  a\\", K::Malformed, ""},
      {"MD5  (a) = " + hex, K::Malformed, ""},
      {"MD5\t(a) = " + hex, K::Malformed, ""},
      {"SHA1 (a) = " + hex, K::Malformed, ""},
      {"md5 (a) = " + hex, K::Malformed, ""},
      {"MD5 (a = " + hex, K::Malformed, ""},
      {"MD5 (a) = " + hex + " ", K::Malformed, ""},
      {"MD5 (a) " + hex, K::Malformed, ""},
  };
  // Each line as the first of a list whose layout an earlier line has set to md5sum's own.
  for (const Case& c : cases) {
    // Set afresh for each row, so that no row can influence the next.
    ListLayout layout = ListLayout::TwoColumns;
    const CheckLine r = ParseCheckLine(c.line, layout);
    // A decided layout stays decided, even after a line that would have fitted the other one.
    EXPECT_EQ(layout, ListLayout::TwoColumns) << c.line;
    EXPECT_EQ(r.kind, c.kind) << c.line;
    if (c.kind == K::Entry) {
      EXPECT_EQ(r.name, c.name) << c.line;
      EXPECT_EQ(r.digest, hex) << c.line;
    }
  }
}

// The first line of a list that fits either md5sum's layout or the one-space layout decides which one
// the list is in; later lines are read in that layout only.
TEST(CheckLineTest, FirstFittingLineDecidesTheLayout) {
  const std::string hex = "900150983cd24fb0d6963f7d28e17f72";
  using K = CheckLine::Kind;
  using L = ListLayout;
  // One line of a list with what it must be read as; the name counts for entries only.
  struct Step {
    std::string line;
    K kind;
    std::string name;
  };
  // The lines are fed in order through a single layout variable, and decided is what that variable
  // must hold after the last one.
  struct Case {
    const char* label;
    std::vector<Step> lines;
    L decided;
  };
  // With digits, two spaces and b, both layouts fit, and two columns wins. With digits and two
  // spaces alone, two columns would leave an empty name, so the line can only be one space
  // followed by the name " ". In the junk rows, the g replaces the first digit and append(hex, 1)
  // adds the other 31, so the length is right and only the character is wrong. The row with the
  // bad escape shows that the layout is settled from the shape of the line, before the name is
  // unescaped.
  const std::vector<Case> cases = {
      {"one space",
       {{hex + " a", K::Entry, "a"},
        {hex + "  b", K::Entry, " b"},
        {hex + " *c", K::Entry, "*c"},
        {hex + "  ", K::Entry, " "},
        {hex + "\tdd", K::Entry, "dd"}},
       L::OneSpace},
      {"two columns",
       {{hex + "  a", K::Entry, "a"},
        {hex + " dd", K::Malformed, ""},
        {hex + " *c", K::Entry, "c"},
        {hex + "  ", K::Malformed, ""}},
       L::TwoColumns},
      {"ambiguous first line reads as two columns",
       {{hex + "  b", K::Entry, "b"}, {hex + " a", K::Malformed, ""}},
       L::TwoColumns},
      {"a lone space can only be a one-space name",
       {{hex + "  ", K::Entry, " "}, {hex + "  b", K::Entry, " b"}},
       L::OneSpace},
      {"tab after the digits",
       {{hex + "\tdd", K::Entry, "dd"}, {hex + "\t a", K::Entry, " a"}},
       L::OneSpace},
      {"comments, junk, bad digits and BSD lines decide nothing",
       {{"# " + hex + " a", K::Ignored, ""},
        {"junk", K::Malformed, ""},
        {hex.substr(1) + " a", K::Malformed, ""},
        {std::string(1, 'g').append(hex, 1) + "  a", K::Malformed, ""},
        {hex + " ", K::Malformed, ""},
        {"MD5 (x) = " + hex, K::Entry, "x"},
        {hex + " a", K::Entry, "a"}},
       L::OneSpace},
      {"a line with a bad escape still decides",
       {{"\\" + hex + "  a\\x", K::Malformed, ""}, {hex + " dd", K::Malformed, ""}},
       L::TwoColumns},
      {"escaped one-space line",
       {{"\\" + hex + " d\\\\d", K::Entry, "d\\d"}, {hex + "  a", K::Entry, " a"}},
       L::OneSpace},
  };
  for (const Case& c : cases) {
    // Declared outside the loop over the steps: the decision made by one line has to reach those
    // after it.
    ListLayout layout = ListLayout::Undecided;
    for (const Step& step : c.lines) {
      const CheckLine r = ParseCheckLine(step.line, layout);
      EXPECT_EQ(r.kind, step.kind) << c.label << ": " << step.line;
      if (step.kind == K::Entry) {
        EXPECT_EQ(r.name, step.name) << c.label << ": " << step.line;
      }
    }
    EXPECT_EQ(layout, c.decided) << c.label;
  }
}

TEST(OptionsTest, AcceptedForms) {
  // Long options may be shortened as long as one name fits. In -wj3 the j takes the rest of the
  // cluster as its value. Operands may stand between options, and after "--" even -c is an
  // operand.
  const ParseResult r = ParseArguments(
      {"a", "--che", "--qui", "-wj3", "--ignore", "--", "-c", "-"});
  ASSERT_EQ(r.action, ParseResult::Action::Run) << r.message;
  const Options& o = r.options;
  EXPECT_TRUE(o.check);
  EXPECT_TRUE(o.ignoreMissing);
  EXPECT_EQ(o.jobs, 3u);
  EXPECT_EQ(o.verbosity, Verbosity::Warn);  // the last one given
  EXPECT_EQ(o.operands, (std::vector<std::string>{"a", "-c", "-"}));

  // A value may follow as the next argument or after "=". An empty one after "=" is a text of no
  // bytes and not a missing argument, and "x=y" is kept whole, since it arrives as an argument of
  // its own.
  const ParseResult t = ParseArguments({"--text", "abc", "--text=", "--te", "x=y", "--codepage=932", "f"});
  ASSERT_EQ(t.action, ParseResult::Action::Run) << t.message;
  EXPECT_EQ(t.options.texts, (std::vector<std::string>{"abc", "", "x=y"}));
  EXPECT_EQ(t.options.codePage, 932);
  EXPECT_EQ(t.options.operands, (std::vector<std::string>{"f"}));
}

TEST(OptionsTest, RefusedForms) {
  using A = ParseResult::Action;
  // The ambiguity messages list every option that fits the prefix, so a new option starting with
  // the same letters changes the expected text here. "--t" fits both --tag and --text, while the
  // "--te" accepted above fits just one.
  const std::vector<std::pair<std::vector<std::string>, std::string>> usage = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"-q"}, "invalid option -- 'q'"},
      {{"--s"}, "option '--s' is ambiguous; possibilities: '--self-test' '--status' '--strict'"},
      {{"--ver"}, "option '--ver' is ambiguous; possibilities: '--verbose' '--version'"},
      {{"--t"}, "option '--t' is ambiguous; possibilities: '--tag' '--text'"},
      {{"--text"}, "option '--text' requires an argument"},
      {{"-j"}, "option requires an argument -- 'j'"},
      {{"-j", "two"}, "invalid number of jobs: 'two'"},
      {{"--zero=1"}, "option '--zero' doesn't allow an argument"},
      {{"-c", "--text", "a"}, "the --text option cannot be combined with --check"},
      {{"--codepage", "1252", "f"}, "the --codepage option is meaningful only with --text"},
      {{"--warn", "--status"}, "the --status option is meaningful only when verifying checksums"},
  };
  for (const auto& [args, message] : usage) {
    const ParseResult r = ParseArguments(args);
    EXPECT_EQ(r.action, A::UsageError) << args.front();
    EXPECT_EQ(r.message, message);
  }
  // --text is given as well, so that the code page value itself is what gets refused, not its use
  // without --text. A bad value ends as Fail with exit code 2, which is a different action from
  // the UsageError of the rows above.
  for (const char* cp : {"1", "437", "65000", "x", "", "1252x"}) {
    const ParseResult r = ParseArguments({"--codepage", cp, "--text", "a"});
    EXPECT_EQ(r.action, A::Fail) << cp;
    EXPECT_EQ(r.exitCode, 2) << cp;
  }
  // Help stops the parsing where it stands, as in md5sum.
  EXPECT_EQ(ParseArguments({"--help", "--bogus"}).action, A::Help);
  EXPECT_EQ(ParseArguments({"--self-test", "--bogus"}).action, A::SelfTest);
  // The arguments are taken in order, so an error met before --help wins over it.
  EXPECT_EQ(ParseArguments({"--bogus", "--help"}).action, A::UsageError);
}

// The habits of a system whose shell leaves wildcards to the program (Windows).
Habits WindowsHabits() {
  // Spelled out here so that the Windows behaviour can be tested on any platform; Habits{} stands
  // for the other side.
  return {.expandsWildcards = true, .slashQuestionMarkHelps = true, .utf16Arguments = true, .codePageFromSystem = true};
}

TEST(OptionsTest, SlashQuestionMarkHelpsOnlyWhereTheSystemSaysSo) {
  using A = ParseResult::Action;
  for (const char* help : {"/?", "-?", "-h"}) {
    EXPECT_EQ(ParseArguments({help}, WindowsHabits()).action, A::Help) << help;
    // Help is also recognised after an operand and another option, not just as the first argument.
    EXPECT_EQ(ParseArguments({"a.txt", "-c", help}, WindowsHabits()).action, A::Help) << help;
  }
  // md5sum knows neither -h nor -?.
  for (const char* letter : {"h", "?"}) {
    const ParseResult r = ParseArguments({std::string("-") + letter});
    EXPECT_EQ(r.action, A::UsageError) << letter;
    EXPECT_EQ(r.message, std::string("invalid option -- '") + letter + "'");
  }
  // After "--" it is an operand, as on Linux everywhere: md5sum reads a file of that name.
  for (const auto& [args, habits] : std::vector<std::pair<std::vector<std::string>, Habits>>{
           {{"--", "/?"}, WindowsHabits()}, {{"/?"}, Habits{}}}) {
    // Both rows must end the same way: the first because "--" comes before it, the second because
    // the habits leave /? without a meaning.
    const ParseResult r = ParseArguments(args, habits);
    ASSERT_EQ(r.action, A::Run);
    EXPECT_EQ(r.options.operands, std::vector<std::string>{"/?"});
  }
  // The argument of --text is a text, whatever it looks like.
  const ParseResult t = ParseArguments({"--text", "/?"}, WindowsHabits());
  ASSERT_EQ(t.action, A::Run);
  EXPECT_EQ(t.options.texts, std::vector<std::string>{"/?"});
}

// Sets an environment variable for the life of the object, and restores it.
class EnvironmentFor {
 public:
  EnvironmentFor(const char* name, const std::string& value) : name_(name) {
    // The old value is copied into a string before the variable is changed, because the pointer
    // from getenv may not stay valid after that. An unset variable leaves old_ empty.
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~EnvironmentFor() { Set(old_); }

 private:
  // An empty value removes the variable on both systems: _putenv_s does so by itself, setenv would
  // keep an empty one and therefore needs the separate unsetenv. Unset and empty are thus the same
  // to this class.
  void Set(const std::string& value) {
#ifdef _WIN32
    _putenv_s(name_, value.c_str());
#else
    if (value.empty()) unsetenv(name_); else setenv(name_, value.c_str(), 1);
#endif
  }
  // The pointer is kept and used again in the destructor, so the name must outlive the object; a
  // string literal does.
  const char* name_;
  std::string old_;
};

// Every line of the help, as either system tells it and whatever the code page setting (an unknown
// one is quoted back in full), fits in 79 columns; so does the greeting of a double-click start.
TEST(HelpTest, NoLineWiderThan79Columns) {
  // Returns the width of the widest line and puts that line into the second argument, for the
  // failure message. Of several equally wide lines the first is kept.
  const auto widest = [](const std::string& text, std::string& line) {
    size_t most = 0, start = 0;
    while (start < text.size()) {
      // The last line may lack a line end; find then gives npos, and min brings that back to the
      // end of the text.
      const size_t end = std::min(text.find('\n', start), text.size());
      size_t columns = 0;
      // Counts characters rather than bytes by skipping UTF-8 continuation bytes, those of the
      // form 10xxxxxx: ä takes two bytes and adds one column.
      for (size_t i = start; i < end; ++i) columns += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
      if (columns > most) {
        most = columns;
        line = text.substr(start, end - start);
      }
      start = end + 1;
    }
    return most;
  };
  std::string line;
  // The last setting is a word of 200 characters, which cannot fit on a line and has to be cut,
  // followed by one of 70, which can fit but not next to much else.
  for (const std::string& setting :
       std::vector<std::string>{"", "65001", "1252", "b\xc3\xa4" "d " + std::string(200, 'x') + " " + std::string(70, 'y')}) {
    // Has to exist before HelpText is called, as the text depends on the variable at that moment.
    const EnvironmentFor env("MD5TWIN_ANSI_CODEPAGE", setting);
    for (const Habits& habits : {Habits{}, WindowsHabits()}) {
      const std::string help = HelpText(habits);
      EXPECT_LE(widest(help, line), 79u) << "MD5TWIN_ANSI_CODEPAGE=" << setting << ": " << line;
      EXPECT_EQ(help.back(), '\n');
    }
  }
  EXPECT_LE(widest(DoubleClickGreeting(), line), 79u) << line;
  // The setting is quoted back whole, however it had to be cut.
  const EnvironmentFor env("MD5TWIN_ANSI_CODEPAGE", std::string(100, 'z'));
  std::string joined;
  // Cutting the setting puts line ends and indentation between its pieces. With both removed, the
  // 100 letters must stand together again, so no piece was lost.
  for (const char c : HelpText()) if (c != '\n' && c != ' ') joined += c;
  EXPECT_NE(joined.find(std::string(100, 'z')), std::string::npos);
}

TEST(HelpTest, TellsTheFactsOfEachSystem) {
  const std::string posix = HelpText(), windows = HelpText(WindowsHabits());
  // Each fact must be in one help and absent from the other. One of them contains a line end, so
  // wrapping that paragraph differently makes this test fail even if the words stay the same.
  for (const char* fact : {"code page (GetACP), never the locale", "UTF-16, as Windows passes", "/?", "-h, -?,",
                           "wildcards", "not valid UTF-16 (it holds half\nof a surrogate pair"}) {
    EXPECT_EQ(posix.find(fact), std::string::npos) << fact;
    EXPECT_NE(windows.find(fact), std::string::npos) << fact;
  }
  for (const char* fact : {"LC_CTYPE", "UTF-8, whatever the locale"}) {
    EXPECT_NE(posix.find(fact), std::string::npos) << fact;
    EXPECT_EQ(windows.find(fact), std::string::npos) << fact;
  }
}

// A system that lists folders from a table: pattern -> what the system's own matching finds.
class ListingSystem final : public System {
 public:
  // Keyed by the complete pattern, folder part included.
  std::map<std::string, std::vector<FoundEntry>> listings;
  // Every pattern asked for, in order, so that a test can also prove that the system was left
  // alone.
  std::vector<std::string> asked;

  // Hands the entries back in the order of the table, hidden ones included: sorting and leaving
  // out are up to the code under test.
  std::vector<FoundEntry> FindMatches(const std::string& pattern) override {
    asked.push_back(pattern);
    const auto it = listings.find(pattern);
    return it == listings.end() ? std::vector<FoundEntry>{} : it->second;
  }
  // The overrides from here on give fixed answers and have no part in expanding operands.
  Opened Open(const std::string&) override { return {}; }
  int64_t RegularFileSize(const std::string&) override { return -1; }
  size_t OpenFileLimit() override { return 0; }
  long Read(int, uint8_t*, size_t, int&) override { return 0; }
  void Close(int) override {}
  std::string ErrorText(int) override { return "error"; }
  int Write(Stream, std::string_view) override { return 0; }
  bool IsTerminal(Stream) override { return false; }
  size_t TerminalColumns() override { return 0; }
  unsigned Cores() override { return 1; }
};

TEST(WildcardTest, OperandsExpandedAsAWindowsPortExpandsThem) {
  struct Case {
    const char* label;
    std::string operand;
    std::vector<System::FoundEntry> found;  // what the system finds for the operand, in its order
    std::vector<std::string> expected;
    bool asked = true;  // whether the system is asked at all
  };
  const std::string e = "\xc3\xa9", E = "\xc3\x89";  // é, É
  // Names that differ only in case are put capital first, whatever order the system found them in:
  // b.txt, B.txt becomes B.txt, b.txt. In the row beyond ASCII, comparing bytes would put É (C3
  // 89) before é (C3 A9); ignoring case, the second letters decide, and éa comes before Éb. The
  // system returns bare names, so the folder part is put back in front exactly as it was typed.
  const std::vector<Case> cases = {
      {"sorted by name, case-insensitively", "*.txt",
       {{"b.txt"}, {"C.txt"}, {"a.TXT"}, {"B.txt"}, {"A.txt"}},
       {"A.txt", "a.TXT", "B.txt", "b.txt", "C.txt"}},
      {"case beyond ASCII", "*", {{E + "b"}, {"zz"}, {e + "a"}, {"Z"}, {"ea"}}, {"ea", "Z", "zz", e + "a", E + "b"}},
      {"hidden and system files left out, as dir does", "?.md5",
       {{"h.md5", true}, {"v.md5"}, {"s.md5", true}}, {"v.md5"}},
      {"neither . nor ..", "*", {{"."}, {".."}, {"f"}}, {"f"}},
      {"the folder part as typed", "Sub\\*.txt", {{"y.txt"}, {"X.txt"}}, {"Sub\\X.txt", "Sub\\y.txt"}},
      {"a slash as the folder separator", "../up/f?", {{"f2"}, {"f1"}}, {"../up/f1", "../up/f2"}},
      {"a drive without a folder", "c:*.iso", {{"a.iso"}}, {"c:a.iso"}},
      {"the \\\\?\\ form", "\\\\?\\C:\\d\\*", {{"x"}}, {"\\\\?\\C:\\d\\x"}},
      {"nothing matched: as typed", "*.none", {}, {"*.none"}},
      {"only hidden matched: as typed", "*.h", {{"a.h", true}}, {"*.h"}},
      {"no wildcard", "plain.txt", {}, {"plain.txt"}, false},
      {"standard input", "-", {}, {"-"}, false},
      {"the ? of \\\\?\\ is none", "\\\\?\\C:\\x.txt", {}, {"\\\\?\\C:\\x.txt"}, false},
      {"a wildcard in a folder part only: as typed", "s*\\a.txt", {}, {"s*\\a.txt"}, false},
  };
  for (const Case& c : cases) {
    ListingSystem system;
    // Filed under the operand as typed, so a row with matches passes only if the pattern reaches
    // the system unchanged.
    system.listings[c.operand] = c.found;
    EXPECT_EQ(ExpandOperand(c.operand, system), c.expected) << c.label;
    EXPECT_EQ(system.asked.size(), c.asked ? 1u : 0u) << c.label;
  }
  // Each operand in turn, each pattern's matches sorted on their own.
  ListingSystem system;
  system.listings["b*"] = {{"b2"}, {"B1"}};
  system.listings["a*"] = {{"a"}};
  // The operands keep their order, so the b names stay ahead of a, and a pattern given twice is
  // expanded twice without removing duplicates.
  EXPECT_EQ(ExpandOperands({"b*", "z", "a*", "b*"}, system),
            (std::vector<std::string>{"B1", "b2", "z", "a", "B1", "b2"}));
  // True for a wildcard in a folder part too, although ExpandOperand leaves such an operand as
  // typed. The two answer different questions and cannot stand in for each other.
  EXPECT_TRUE(HoldsWildcard("s*\\a.txt"));
  EXPECT_FALSE(HoldsWildcard("\\\\?\\C:\\a.txt"));
}

TEST(StreamDigestTest, KnownDigestsInReadSizesAroundThePieceLimit) {
  // The file reader hands over chunks of any size; each must be cut into pieces the object takes.
  for (size_t chunk : {size_t{1}, size_t{63}, size_t{32767}, size_t{32768}, size_t{1} << 20}) {
    for (const auto& k : md5twin::testing::KnownDigests()) {
      // One byte at a time means one Feed per byte, so the longer messages are left to the larger
      // chunks.
      if (chunk == 1 && k.message.size() > 4096) continue;
      StreamDigest d;
      const auto* bytes = reinterpret_cast<const uint8_t*>(k.message.data());
      // The last chunk is shortened to what is left. A message of no bytes never reaches Feed, and
      // Finish must cope with that.
      for (size_t at = 0; at < k.message.size(); at += chunk)
        d.Feed(bytes + at, std::min(chunk, k.message.size() - at));
      EXPECT_EQ(d.Finish(), k.md5) << k.name << " in chunks of " << chunk;
    }
  }
}

TEST(StreamDigestTest, MessageBeyondOnePiecePerCall) {
  // 3,000,007 bytes is 91 times 32768 with 18,119 left over, so a single Feed has to cut many
  // pieces and a partial one at the end.
  const std::string big = md5twin::testing::Pattern(3 * 1000 * 1000 + 7);
  StreamDigest d;
  d.Feed(reinterpret_cast<const uint8_t*>(big.data()), big.size());
  EXPECT_EQ(d.Finish(), md5twin::testing::ReferenceMd5(big));
}

// An Explorer entry's path splits into the folder to run in and the name to give md5twin there;
// the options before it stay, and "--" keeps a name starting with "-" a name.
TEST(ExplorerTest, RunsInTheFolderOfThePath) {
  struct Case {
    std::vector<std::string> args;
    std::string folder, name;
    std::vector<std::string> run;
    bool check;
  };
  const std::vector<Case> cases = {
      {{"-c", "C:\\x\\y\\SUMS.md5"}, "C:\\x\\y", "SUMS.md5", {"-c", "--", "SUMS.md5"}, true},
      {{"C:\\x\\-a b.txt"}, "C:\\x", "-a b.txt", {"--", "-a b.txt"}, false},
      {{"-r", "C:\\photos"}, "C:\\", "photos", {"-r", "--", "photos"}, false},
      {{"-r", "D:\\"}, "D:\\", ".", {"-r", "--", "."}, false},
      {{"--check", "\\\\server\\share\\l.md5"}, "\\\\server\\share", "l.md5", {"--check", "--", "l.md5"}, true},
      {{"-c", "--", "Z:/tmp/l.md5"}, "Z:/tmp", "l.md5", {"-c", "--", "l.md5"}, true},
  };
  for (const Case& c : cases) {
    const std::optional<ExplorerRun> r = PlanExplorerRun(c.args);
    // ASSERT, because the checks below look inside the optional, which is empty when no plan could
    // be made.
    ASSERT_TRUE(r.has_value()) << c.args.back();
    EXPECT_EQ(r->folder, c.folder) << c.args.back();
    EXPECT_EQ(r->name, c.name) << c.args.back();
    EXPECT_EQ(r->args, c.run) << c.args.back();
    EXPECT_EQ(r->check, c.check) << c.args.back();
  }
  // No path, or one without a folder: Explorer never gives those.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"-c"}, {"SUMS.md5"}, {"-r", "-x\\y"}})
    EXPECT_FALSE(PlanExplorerRun(args).has_value()) << args.size();
}

TEST(ExplorerTest, ClosingSaysHowItWentAndWaits) {
  // Dereferenced without a check, which is valid only because each of these argument lists ends in
  // a path with a folder.
  const ExplorerRun check = *PlanExplorerRun({"-c", "C:\\x\\SUMS.md5"});
  const ExplorerRun folder = *PlanExplorerRun({"-r", "C:\\x\\photos"});
  const ExplorerRun drive = *PlanExplorerRun({"-r", "D:\\"});
  // The rows point to the plans above, which must outlive the table. The drive's run is on ".",
  // which gives no usable name for a list, so the suggestion there is digests.md5 and not a name
  // built from the operand as in photos.md5.
  const std::vector<std::tuple<const ExplorerRun*, int, std::string>> cases = {
      {&check, 0, "Every file listed in SUMS.md5 is as the list says."},
      {&check, 1, "Not every file listed in SUMS.md5 is as the list says: see above."},
      {&folder, 0, "  cd /d \"C:\\x\"\n  md5twin -r \"photos\" > \"photos.md5\"\n"},
      {&drive, 0, "  md5twin -r \".\" > \"digests.md5\"\n"},
      {&folder, 1, "Not every digest could be computed: see above."},
  };
  for (const auto& [run, code, said] : cases) {
    const std::string text = ExplorerClosing(*run, code);
    EXPECT_NE(text.find(said), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("Press any key to close this window.\n")) << text;
  }
  // After a failure the advice on saving the digests must be gone, as the list would be
  // incomplete.
  EXPECT_EQ(ExplorerClosing(folder, 1).find("save"), std::string::npos);
}

}  // namespace
