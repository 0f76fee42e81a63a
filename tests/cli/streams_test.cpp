// md5twin against GNU md5sum where reading files many at once could lose, bend or block them: a low
// limit on open files, FIFOs fed one after another, one stream named twice, and a list on standard
// input that names standard input. Each case is a shell script run once with md5sum and once with
// md5twin at several -j; both must print the same bytes and exit alike, and neither may hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "known_digests.hpp"
#include "process.hpp"

namespace {

namespace fs = std::filesystem;
using md5twin::testing::AsMd5twin;
using md5twin::testing::Pattern;
using md5twin::testing::ProcessResult;
using md5twin::testing::RunWithDeadline;
using md5twin::testing::TempDir;
using md5twin::testing::WriteWhole;

struct StreamCase {
  const char* label;
  std::string script;               // runs the program under test as `run ARGS...`
  std::vector<std::string> jobs;    // md5twin's -j values; "" for its default
  bool crowded = false;             // leaves md5twin (almost) no descriptor to spare
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.label; }

constexpr int kFiles = 200;

// `run` calls the tool (and md5twin with its engine, and with -j when one is given). The script's own commands are
// stopped after 40 s, with everything they started.
const char* const kPrelude = R"(
tool=$1 jobs=$2; shift 2; extra=("$@")
run() { if [ -n "$jobs" ]; then "$tool" "${extra[@]}" -j "$jobs" "$@"; else "$tool" "${extra[@]}" "$@"; fi; }
)";

class StreamTest : public ::testing::TestWithParam<StreamCase> {
 protected:
  // Files of 40 to 70 KB, more than a lane's buffer, so that many are open at once; a 3 MB file; a
  // 1 MiB one to feed a FIFO beyond a pipe's capacity.
  static void SetUpTestSuite() {
    dir_ = new TempDir("streams");
    const fs::path work = dir_->Path() / "work";
    fs::create_directories(work);
    fs::create_directories(dir_->Path() / "scratch");
    for (int i = 1; i <= kFiles; ++i) {
      std::string bytes = Pattern(40000 + static_cast<size_t>(i) * 150);
      for (char& b : bytes) b = static_cast<char>(b ^ static_cast<char>(i));
      WriteWhole(work / ("f" + std::to_string(i)), bytes);
    }
    WriteWhole(work / "r", Pattern(3000000));
    WriteWhole(work / "big", Pattern(1 << 20));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // md5twin runs with the engine of this run of the suite (EngineArgs).
  static ProcessResult Run(const std::string& tool, const std::string& jobs, const std::string& script) {
    std::vector<std::string> argv{"/usr/bin/timeout", "-k", "5", "40", "/bin/bash", "-c", kPrelude + script, "bash",
                                  tool, jobs};
    if (tool != MD5SUM_BINARY)
      for (const std::string& a : md5twin::testing::EngineArgs()) argv.push_back(a);
    return RunWithDeadline(argv, dir_->Path() / "work", dir_->Path() / "scratch", std::chrono::seconds(60));
  }

  static TempDir* dir_;
};

TempDir* StreamTest::dir_ = nullptr;

TEST_P(StreamTest, AsMd5sumWithoutHanging) {
  const StreamCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own checks need descriptors (they read /proc/self/maps) and fail without.
  if (c.crowded) GTEST_SKIP() << "no descriptors to spare for the sanitizers";
#endif
  const ProcessResult peer = Run(MD5SUM_BINARY, "", c.script);
  ASSERT_FALSE(peer.timedOut);
  ASSERT_NE(peer.exitCode, 124) << "md5sum itself hung: " << peer.err;
  for (const std::string& jobs : c.jobs) {
    const ProcessResult ours = Run(MD5TWIN_BINARY, jobs, c.script);
    ASSERT_FALSE(ours.timedOut) << "-j " << jobs;
    ASSERT_NE(ours.exitCode, 124) << "-j " << jobs << ": hung";
    EXPECT_EQ(ours.out, peer.out) << "-j " << jobs;
    EXPECT_EQ(ours.err, AsMd5twin(peer.err)) << "-j " << jobs;
    EXPECT_EQ(ours.exitCode, peer.exitCode) << "-j " << jobs;
  }
}

// Takes every descriptor of a limit of `limit` but the last `free` of them.
std::string Crowded(int limit, int free) {
  const std::string l = std::to_string(limit);
  return "ulimit -n " + l + "; for ((n=3; n<" + l + "; n++)); do eval \"exec $n<f1\"; done; for ((n=" + l + "-" +
         std::to_string(free) + "; n<" + l + "; n++)); do eval \"exec $n<&-\"; done; ";
}

// A check list written line by line into a FIFO, each line only once the answer to the one before
// has come out: a tool that reads on before answering gets no second line and says nothing more.
const std::string kListAnsweredLineByLine =
    "rm -f L O; mkfifo L O; h1=$(md5sum < f1 | cut -c1-32); h2=$(md5sum < f2 | cut -c1-32); "
    "run -c L > O & pid=$!; exec 4<O 3>L; "
    "echo \"$h1  f1\" >&3; read -t 5 -r x <&4; echo \"first: $x\"; "
    "echo \"$h2  f2\" >&3; read -t 5 -r y <&4; echo \"second: $y\"; "
    "exec 3>&-; cat <&4; wait $pid; echo \"exit $?\"";
// A list in a FIFO naming a FIFO whose writer then goes on writing the list.
const std::string kListNamesFifoOfItsWriter =
    "rm -f L q; mkfifo L q; h=$(md5sum < f1 | cut -c1-32); "
    "{ echo \"$h  f1\"; echo \"$h  q\"; cat f1 > q; echo \"$h  f1\"; } > L & run -c L; s=$?; wait; exit $s";

// Files whose size lies: procfs tells 0 and reads /proc/crypto (some 18 KB) 4 KB at a time; the
// others are read whole at once. Digested, and checked from md5sum's own list.
const std::string kProcFiles =
    "p='/proc/crypto /proc/filesystems /proc/iomem'; run $p; echo \"exit $?\"; md5sum $p > proc.md5; run -c proc.md5";

// Lines already finished come out before md5twin waits: before the open of a FIFO named as an
// operand or in a check list, and before each read of --files0-from=- from a pipe. The waiting
// tool's output is a FIFO read line by line: a reader that waits for the first line before it
// feeds the FIFO (or sends the next name) gets it, or says nothing within 5 s.
const std::string kLineBeforeFifoOperand =
    "rm -f ff O; mkfifo ff O; run f1 ff > O & pid=$!; exec 4<O; read -t 5 -r x <&4; echo \"first: $x\"; "
    "printf x > ff; cat <&4; wait $pid; echo \"exit $?\"";
const std::string kLineBeforeFifoInList =
    "rm -f ff O; mkfifo ff O; md5sum f1 > l.md5; echo '9dd4e461268c8034f5c8564e155c67a6  ff' >> l.md5; "
    "run -c l.md5 > O & pid=$!; exec 4<O; read -t 5 -r x <&4; echo \"first: $x\"; "
    "printf x > ff; cat <&4; wait $pid; echo \"exit $?\"";
// md5sum has no --files0-from: it digests each name as it comes, as md5twin must.
const std::string kNamesAnsweredOneByOne =
    "rm -f N O; mkfifo N O; "
    "if [[ $tool == *md5sum ]]; then while IFS= read -r -d '' n; do run \"$n\"; done < N > O & pid=$!; "
    "else run --files0-from=- < N > O & pid=$!; fi; exec 3>N 4<O; "
    "printf 'f1\\0' >&3; read -t 5 -r x <&4; echo \"first: $x\"; "
    "printf 'f2\\0' >&3; read -t 5 -r y <&4; echo \"second: $y\"; "
    "exec 3>&-; cat <&4; wait $pid; echo \"exit $?\"";

// Write errors in md5sum's words: standard output full (the reason only for a -z tail, which
// md5sum writes as it exits), closed (its close fails: the reason), and standard input closed and
// named besides (named before the write error).
const std::string kWriteErrors =
    "run f1 > /dev/full; echo \"exit $?\"; run -z f1 f2 > /dev/full; echo \"exit $?\"; run f1 >&-; echo \"exit $?\"; "
    "run f1 - <&- > /dev/full; echo \"exit $?\"; run - f1 <&- >&-; echo \"exit $?\"; run <&- > /dev/full; echo \"exit $?\"";
// --files0-from in wc's words (md5sum has none): standard input closed, and "-" among its names.
const std::string kFiles0FromAsWc =
    "names() { if [[ $tool == *md5sum ]]; then wc \"$@\" 2>&1 >/dev/null; else run \"$@\" 2>&1 >/dev/null; fi; "
    "echo \"exit $?\"; }; { names --files0-from=- <&-; printf 'f1\\0-\\0f2\\0' | names --files0-from=-; "
    "names --files0-from=- < .; } | sed 's/^[a-z0-9]*: /TOOL: /'";

// The same, one name a line (--files-from), CR LF ended.
const std::string kLinesAnsweredOneByOne =
    "rm -f N O; mkfifo N O; "
    "if [[ $tool == *md5sum ]]; then while IFS=$'\\r' read -r n; do run \"$n\"; done < N > O & pid=$!; "
    "else run --files-from=- < N > O & pid=$!; fi; exec 3>N 4<O; "
    "printf 'f1\\r\\n' >&3; read -t 5 -r x <&4; echo \"first: $x\"; "
    "printf 'f2\\r\\n' >&3; read -t 5 -r y <&4; echo \"second: $y\"; "
    "exec 3>&-; cat <&4; wait $pid; echo \"exit $?\"";

const std::string kEmpty = "d41d8cd98f00b204e9800998ecf8427e";
// A list on standard input that names standard input, in every mode.
const std::string kDashInStdinList = "for mode in '' --strict -w --quiet --status --ignore-missing; do printf '" +
                                     kEmpty + "  -\\n' | run -c $mode; echo \"exit $?\"; done";

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamTest,
    ::testing::Values(
        // At most a quarter of the limit is held open, whatever -j says; no file fails.
        StreamCase{"open_file_limit_64", "ulimit -n 64; run f*", {"1", "2", "16", "1000"}},
        StreamCase{"open_file_limit_20", "ulimit -n 20; run f*", {"", "2", "1000"}},
        StreamCase{"open_file_limit_32_check", "md5sum f* > all.md5; ulimit -n 32; run -c all.md5", {"", "64"}},
        StreamCase{"open_file_limits_16_20_two_lists",
                   "md5sum f1* > l1.md5; md5sum f2* > l2.md5; for n in 16 20; do (ulimit -n $n; run -c l1.md5 l2.md5); "
                   "echo \"exit $?\"; done",
                   {"", "2", "4"}},
        // Descriptors taken by others: an open that finds none free waits for one of ours to close.
        StreamCase{"one_descriptor_free", Crowded(40, 1) + "run f1 /dev/null f2 f* /dev/null", {"", "1", "4"}, true},
        StreamCase{"one_descriptor_free_limit_64", Crowded(64, 1) + "run f*", {"", "1", "2", "4"}, true},
        StreamCase{"one_descriptor_free_limit_16", Crowded(16, 1) + "run f*", {"2", "4"}, true},
        // The one free descriptor is the one the loader needed (none free at all, no program starts):
        // files and a device share it in turn, nothing waits for ever.
        StreamCase{"only_the_loaders_descriptor_free", Crowded(40, 1) + "run f1 f2 f3 /dev/null", {"", "1", "4"}, true},
        // FIFOs are opened in their turn: the writer feeds p1 wholly before it opens p2.
        StreamCase{"fifos_in_turn",
                   "rm -f p1 p2 p3; mkfifo p1 p2 p3; (cat big > p1; printf x > p2; printf y > p3) & run p1 p2 p3; "
                   "s=$?; wait; exit $s",
                   {"1", "", "8"}},
        StreamCase{"fifos_between_files",
                   "rm -f p1 p2; mkfifo p1 p2; (cat big > p1; printf x > p2) & run f1 p1 f2 f3 p2 f4; s=$?; wait; exit $s",
                   {"1", "", "3"}},
        // One stream under three names is read once, in order; the other names find its end.
        StreamCase{"stdin_named_three_times", "cat r | run - /dev/stdin /proc/self/fd/0", {"1", "", "4"}},
        StreamCase{"stdin_regular_file_twice", "run f1 - /dev/stdin f2 < r", {"1", "", "4"}},
        StreamCase{"devices_between_files", "run /dev/null f1 /dev/null f2", {"1", ""}},
        // A list on standard input cannot name standard input: that line is improperly formatted,
        // and it must not swallow the rest of the list.
        StreamCase{"dash_in_stdin_list", kDashInStdinList, {""}},
        StreamCase{"dash_first_then_4000_lines",
                   "md5sum f* > all.md5; { echo '" + kEmpty +
                       "  -'; for i in $(seq 20); do cat all.md5; done; } | run -c; echo \"exit $?\"",
                   {"1", "", "4"}},
        StreamCase{"dash_in_list_file", "printf '" + kEmpty + "  -\\n' > dash.md5; run -c dash.md5 < /dev/null",
                   {"1", ""}},
        StreamCase{"fifos_in_a_list",
                   "rm -f p1 p2; mkfifo p1 p2; md5sum big > l.md5; printf '9dd4e461268c8034f5c8564e155c67a6  p1\\n"
                   "9dd4e461268c8034f5c8564e155c67a6  p2\\n' >> l.md5; md5sum f1 >> l.md5; "
                   "(printf x > p1; printf x > p2) & run -c l.md5; s=$?; wait; exit $s",
                   {"1", "", "4"}},
        // A list that is no regular file is answered line by line: its writer may wait for the answers.
        StreamCase{"list_answered_line_by_line", kListAnsweredLineByLine, {"1", "", "4"}},
        StreamCase{"list_names_fifo_of_its_writer", kListNamesFifoOfItsWriter, {"1", "", "2"}},
        // Standard input closed by the caller: "-" cannot be read, and no file is read in its place.
        StreamCase{"stdin_closed", "run f1 - f2 <&-; echo \"exit $?\"; run -c <&-; echo \"exit $?\"; "
                   "md5sum f1 f2 > l.md5; run -c l.md5 <&-", {"1", "", "4"}},
        StreamCase{"proc_files_whose_size_lies", kProcFiles, {"1", "", "4"}},
        StreamCase{"line_before_fifo_operand", kLineBeforeFifoOperand, {"1", "", "4"}},
        StreamCase{"line_before_fifo_in_list", kLineBeforeFifoInList, {"1", "", "4"}},
        StreamCase{"names_from_a_pipe_answered_one_by_one", kNamesAnsweredOneByOne, {"1", "", "4"}},
        StreamCase{"lines_from_a_pipe_answered_one_by_one", kLinesAnsweredOneByOne, {"1", "", "4"}},
        StreamCase{"write_errors", kWriteErrors, {"1", "", "4"}},
        StreamCase{"files0_from_in_wcs_words", kFiles0FromAsWc, {"1", ""}},
        // A name in a list ends at a NUL byte.
        StreamCase{"nul_in_listed_name",
                   "h=$(md5sum < f1 | cut -c1-32); printf \"$h  f1\\0junk\\n$h  \\0x\\nMD5 (f1\\0y) = $h\\n\" > n.md5; run -c n.md5",
                   {"1", ""}}),
    [](const ::testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.label); });

}  // namespace
