// md5twin against GNU md5sum: for each case both programs run with the same arguments, standard
// input and files, and must write the same bytes to standard output, the same to standard error
// (with the program's name swapped) and exit with the same code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "known_digests.hpp"
#include "process.hpp"

namespace {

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

std::vector<std::string> AllNames() {
  std::vector<std::string> names;
  for (const auto& f : Fixture()) names.push_back(f.first);
  return names;
}

std::vector<std::string> With(std::vector<std::string> front, const std::vector<std::string>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

std::string AsMd5twin(std::string err) {
  // md5sum names itself at the start of each message line and in its "Try ..." hint.
  std::string out;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    end = end == std::string::npos ? err.size() : end + 1;
    std::string line = err.substr(start, end - start);
    if (line.rfind("md5sum: ", 0) == 0) line.replace(0, 6, "md5twin");
    if (line.rfind("Try 'md5sum --help'", 0) == 0) line.replace(5, 6, "md5twin");
    out += line;
    start = end;
  }
  return out;
}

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
  const ProcessResult actual = RunProcess(MD5TWIN_BINARY, "md5twin", c.args, work_, scratch_, c.input);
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
        PeerCase{"double_dash", {"--", "-", "one"}, kStdinText}),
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
  const ProcessResult one = RunProcess(MD5TWIN_BINARY, "md5twin", With({"-j", "1"}, args), work, scratch, "in");
  const ProcessResult two = RunProcess(MD5TWIN_BINARY, "md5twin", With({"-j", "2"}, args), work, scratch, "in");
  const ProcessResult peer = RunProcess(MD5SUM_BINARY, "md5sum", args, work, scratch, "in");
  EXPECT_EQ(two.out, one.out);
  EXPECT_EQ(two.err, one.err);
  EXPECT_EQ(two.exitCode, one.exitCode);
  EXPECT_EQ(one.out, peer.out);

  WriteWhole(work / "list.md5", peer.out + "junk\n");
  const ProcessResult check1 = RunProcess(MD5TWIN_BINARY, "md5twin", {"-j1", "-c", "-w", "list.md5"}, work, scratch);
  const ProcessResult check2 = RunProcess(MD5TWIN_BINARY, "md5twin", {"--jobs=2", "-c", "-w", "list.md5"}, work, scratch);
  EXPECT_EQ(check2.out, check1.out);
  EXPECT_EQ(check2.err, check1.err);
  EXPECT_EQ(check2.exitCode, check1.exitCode);
}

}  // namespace
