// md5twin --text: both engines on a text, each line equal to the reference digest of the text's
// bytes in the chosen ANSI code page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "known_digests.hpp"
#include "process.hpp"
#include "reference_md5.hpp"

namespace {

using md5twin::testing::ProcessResult;
using md5twin::testing::ReferenceMd5;
using md5twin::testing::RunProcess;
using md5twin::testing::TempDir;
using md5twin::testing::Upper;

class TextTest : public ::testing::Test {
 protected:
  ProcessResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    return RunProcess(MD5TWIN_BINARY, "md5twin", args, tmp_.Path(), tmp_.Path(), input);
  }
  TempDir tmp_;
};

struct TextCase {
  std::string label;
  std::string utf8;      // the TEXT as given on the command line
  std::string ansi;      // its bytes in the code page
  std::string codePage;
};

std::vector<TextCase> Cases() {
  std::vector<TextCase> cases = {
      {"empty", "", "", "1252"},
      {"abc", "abc", "abc", "932"},
      {"latin_1252", "\xc3\xa9\xe2\x82\xac", "\xe9\x80", "1252"},              // é €
      {"japanese_932", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\x93\xfa\x96\x7b\x8c\xea", "932"},  // 日本語
      {"japanese_mixed_932", "A\xe6\x97\xa5 b", "A\x93\xfa b", "932"},
  };
  std::string long40k;
  for (int i = 0; i < 40000; ++i) long40k += static_cast<char>('a' + i % 26);
  cases.push_back({"text_40000", long40k, long40k, "1252"});
  // The shared table's entries that can be typed: printable ASCII, short enough for one argument.
  for (const auto& k : md5twin::testing::KnownDigests()) {
    if (k.message.size() > 100000) continue;
    bool printable = true;
    for (char c : k.message) printable = printable && c >= 0x20 && c < 0x7f;
    if (printable) cases.push_back({k.name, k.message, k.message, "1252"});
  }
  return cases;
}

TEST_F(TextTest, BothLinesEqualTheReferenceDigestOfTheAnsiBytes) {
  for (const TextCase& c : Cases()) {
    const ProcessResult r = Run({"--codepage", c.codePage, "--text", c.utf8});
    const std::string expected = Upper(ReferenceMd5(c.ansi));
    EXPECT_EQ(r.out, expected + "\n" + expected + "\n") << c.label;
    EXPECT_EQ(r.err, "") << c.label;
    EXPECT_EQ(r.exitCode, 0) << c.label;
  }
}

TEST_F(TextTest, KnownTableThroughOneRunWithManyTexts) {
  std::vector<std::string> args;
  std::string expected;
  for (const auto& k : md5twin::testing::KnownDigests()) {
    if (k.message.size() > 2000 || k.message.find_first_of(std::string("\0", 1)) != std::string::npos) continue;
    bool printable = true;
    for (char c : k.message) printable = printable && c >= 0x20 && c < 0x7f;
    if (!printable) continue;
    args.push_back("--text");
    args.push_back(k.message);
    expected += Upper(k.md5) + "\n" + Upper(k.md5) + "\n";
  }
  const ProcessResult r = Run(args);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(TextTest, CodePageDecidesTheBytes) {
  // The same é is one byte in 1252 and a byte the code page lacks ('?') in 932.
  const ProcessResult western = Run({"--codepage=1252", "--text", "\xc3\xa9"});
  const ProcessResult japanese = Run({"--codepage=932", "--text", "\xc3\xa9"});
  EXPECT_EQ(western.out.substr(0, 32), Upper(ReferenceMd5("\xe9")));
  EXPECT_NE(japanese.out.substr(0, 32), western.out.substr(0, 32));
}

// A character the code page cannot write is digested as "?", as before, and standard error says
// how many there were and which code page it was; a "?" of the text itself is no such character.
TEST_F(TextTest, CharactersTheCodePageCannotWriteAreCounted) {
  struct Case {
    std::string text, codePage, ansi, said;
  };
  const std::vector<Case> cases = {
      {"a\xe6\x97\xa5" "b?", "1252", "a?b?",
       "md5twin: --text 'a\xe6\x97\xa5" "b?': 1 character that code page 1252 (Western European) cannot write, digested as '?'\n"},
      {"\xc3\xa9\xe6\x97\xa5\xc3\xa9", "932", "?\x93\xfa?",
       "md5twin: --text \xc3\xa9\xe6\x97\xa5\xc3\xa9: 2 characters that code page 932 (Japanese) cannot write, digested as '?'\n"},
      {"what?", "1252", "what?", ""},
      {"\xe6\x97\xa5", "65001", "\xe6\x97\xa5", ""},
  };
  for (const Case& c : cases) {
    const ProcessResult r = Run({"--codepage", c.codePage, "--text", c.text});
    const std::string expected = Upper(ReferenceMd5(c.ansi));
    EXPECT_EQ(r.exitCode, 0) << c.text;
    EXPECT_EQ(r.out, expected + "\n" + expected + "\n") << c.text;
    EXPECT_EQ(r.err, c.said) << c.text;
  }
}

TEST_F(TextTest, InvalidUtf8AndUnknownCodePage) {
  const ProcessResult bad = Run({"--text", "abc", "--text", "a\xff"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.out, "");  // nothing is printed before every text has been found valid
  EXPECT_NE(bad.err.find("not valid UTF-8"), std::string::npos) << bad.err;

  const ProcessResult cp = Run({"--codepage", "437", "--text", "abc"});
  EXPECT_EQ(cp.exitCode, 2);
  EXPECT_EQ(cp.out, "");
  EXPECT_NE(cp.err.find("unknown code page '437'"), std::string::npos) << cp.err;
  EXPECT_NE(cp.err.find("65001"), std::string::npos) << cp.err;  // among the known ones
}

// What `printf %s TEXT | md5sum` prints for the text, upper-cased.
std::string ShellMd5sum(const std::string& text, const std::filesystem::path& dir) {
  const ProcessResult r = RunProcess("/bin/sh", "sh", {"-c", "printf %s \"$1\" | " MD5SUM_BINARY, "sh", text}, dir, dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return Upper(r.out.substr(0, 32));
}

TEST_F(TextTest, Utf8CodePageGivesTheDigestOfMd5sum) {
  std::vector<std::string> texts = {
      "", "abc", "The quick brown fox",
      "h\xc3\xa9llo", "na\xc3\xaf" "ve caf\xc3\xa9 \xc3\x85ngstr\xc3\xb6m \xc5\x81\xc3\xb3" "d\xc5\xba",  // accents
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe4\xb8\xad\xe6\x96\x87 \xed\x95\x9c\xea\xb5\xad\xec\x96\xb4",  // CJK
      "\xf0\x9f\x98\x80\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa",        // emoji: pairs
      "\xe2\x82\xac\xef\xbf\xbf\xc2\x80\xf4\x8f\xbf\xbf",                                      // edges of each length
      std::string(20, 'x') + "\xf0\x9f\x98\x80" + std::string(33, 'y'),                  // a pair across byte 56
  };
  // And all of them together, many times over: 40 KB, past the 32,767 bytes of one streaming call.
  std::string all;
  while (all.size() < 40000)
    for (const std::string& t : texts) all += t;
  texts.push_back(all);
  std::vector<std::string> args = {"--codepage", "65001"};
  std::string expected;
  for (const std::string& t : texts) {
    const std::string reference = ShellMd5sum(t, tmp_.Path());
    const ProcessResult r = Run({"--text", t, "--codepage", "65001"});
    EXPECT_EQ(r.out, reference + "\n" + reference + "\n") << t;
    EXPECT_EQ(r.err, "") << t;
    EXPECT_EQ(r.exitCode, 0) << t;
    args.push_back("--text=" + t);
    expected += reference + "\n" + reference + "\n";
  }
  // The same through MD5TWIN_ANSI_CODEPAGE, all in one run.
  args.erase(args.begin(), args.begin() + 2);
  args.insert(args.begin(), {"MD5TWIN_ANSI_CODEPAGE=65001", MD5TWIN_BINARY});
  const ProcessResult env = RunProcess("/usr/bin/env", "env", args, tmp_.Path(), tmp_.Path());
  EXPECT_EQ(env.out, expected);
  EXPECT_EQ(env.exitCode, 0);
}

TEST_F(TextTest, VerboseNamesTheCodePageOnStandardError) {
  const std::string abc = Upper(ReferenceMd5("abc"));
  const ProcessResult given = Run({"--verbose", "--codepage", "65001", "--text", "abc"});
  EXPECT_EQ(given.out, abc + "\n" + abc + "\n");
  EXPECT_EQ(given.err, "md5twin: --text: code page 65001 (UTF-8), from --codepage\n");
  const ProcessResult fromEnv = RunProcess("/usr/bin/env", "env",
      {"-u", "LC_ALL", "-u", "LC_CTYPE", "LANG=ja_JP.UTF-8", "MD5TWIN_ANSI_CODEPAGE=", MD5TWIN_BINARY, "--verbose", "--text", "abc"},
      tmp_.Path(), tmp_.Path());
  EXPECT_EQ(fromEnv.err, "md5twin: --text: code page 932 (Japanese), from LANG=ja_JP.UTF-8\n");
  // --help says which code page --text takes, within its 79 columns.
  const ProcessResult help = RunProcess("/usr/bin/env", "env", {"MD5TWIN_ANSI_CODEPAGE=65001", MD5TWIN_BINARY, "--help"},
                                        tmp_.Path(), tmp_.Path());
  EXPECT_NE(help.out.find("Taken now: 65001 (UTF-8), from\n" + std::string(26, ' ') + "MD5TWIN_ANSI_CODEPAGE=65001\n"),
            std::string::npos)
      << help.out;
}

TEST_F(TextTest, TextsComeBeforeFilesAndStandardInputOnlyWhenAsked) {
  md5twin::testing::WriteWhole(tmp_.Path() / "f", "x");
  const std::string abc = Upper(ReferenceMd5("abc"));
  // No FILE: standard input is left alone.
  const ProcessResult alone = Run({"--text", "abc"}, "ignored");
  EXPECT_EQ(alone.out, abc + "\n" + abc + "\n");
  // FILEs, "-" among them, follow the texts; a missing one makes the exit code 1.
  const ProcessResult mixed = Run({"f", "--text", "abc", "-", "gone"}, "in");
  EXPECT_EQ(mixed.out, abc + "\n" + abc + "\n" + ReferenceMd5("x") + "  f\n" + ReferenceMd5("in") + "  -\n");
  EXPECT_EQ(mixed.err, "md5twin: gone: No such file or directory\n");
  EXPECT_EQ(mixed.exitCode, 1);
}

}  // namespace
