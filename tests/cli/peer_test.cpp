// md5twin against GNU md5sum: for each case both programs run with the same arguments, standard
// input and files, and must write the same bytes to standard output, the same to standard error
// (with the program's name swapped) and exit with the same code.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "known_digests.hpp"
#include "platform/text.hpp"
#include "process.hpp"

namespace {

using md5twin::testing::AsMd5twin;
using md5twin::testing::Pattern;
using md5twin::testing::ProcessResult;
using md5twin::testing::Repeat;
using md5twin::testing::RunProcess;
using md5twin::testing::TempDir;
using md5twin::testing::WriteWhole;

struct PeerCase {
  const char* label;
  std::vector<std::string> args;
  std::string input = "";
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.label; }

// The files every case sees. Names hold a space, a backslash, a newline and bytes that are not UTF-8.
const std::vector<std::pair<std::string, std::string>>& Fixture() {
  static const std::vector<std::pair<std::string, std::string>> files = {
      {"empty", ""},
      {"one", "x"},
      {"b55", Repeat('a', 55)},
      {"b56", Repeat('a', 56)},
      {"b64", Repeat('a', 64)},
      {"b65", Repeat('a', 65)},
      {"mib", Pattern(1 << 20)},
      {"with space.txt", "hello\n"},
      {"back\\slash", "b"},
      {"new\nline", "n"},
      {"cr\rname", "r"},
      {"\xff\xfe-latin1-\xe9", "l"},
  };
  return files;
}

// Names where md5sum's layout of a checksum line and the one-space layout differ.
const std::vector<std::pair<std::string, std::string>>& OneSpaceFiles() {
  static const std::vector<std::pair<std::string, std::string>> files = {
      {"a", "a\n"}, {" b", "b\n"}, {"*c", "c\n"}, {"dd", "d\n"}, {" ", "s\n"}};
  return files;
}

std::vector<std::string> AllNames() {
  std::vector<std::string> names;
  for (const auto& f : Fixture()) names.push_back(f.first);
  return names;
}

std::vector<std::string> With(std::vector<std::string> front, const std::vector<std::string>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// md5twin's arguments with the engine of this run of the suite in front.
std::vector<std::string> Ours(const std::vector<std::string>& args) { return With(md5twin::testing::EngineArgs(), args); }

class PeerTest : public ::testing::TestWithParam<PeerCase> {
 protected:
  void SetUp() override {
    work_ = tmp_.Path() / "work";
    scratch_ = tmp_.Path() / "scratch";
    std::filesystem::create_directories(work_);
    std::filesystem::create_directories(scratch_);
    for (const auto& [name, bytes] : Fixture()) WriteWhole(work_ / name, bytes);
    std::filesystem::create_directory(work_ / "adir");

    // Lists written by md5sum itself, and damaged copies of them.
    const std::string good = Md5sum(AllNames());
    ASSERT_FALSE(good.empty());
    WriteWhole(work_ / "good.md5", good);
    WriteWhole(work_ / "tag.md5", Md5sum(With({"--tag"}, AllNames())));
    std::string changed = good;
    changed[0] = changed[0] == '0' ? '1' : '0';
    WriteWhole(work_ / "changed.md5", changed);
    const std::string zeros(32, '0');
    WriteWhole(work_ / "missing.md5", good + zeros + "  gone\n");
    WriteWhole(work_ / "malformed.md5", "not a checksum line\n" + good + zeros + " x\n");
    WriteWhole(work_ / "mixed.md5", changed + zeros + "  gone\n" + "junk\n" + zeros + "  adir\n");
    WriteWhole(work_ / "onlygone.md5", zeros + "  gone\n");
    WriteWhole(work_ / "nothing.md5", "junk\n\n# comment\n");

    for (const auto& [name, bytes] : OneSpaceFiles()) WriteWhole(work_ / name, bytes);
  }


  std::string Md5sum(const std::vector<std::string>& args) {
    return RunProcess(MD5SUM_BINARY, "md5sum", args, work_, scratch_).out;
  }

  TempDir tmp_;
  std::filesystem::path work_, scratch_;
};

TEST_P(PeerTest, SameBytesAndExitCodeAsMd5sum) {
  const PeerCase& c = GetParam();
  const ProcessResult expected = RunProcess(MD5SUM_BINARY, "md5sum", c.args, work_, scratch_, c.input);
  const ProcessResult actual = RunProcess(MD5TWIN_BINARY, "md5twin", Ours(c.args), work_, scratch_, c.input);
  EXPECT_EQ(actual.out, expected.out);
  EXPECT_EQ(actual.err, AsMd5twin(expected.err));
  EXPECT_EQ(actual.exitCode, expected.exitCode);
}

const std::string kStdinText = "standard input\n";

INSTANTIATE_TEST_SUITE_P(
    Files, PeerTest,
    ::testing::Values(
        PeerCase{"all_files", AllNames()},
        PeerCase{"tag", With({"--tag"}, AllNames())},
        PeerCase{"zero", With({"-z"}, AllNames())},
        PeerCase{"zero_tag", With({"--tag", "-z"}, AllNames())},
        PeerCase{"binary", With({"-b"}, AllNames())},
        PeerCase{"text_mode", With({"-t"}, AllNames())},
        PeerCase{"stdin_implicit", {}, kStdinText},
        PeerCase{"stdin_dash_twice", {"-", "one", "-"}, kStdinText},
        PeerCase{"stdin_tag", {"--tag"}, kStdinText},
        PeerCase{"missing_and_directory", {"one", "gone", "adir", "with space.txt", "gone too", "new\nmissing"}},
        PeerCase{"options_after_operands", {"one", "--tag", "empty"}},
        PeerCase{"double_dash", {"--", "-", "one"}, kStdinText},
        PeerCase{"slash_question_mark_is_a_name", {"one", "/?"}}),
    [](const ::testing::TestParamInfo<PeerCase>& i) { return std::string(i.param.label); });

INSTANTIATE_TEST_SUITE_P(
    Check, PeerTest,
    ::testing::Values(
        PeerCase{"written_by_md5sum", {"-c", "good.md5"}},
        PeerCase{"bsd_lines", {"-c", "tag.md5"}},
        PeerCase{"changed_digest", {"-c", "changed.md5"}},
        PeerCase{"missing_file", {"-c", "missing.md5"}},
        PeerCase{"malformed_line", {"-c", "malformed.md5"}},
        PeerCase{"mixed", {"-c", "mixed.md5"}},
        PeerCase{"mixed_warn", {"-c", "-w", "mixed.md5"}},
        PeerCase{"mixed_quiet", {"-c", "--quiet", "mixed.md5"}},
        PeerCase{"mixed_status", {"-c", "--status", "mixed.md5"}},
        PeerCase{"mixed_strict", {"-c", "--strict", "mixed.md5"}},
        PeerCase{"malformed_strict", {"-c", "--strict", "malformed.md5"}},
        PeerCase{"mixed_ignore_missing", {"-c", "--ignore-missing", "mixed.md5"}},
        PeerCase{"only_missing_ignored", {"-c", "--ignore-missing", "onlygone.md5"}},
        PeerCase{"last_verbosity_wins", {"-c", "--status", "-w", "--quiet", "mixed.md5"}},
        PeerCase{"no_proper_lines", {"-c", "-w", "nothing.md5"}},
        PeerCase{"several_lists", {"-c", "good.md5", "nolist.md5", "adir", "changed.md5"}},
        PeerCase{"list_on_stdin", {"-c", "-w"}, "junk\nd41d8cd98f00b204e9800998ecf8427e  empty\n"},
        PeerCase{"escaped_and_bsd_forms", {"-c", "-w"},
                 "\\MD5 (back\\\\slash) = 92eb5ffee6ae2fec3ad71c777531578f\n"
                 "MD5(one)= 9dd4e461268c8034f5c8564e155c67a6\n"
                 "\\9dd4e461268c8034f5c8564e155c67a6  on\\e\n"
                 "  9DD4E461268C8034F5C8564E155C67A6 *one\r\n"
                 "9dd4e461268c8034f5c8564e155c67a6 one\n"
                 "MD5 (one) = 9dd4e461268c8034f5c8564e155c67a6 extra\n"}),
    [](const ::testing::TestParamInfo<PeerCase>& i) { return std::string(i.param.label); });

// Lines of the files a, " b", "*c", dd and " " in md5sum's layout (Two) and in the one-space one (One).
const std::string kA = "60b725f10c9c85c70d97880dfe8191b3", kB = "3b5d5c3712955042212316173ccf37be",
                  kC = "2cd6ee2c70b0bde53fbe6cac3c8b8bb1", kD = "e29311f6f1bf1af907f9ef9f44b8328b",
                  kS = "f4d5d0c0671be202bc241807c243e80b";
std::string One(const std::string& hex, const std::string& name) { return hex + " " + name + "\n"; }
std::string Two(const std::string& hex, const std::string& name) { return hex + "  " + name + "\n"; }
const std::string kOneSpaceList = One(kA, "a") + One(kB, " b") + One(kC, "*c") + One(kD, "dd") + One(kS, " ");

// The first line that fits one of the two layouts decides the list's; " b", "*c" and " " are where
// they differ. Each list with -w and --strict for the counts of improperly formatted lines.
INSTANTIATE_TEST_SUITE_P(
    OneSpaceLayout, PeerTest,
    ::testing::Values(
        PeerCase{"one_space", {"-c"}, kOneSpaceList},
        PeerCase{"one_space_warn", {"-c", "-w"}, kOneSpaceList},
        PeerCase{"one_space_strict", {"-c", "--strict"}, kOneSpaceList},
        PeerCase{"ambiguous_space_first", {"-c", "-w"}, One(kB, " b") + One(kA, "a") + One(kD, "dd") + One(kS, " ")},
        PeerCase{"ambiguous_space_first_strict", {"-c", "--strict"}, One(kB, " b") + One(kA, "a") + One(kS, " ")},
        PeerCase{"ambiguous_star_first", {"-c", "-w", "--strict"}, One(kC, "*c") + One(kA, "a") + One(kB, " b")},
        PeerCase{"lone_space_first", {"-c", "-w"}, One(kS, " ") + One(kB, " b") + One(kC, "*c") + One(kA, "a")},
        PeerCase{"two_columns_first", {"-c", "-w"},
                 Two(kA, "a") + One(kD, "dd") + One(kS, " ") + One(kB, " b") + One(kC, "*c") + Two(kD, "dd")},
        PeerCase{"two_columns_first_strict", {"-c", "--strict"}, Two(kD, "dd") + One(kA, "a") + Two(kS, " ")},
        PeerCase{"undecided_after_junk_and_bsd", {"-c", "-w", "--strict"},
                 "junk\n# c\n\n" + kA.substr(1) + " a\nMD5 (dd) = " + kD + "\n" + One(kD, "dd") + One(kB, " b")},
        PeerCase{"tabs_after_the_digits", {"-c", "-w"},
                 kD + "\tdd\n" + kB + "\t b\n" + kA + "\t\ta\n" + kS + "\t\n" + kS + " \t\n"},
        PeerCase{"tab_then_space_in_two_columns", {"-c", "-w"}, Two(kD, "dd") + kA + "\t a\n" + kA + "\t*a\n" + kD + "\tdd\n"},
        PeerCase{"bad_escape_still_decides", {"-c", "-w"}, "\\" + Two(kA, "a\\x") + One(kD, "dd") + Two(kA, "a")},
        PeerCase{"escaped_one_space", {"-c", "-w"}, "\\" + One(kA, "a\\\\b") + One(kB, " b") + One(kD, "dd")},
        PeerCase{"quiet_and_status", {"-c", "--quiet"}, One(kS, " ") + One(kA, "a") + Two(kA, "a")},
        PeerCase{"one_space_upper_case_crlf", {"-c", "-w"}, "E29311F6F1BF1AF907F9EF9F44B8328B dd\r\n" + One(kA, "a")}),
    [](const ::testing::TestParamInfo<PeerCase>& i) { return std::string(i.param.label); });

// md5sum keeps the layout of the first list for the lists after it; md5twin reads each list in its
// own layout, as if it were checked alone.
TEST_F(PeerTest, EachListDecidesItsOwnLayout) {
  WriteWhole(work_ / "one.md5", kOneSpaceList);
  WriteWhole(work_ / "two.md5", Two(kA, "a") + Two(kD, "dd") + Two(kC, "*c"));
  const ProcessResult oneAlone = RunProcess(MD5SUM_BINARY, "md5sum", {"-c", "one.md5"}, work_, scratch_);
  const ProcessResult twoAlone = RunProcess(MD5SUM_BINARY, "md5sum", {"-c", "two.md5"}, work_, scratch_);
  ASSERT_EQ(oneAlone.exitCode, 0);
  ASSERT_EQ(twoAlone.exitCode, 0);
  for (const auto& lists : {std::vector<std::string>{"one.md5", "two.md5"}, {"two.md5", "one.md5"}}) {
    const ProcessResult both = RunProcess(MD5TWIN_BINARY, "md5twin", Ours(With({"-c"}, lists)), work_, scratch_);
    EXPECT_EQ(both.out, lists[0] == "one.md5" ? oneAlone.out + twoAlone.out : twoAlone.out + oneAlone.out);
    EXPECT_EQ(both.err, "");
    EXPECT_EQ(both.exitCode, 0);
  }
}

// Lists as Windows tools save them: after a byte-order mark, in UTF-8 (Notepad) or in UTF-16
// (PowerShell 5.1's >, little-endian, CRLF). md5twin reads each as md5sum reads the same list in
// UTF-8 without the mark: the same output, messages and exit code. A UTF-16 line that has no UTF-8
// form is improperly formatted, as the line "junk" is for md5sum.
std::string Utf16(const std::string& utf8, bool bigEndian) {
  std::string bytes;
  for (const char16_t u : md5twin::platform::FromUtf8(utf8)) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}
std::string Le(const std::string& utf8) { return Utf16(utf8, false); }
std::string Crlf(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST_F(PeerTest, ListsWithAByteOrderMarkReadAsMd5sumReadsThemWithout) {
  const std::string unicode = "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.txt";  // é, €, and one beyond the BMP
  WriteWhole(work_ / unicode, "u");
  const std::string list = Md5sum({"one", unicode, "empty", "with space.txt"});
  const std::string mixed = list + "junk\n" + std::string(32, '0') + "  gone\n" + Two(kA, "dd");
  const std::string bsd = Md5sum({"--tag", unicode, "one"});
  const std::string bom8 = "\xEF\xBB\xBF", bomLe = "\xFF\xFE", bomBe = "\xFE\xFF";
  const std::string entry = "d41d8cd98f00b204e9800998ecf8427e  empty";
  struct Case {
    const char* label;
    std::vector<std::string> options;
    std::string ours;    // the list md5twin reads
    std::string peers;   // the list md5sum reads
    bool onStdin = false;
  };
  const std::vector<Case> cases = {
      {"UTF-8", {}, bom8 + list, list},
      {"UTF-8, CRLF (Notepad)", {}, bom8 + Crlf(list), Crlf(list)},
      {"UTF-8, a bad line first", {"-w", "--strict"}, bom8 + "junk\n" + list, "junk\n" + list},
      {"UTF-8, on standard input", {"-w"}, bom8 + mixed, mixed, true},
      {"UTF-8, the mark alone", {}, bom8, ""},
      {"UTF-8, a mark after the start stays", {"-w"}, list + bom8 + list, list + bom8 + list},
      {"UTF-16LE, CRLF (PowerShell)", {}, bomLe + Le(Crlf(list)), Crlf(list)},
      {"UTF-16BE", {}, bomBe + Utf16(list, true), list},
      {"UTF-16LE, BSD lines", {"-w"}, bomLe + Le(bsd), bsd},
      {"UTF-16LE, failures of every kind", {"-w"}, bomLe + Le(Crlf(mixed)), Crlf(mixed)},
      {"UTF-16LE, on standard input", {"--quiet"}, bomLe + Le(mixed), mixed, true},
      {"UTF-16LE, no newline at the end", {}, bomLe + Le(entry), entry},
      {"UTF-16LE, a lone surrogate", {"-w", "--strict"},
       bomLe + Le(list) + Le(entry) + std::string("\x00\xD8", 2) + Le("\n" + entry + "\n"),
       list + "junk\n" + entry + "\n"},
      {"UTF-16BE, a lone low surrogate", {"-w"}, bomBe + Utf16(entry + "\n", true) + "\xDC\x00" + Utf16("x\n", true),
       entry + "\njunk\n"},
      {"UTF-16LE, an odd byte at the end", {"-w"}, bomLe + Le(list) + "x", list + "junk"},
      {"UTF-16LE, the mark alone", {}, bomLe, ""},
      {"UTF-16LE without a mark: bytes, as md5sum reads them", {"-w"}, Le(list), Le(list)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = With({"-c"}, c.options);
    if (!c.onStdin) args.push_back("list.md5");
    WriteWhole(work_ / "list.md5", c.peers);
    const ProcessResult expected =
        RunProcess(MD5SUM_BINARY, "md5sum", args, work_, scratch_, c.onStdin ? c.peers : std::string());
    WriteWhole(work_ / "list.md5", c.ours);
    const ProcessResult actual =
        RunProcess(MD5TWIN_BINARY, "md5twin", Ours(args), work_, scratch_, c.onStdin ? c.ours : std::string());
    EXPECT_EQ(actual.out, expected.out);
    EXPECT_EQ(actual.err, AsMd5twin(expected.err));
    EXPECT_EQ(actual.exitCode, expected.exitCode);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Usage, PeerTest,
    ::testing::Values(
        PeerCase{"unknown_long", {"--bogus", "one"}},
        PeerCase{"unknown_short", {"-x", "one"}},
        PeerCase{"ambiguous", {"--st", "one"}},
        PeerCase{"argument_refused", {"--check=yes", "one"}},
        PeerCase{"abbreviated", {"--che", "--qui", "good.md5"}},
        PeerCase{"grouped_short", {"-cw", "malformed.md5"}},
        PeerCase{"tag_when_checking", {"-c", "--tag", "good.md5"}},
        PeerCase{"zero_when_checking", {"-c", "-z", "good.md5"}},
        PeerCase{"binary_when_checking", {"-c", "-b", "good.md5"}},
        PeerCase{"tag_in_text_mode", {"--tag", "-t", "one"}},
        PeerCase{"quiet_without_check", {"--quiet", "one"}},
        PeerCase{"ignore_missing_without_check", {"--ignore-missing", "--status", "one"}},
        PeerCase{"strict_without_check", {"--strict", "one"}}),
    [](const ::testing::TestParamInfo<PeerCase>& i) { return std::string(i.param.label); });

// -j changes how many files are digested at once, never what is written.
TEST(ParallelTest, SameOutputWithOneAndTwoJobs) {
  TempDir tmp;
  const auto work = tmp.Path() / "work", scratch = tmp.Path() / "scratch";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(scratch);
  std::vector<std::string> args;
  for (int i = 0; i < 12; ++i) {
    const std::string name = std::string("f") + std::to_string(i);
    // Sizes that differ widely, so that later files are often done before earlier ones.
    WriteWhole(work / name, Pattern(static_cast<size_t>((i % 3 == 0 ? 300000 : 100) + i)));
    args.push_back(name);
  }
  args.insert(args.begin() + 5, "gone");
  args.insert(args.begin() + 8, "-");
  const ProcessResult one = RunProcess(MD5TWIN_BINARY, "md5twin", Ours(With({"-j", "1"}, args)), work, scratch, "in");
  const ProcessResult two = RunProcess(MD5TWIN_BINARY, "md5twin", Ours(With({"-j", "2"}, args)), work, scratch, "in");
  const ProcessResult peer = RunProcess(MD5SUM_BINARY, "md5sum", args, work, scratch, "in");
  EXPECT_EQ(two.out, one.out);
  EXPECT_EQ(two.err, one.err);
  EXPECT_EQ(two.exitCode, one.exitCode);
  EXPECT_EQ(one.out, peer.out);

  WriteWhole(work / "list.md5", peer.out + "junk\n");
  const ProcessResult check1 = RunProcess(MD5TWIN_BINARY, "md5twin", Ours({"-j1", "-c", "-w", "list.md5"}), work, scratch);
  const ProcessResult check2 = RunProcess(MD5TWIN_BINARY, "md5twin", Ours({"--jobs=2", "-c", "-w", "list.md5"}), work, scratch);
  EXPECT_EQ(check2.out, check1.out);
  EXPECT_EQ(check2.err, check1.err);
  EXPECT_EQ(check2.exitCode, check1.exitCode);
}

// Many more files than all workers' lanes hold, of lengths around a block's and a lane buffer's
// edges and at random, with missing files, directories (a read error) and repeated names between
// them: each lane takes file after file, and what is written stays md5sum's, in md5sum's order, in
// file mode and in check mode, whatever the number of threads.
TEST(ParallelTest, ManyFilesThroughTheLanesAsMd5sum) {
  TempDir tmp;
  const auto work = tmp.Path() / "work", scratch = tmp.Path() / "scratch";
  std::filesystem::create_directories(work / "adir");
  std::filesystem::create_directories(scratch);
  const size_t edges[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 129, 16383, 16384, 16385, 32768, 32769, 100000};
  std::mt19937 rng(13);
  std::vector<std::string> args;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "f" + std::to_string(i);
    const size_t size = i < 18 ? edges[i] : i % 50 == 7 ? (1u << 20) + rng() % 4096 : rng() % (i % 3 == 0 ? 70000 : 300);
    std::string bytes = Pattern(size + 1).substr(1);
    for (char& b : bytes) b = static_cast<char>(b ^ static_cast<char>(i));
    WriteWhole(work / name, bytes);
    args.push_back(name);
    if (i % 37 == 5) args.push_back("gone" + std::to_string(i));
    if (i % 61 == 11) args.push_back("adir");
    if (i % 83 == 2) args.push_back("f1");
  }
  const ProcessResult peer = RunProcess(MD5SUM_BINARY, "md5sum", args, work, scratch);
  ASSERT_NE(peer.exitCode, 0);
  for (const char* jobs : {"1", "2", "3"}) {
    const ProcessResult ours = RunProcess(MD5TWIN_BINARY, "md5twin", Ours(With({"-j", jobs}, args)), work, scratch);
    EXPECT_EQ(ours.out, peer.out) << "-j " << jobs;
    EXPECT_EQ(ours.err, AsMd5twin(peer.err)) << "-j " << jobs;
    EXPECT_EQ(ours.exitCode, peer.exitCode) << "-j " << jobs;
  }

  // The list md5sum wrote, with one digest changed and the missing files still listed.
  std::string list = peer.out + std::string(32, '0') + "  gone\n" + std::string(32, '1') + "  adir\n";
  char& last = list[list.find("  f3\n") - 1];
  last = last == '0' ? '1' : '0';
  WriteWhole(work / "list.md5", list);
  const ProcessResult peerCheck = RunProcess(MD5SUM_BINARY, "md5sum", {"-c", "list.md5"}, work, scratch);
  for (const char* jobs : {"1", "2", "3"}) {
    const ProcessResult ours = RunProcess(MD5TWIN_BINARY, "md5twin", Ours({"-j", jobs, "-c", "list.md5"}), work, scratch);
    EXPECT_EQ(ours.out, peerCheck.out) << "-c -j " << jobs;
    EXPECT_EQ(ours.err, AsMd5twin(peerCheck.err)) << "-c -j " << jobs;
    EXPECT_EQ(ours.exitCode, peerCheck.exitCode) << "-c -j " << jobs;
  }
}

// Two md5twin processes write into one pipe, as with `find | xargs -P 2 md5twin`. Each write they
// make must be whole lines that fit a pipe's atomic write, or the other process's output lands in
// the middle of a line. The pipe is made as small as it goes, so that the writers take turns often.
std::string TwoWritersIntoOnePipe(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  fcntl(fds[0], F_SETPIPE_SZ, 4096);  // Linux only; a larger pipe only makes the test weaker
  std::vector<std::string> all{"md5twin"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    if (child == 0) {
      if (dup2(fds[1], 1) < 0 || chdir(dir.c_str()) != 0) _exit(126);
      close(fds[0]);
      close(fds[1]);
      execv(MD5TWIN_BINARY, argv.data());
      _exit(127);
    }
  }
  close(fds[1]);
  std::string out;
  char buffer[1024];  // read in small pieces, so that the writers wait for room
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "\n(a writer failed)\n";
  }
  return out;
}

std::vector<std::string> Records(const std::string& out, char end) {
  std::vector<std::string> records;
  size_t start = 0;
  while (start < out.size()) {
    size_t stop = out.find(end, start);
    if (stop == std::string::npos) stop = out.size() - 1;
    records.push_back(out.substr(start, stop + 1 - start));
    start = stop + 1;
  }
  std::sort(records.begin(), records.end());
  return records;
}

TEST(ParallelTest, TwoProcessesIntoOnePipeKeepEveryLineWhole) {
  TempDir tmp;
  const auto work = tmp.Path() / "work", scratch = tmp.Path() / "scratch";
  std::filesystem::create_directories(work / "t");
  std::filesystem::create_directories(scratch);
  // As `find t t t -type f` lists 500 files: each process writes about 57 KB of lines.
  std::vector<std::string> names;
  for (int i = 1; i <= 500; ++i) {
    names.push_back("t/" + std::to_string(i));
    WriteWhole(work / names.back(), i % 7 == 0 ? "" : std::to_string(i));
  }
  std::vector<std::string> args;
  for (int copy = 0; copy < 3; ++copy) args.insert(args.end(), names.begin(), names.end());
  WriteWhole(work / "list.md5", RunProcess(MD5SUM_BINARY, "md5sum", args, work, scratch).out);

  struct Mode {
    const char* label;
    std::vector<std::string> options;  // md5sum's and md5twin's
    std::vector<std::string> own;      // md5twin's alone
    char end;
  };
  const std::vector<std::string> check{"-c", "list.md5"};
  for (const Mode& mode : {Mode{"lines", args, {}, '\n'}, Mode{"-z", With({"-z"}, args), {}, '\0'},
                           Mode{"--tag", With({"--tag"}, args), {}, '\n'}, Mode{"-j 1", args, {"-j", "1"}, '\n'},
                           Mode{"-c", check, {}, '\n'}, Mode{"-c -j 1", check, {"-j", "1"}, '\n'}}) {
    const ProcessResult alone = RunProcess(MD5SUM_BINARY, "md5sum", mode.options, work, scratch);
    ASSERT_EQ(alone.exitCode, 0) << mode.label;
    const std::vector<std::string> expected = Records(alone.out + alone.out, mode.end);
    const std::vector<std::string> actual = Records(TwoWritersIntoOnePipe(With(mode.own, mode.options), work), mode.end);
    ASSERT_EQ(actual.size(), expected.size()) << mode.label;
    size_t wrong = 0;
    for (size_t i = 0; i < actual.size(); ++i) wrong += actual[i] != expected[i];
    EXPECT_EQ(wrong, 0u) << "records torn or changed with " << mode.label;
  }
}

}  // namespace
