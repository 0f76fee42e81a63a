// The parsing of the arguments (core/options).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/options.hpp"

namespace {

using namespace md5twin::cli;

TEST(OptionsTest, AcceptedForms) {
  // One call covers several rules. "--che", "--qui" and "--ignore" are unique beginnings of long
  // options, and "-wj3" groups -w with a -j whose value 3 is attached. Operands may stand before
  // options. After "--" even "-c" is an operand, so the operands come out as "a", "-c", "-" in the
  // order given.
  const ParseResult r = ParseArguments(
      {"a", "--che", "--qui", "-wj3", "--ignore", "--", "-c", "-"});
  // A failed ASSERT ends the test here and prints the parser's message, so the fields below are
  // not compared after a refused parse.
  ASSERT_EQ(r.action, ParseResult::Action::Run) << r.message;
  const Options& o = r.options;
  EXPECT_TRUE(o.check);
  EXPECT_TRUE(o.ignoreMissing);
  EXPECT_EQ(o.jobs, 3u);
  EXPECT_EQ(o.verbosity, Verbosity::Warn);  // the last one given
  EXPECT_EQ(o.operands, (std::vector<std::string>{"a", "-c", "-"}));

  // A text may be the next argument or follow "=". "--text=" gives an empty text and does not
  // swallow the "--te" after it. "--te" is long enough to be unique, while "--t" could also be
  // --tag.
  const ParseResult t = ParseArguments({"--text", "abc", "--text=", "--te", "x=y", "--codepage=932", "f"});
  ASSERT_EQ(t.action, ParseResult::Action::Run) << t.message;
  EXPECT_EQ(t.options.texts, (std::vector<std::string>{"abc", "", "x=y"}));
  EXPECT_EQ(t.options.codePage, 932);
  EXPECT_EQ(t.options.operands, (std::vector<std::string>{"f"}));
}

TEST(OptionsTest, RefusedForms) {
  using A = ParseResult::Action;
  // Each pair holds the arguments and the exact message expected, so a change of wording or of the
  // order of the possibilities fails the test.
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
  // --text is given too, so the refusal comes from the value and not from the rule that --codepage
  // needs --text. "1252x" would pass a parser that stops at the first character that is not a
  // digit.
  for (const char* cp : {"1", "437", "65000", "x", "", "1252x"}) {
    const ParseResult r = ParseArguments({"--codepage", cp, "--text", "a"});
    EXPECT_EQ(r.action, A::Fail) << cp;
    EXPECT_EQ(r.exitCode, 2) << cp;
  }
  // Help stops the parsing where it stands, as in md5sum.
  EXPECT_EQ(ParseArguments({"--help", "--bogus"}).action, A::Help);
  EXPECT_EQ(ParseArguments({"--self-test", "--bogus"}).action, A::SelfTest);
  // The order is reversed here: the bad option comes first, so its error wins over the later
  // --help.
  EXPECT_EQ(ParseArguments({"--bogus", "--help"}).action, A::UsageError);
}

// The habits of a system whose shell leaves wildcards to the program (Windows).
Habits WindowsHabits() {
  return {.expandsWildcards = true, .slashQuestionMarkHelps = true, .utf16Arguments = true, .codePageFromSystem = true};
}

TEST(OptionsTest, SlashQuestionMarkHelpsOnlyWhereTheSystemSaysSo) {
  using A = ParseResult::Action;
  for (const char* help : {"/?", "-?", "-h"}) {
    EXPECT_EQ(ParseArguments({help}, WindowsHabits()).action, A::Help) << help;
    // Help must also win after an operand and -c, not only as the sole argument.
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
    const ParseResult r = ParseArguments(args, habits);
    ASSERT_EQ(r.action, A::Run);
    EXPECT_EQ(r.options.operands, std::vector<std::string>{"/?"});
  }
  // The argument of --text is a text, whatever it looks like.
  const ParseResult t = ParseArguments({"--text", "/?"}, WindowsHabits());
  // --text takes "/?" as its value before it can count as a request for help, so the action is Run
  // even with the Windows habits.
  ASSERT_EQ(t.action, A::Run);
  EXPECT_EQ(t.options.texts, std::vector<std::string>{"/?"});
}

}  // namespace
