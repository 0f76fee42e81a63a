// md5twin -r and --files0-from beside md5sum on a generated tree with every kind of entry a walk
// meets: nested and empty folders, names with spaces, newlines, backslashes and bytes that are no
// UTF-8, a link to a file, a link to a folder, links that lead round in a circle, a FIFO (which
// must never be opened: the run would hang) and, where the tests can make one, a folder md5twin
// may not read, and one file big enough to be started ahead of its turn. The expected lines are
// md5sum's for the files `find -xtype f` lists (the regular files and the links to them), in the
// walk's order: each folder's entries by the bytes of their names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "process.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using md5twin::testing::AsMd5twin;
using md5twin::testing::Pattern;
using md5twin::testing::ProcessResult;
using md5twin::testing::RunWithDeadline;
using md5twin::testing::TempDir;
using md5twin::testing::WriteWhole;

// Time limit for a single run of any program here; a run that blocks, as on opening the FIFO,
// comes back with timedOut set instead of hanging the suite.
constexpr auto kDeadline = std::chrono::seconds(60);

// Cuts a NUL-separated list into names. A NUL at the very end adds no empty name, so "a\0b" and
// "a\0b\0" both give {a, b}, while "a\0\0b" keeps the empty one in the middle.
std::vector<std::string> SplitNul(const std::string& bytes) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\0', start);
    parts.push_back(bytes.substr(start, end - start));
    // The last name had no NUL after it. Without this break, npos + 1 would wrap round to 0 and
    // the loop would start over for ever.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// The walk's order: name by name along the path, each compared by its bytes.
bool WalkOrder(const std::string& a, const std::string& b) {
  // Whole paths cannot be compared directly, because '-' (0x2d) and '.' (0x2e) sort before '/'
  // (0x2f): "tree/a-b" would come before "tree/a/one". Cut into names, "a" is a prefix of "a-b"
  // and sorts first, so the folder's contents precede a-b and a.txt. std::string compares chars as
  // unsigned, which puts names starting with 0xc3 after the ASCII ones.
  auto parts = [](const std::string& s) {
    std::vector<std::string> p;
    size_t start = 0;
    for (size_t slash; (slash = s.find('/', start)) != std::string::npos; start = slash + 1)
      p.push_back(s.substr(start, slash - start));
    p.push_back(s.substr(start));
    return p;
  };
  return parts(a) < parts(b);
}

// The tree is built once and shared by all tests of the suite, so a test that changes it must put
// it back. Files a test needs for itself go to scratch, which lies beside tree and so never shows
// up in a walk of it.
class TreePeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("tree");
    const fs::path root = dir_->Path();
    // When the tests run as root, one of them starts md5twin as an unprivileged user, who must be
    // able to pass through this folder.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(root / "scratch");
    const fs::path t = root / "tree";
    // Parent folders are made along the way, so "locked/in" also makes locked. B and z are there
    // for the byte order: B comes before a, and z after it.
    for (const char* d : {"a/b/c", "a/empty", "sp ace", "z", "B", "locked/in"}) fs::create_directories(t / d);
    // The folder a has the neighbours a-b and a.txt, the names on which whole-path order and walk
    // order differ. Sizes run from 0 through 64 and 65, one MD5 block and one byte more, to 5 MiB.
    const std::vector<std::pair<std::string, size_t>> files = {
        {"a/one", 1},           {"a/b/two", 70000},        {"a/b/c/three", 5 << 20}, {"sp ace/with space", 5},
        {"nl\nname", 7},        {"back\\slash", 9},        {"bad\xff\xfe", 11},      {"z/Zed", 0},
        {"B/upper", 100},       {"a.txt", 64},             {"a-b", 65},              {"locked/in/secret", 3},
        {"locked/top", 4},      {"\xc3\xa9t\xc3\xa9", 33},
    };
    for (const auto& [name, size] : files) {
      std::string bytes = Pattern(size);
      // The empty file z/Zed has no first byte to replace, hence the check.
      if (!bytes.empty()) bytes[0] = name[0];
      WriteWhole(t / name, bytes);
    }
    // A relative target is resolved from the folder holding the link, here tree, not from the
    // working folder.
    fs::create_symlink("a/one", t / "link to file");
    fs::create_directory_symlink("a", t / "link to folder");
    fs::create_directory_symlink("../..", t / "a/b/up");  // back to the tree's root
    // The link names itself, so resolving it fails with too many levels of links, whereas dangling
    // fails because its target does not exist.
    fs::create_symlink("circle", t / "circle");
    fs::create_symlink("nowhere", t / "dangling");
    ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0644), 0);
    // Runs last, when all folders exist, and opens them to the unprivileged user. The link test
    // has to come first: is_directory follows links and would throw on circle. The iterator itself
    // does not enter linked folders.
    for (const fs::path& p : fs::recursive_directory_iterator(root))
      if (!fs::is_symlink(p) && fs::is_directory(p))
        fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  }
  static void TearDownTestSuite() {
    // Gives the owner access again in case a test stopped while locked had no permissions, since
    // nothing below it could be reached otherwise.
    fs::permissions(dir_->Path() / "tree/locked", fs::perms::owner_all);
    delete dir_;
    dir_ = nullptr;
  }

  // Runs argv[0] with `in`, a path relative to the temporary root, as the working folder; an empty
  // `in` means the root itself. Operands such as "tree" depend on this.
  static ProcessResult Run(const std::vector<std::string>& argv, const std::string& input = "",
                           const std::string& in = "") {
    return RunWithDeadline(argv, dir_->Path() / in, dir_->Path() / "scratch", kDeadline, input);
  }
  // Builds the command as prefix, binary, engine options, then the test's own arguments. `as` is a
  // command put in front to change the user, and is empty for a plain run.
  static ProcessResult Md5twin(std::vector<std::string> args, const std::string& input = "",
                               const std::vector<std::string>& as = {}, const std::string& in = "") {
    std::vector<std::string> argv = as;
    argv.push_back(md5twin::testing::kMd5twin);
    for (const std::string& a : md5twin::testing::EngineArgs()) argv.push_back(a);
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, input, in);
  }

  // The files find lists under `top` (run in `in`), in the walk's order.
  static std::vector<std::string> Found(const std::string& top, const std::string& in = "") {
    // find also says that the circle leads nowhere, and so exits 1.
    const ProcessResult r = Run({"/usr/bin/find", top, "-xtype", "f", "-print0"}, "", in);
    std::vector<std::string> names = SplitNul(r.out);
    // find prints entries in whatever order the folder yields them, so the names need sorting
    // before md5sum's lines can serve as the expected output.
    std::sort(names.begin(), names.end(), WalkOrder);
    return names;
  }
  // `names` become operands in the given order, which fixes the order of the output lines. With no
  // names and no -c, md5sum reads standard input, which is empty here.
  static ProcessResult Md5sum(const std::vector<std::string>& args, const std::vector<std::string>& names,
                              const std::string& in = "") {
    std::vector<std::string> argv{md5twin::testing::kMd5sum};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), names.begin(), names.end());
    return Run(argv, "", in);
  }

  // A pointer, because the suite's static set-up and tear-down decide when the folder comes and
  // goes, not the fixture object made for each test.
  static TempDir* dir_;
};

TempDir* TreePeerTest::dir_ = nullptr;

TEST_F(TreePeerTest, LinesAreMd5sumsOfTheFilesFindListsInWalkOrder) {
  struct Case {
    std::string top;  // the operand
    std::string in;   // the folder it runs in
  };
  // find gets the same operand in the same folder as md5twin, so the prefixes agree too: "." gives
  // "./a/one", and "tree/" gives "tree/a/one" with a single slash.
  for (const Case& c : {Case{"tree", ""}, Case{"tree/", ""}, Case{".", "tree"}, Case{"tree/a", ""}}) {
    const std::vector<std::string> names = Found(c.top, c.in);
    // Keeps an empty list from passing unnoticed. The smallest case, tree/a, holds exactly three
    // files: one, b/two and b/c/three.
    ASSERT_GE(names.size(), 3u);
    for (const std::vector<std::string>& format : {std::vector<std::string>{}, {"-z"}, {"--tag"}}) {
      const ProcessResult expected = Md5sum(format, names, c.in);
      ASSERT_EQ(expected.exitCode, 0) << expected.err;
      // The empty string leaves -j out, which tests the default. The output must be the same
      // however many jobs run, the 5 MiB file included.
      for (const char* jobs : {"1", "2", ""}) {
        std::vector<std::string> args{"-r", c.top};
        args.insert(args.end(), format.begin(), format.end());
        if (*jobs) args.insert(args.end(), {"-j", jobs});
        const ProcessResult got = Md5twin(args, "", {}, c.in);
        const std::string label = c.top + " " + (format.empty() ? "" : format[0]) + " -j " + jobs;
        EXPECT_FALSE(got.timedOut) << label;
        EXPECT_EQ(got.out, expected.out) << label;
        EXPECT_EQ(got.err, "") << label;
        EXPECT_EQ(got.exitCode, 0) << label;
      }
    }
  }
}

TEST_F(TreePeerTest, ItsListChecksWithBothTools) {
  const ProcessResult list = Md5twin({"-r", "tree"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  // The list holds names relative to the root, so both checks below must run there too.
  WriteWhole(dir_->Path() / "scratch/tree.md5", list.out);
  const ProcessResult ours = Md5twin({"-c", "scratch/tree.md5"});
  const ProcessResult theirs = Md5sum({"-c", "scratch/tree.md5"}, {});
  EXPECT_EQ(ours.exitCode, 0) << ours.err;
  EXPECT_EQ(theirs.exitCode, 0) << theirs.err;
  EXPECT_EQ(ours.out, theirs.out);
  // Two empty outputs would also be equal; this line proves that files were really checked.
  EXPECT_NE(ours.out.find("tree/a/b/c/three: OK\n"), std::string::npos) << ours.out;
}

TEST_F(TreePeerTest, VerboseNamesWhatWasSkippedAndNothingElseChanges) {
  const ProcessResult plain = Md5twin({"-r", "tree"});
  const ProcessResult verbose = Md5twin({"-r", "--verbose", "tree"});
  EXPECT_EQ(verbose.out, plain.out);
  EXPECT_EQ(verbose.exitCode, 0);
  // Each line is searched for on its own, so other messages may stand around it. The name with
  // spaces is expected in quotes.
  for (const char* line : {"md5twin: tree/a/b/up: skipped, a link to a folder\n",
                           "md5twin: tree/circle: skipped, a link that leads round in a circle\n",
                           "md5twin: tree/dangling: skipped, a link that leads nowhere\n",
                           "md5twin: tree/fifo: skipped, a FIFO\n",
                           "md5twin: 'tree/link to folder': skipped, a link to a folder\n"})
    EXPECT_NE(verbose.err.find(line), std::string::npos) << line << "in:\n" << verbose.err;
}

// A list written into the tree it lists leaves itself out (it would list the empty file, or a
// part of itself, and fail every later check), and --verbose says so; named in full, it stays
// md5sum's operand and is digested.
TEST_F(TreePeerTest, AListWrittenIntoItsOwnTreeLeavesItselfOut) {
  const fs::path self = dir_->Path() / "scratch/self";
  fs::create_directories(self / "sub");
  WriteWhole(self / "a", "a");
  WriteWhole(self / "sub/b", Pattern(100000));
  const std::string twin = std::string(md5twin::testing::kMd5twin);
  // The engine options are joined unquoted into a shell command, so they must hold no spaces or
  // characters special to the shell.
  std::string engine;
  for (const std::string& a : md5twin::testing::EngineArgs()) engine += " " + a;
  for (const char* jobs : {"1", "2"}) {
    // The shell creates or empties all.md5 before md5twin starts, so the walk does meet it in the
    // folder. In the second round it is the first round's list, emptied again.
    const ProcessResult made = Run({"/bin/sh", "-c", twin + engine + " -j " + jobs + " -r --verbose . > all.md5"}, "",
                                   "scratch/self");
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_NE(made.err.find("md5twin: ./all.md5: skipped, the output itself\n"), std::string::npos) << made.err;
    const ProcessResult checked = Md5twin({"-c", "all.md5"}, "", {}, "scratch/self");
    EXPECT_EQ(checked.out, "./a: OK\n./sub/b: OK\n") << "-j " << jobs;
    EXPECT_EQ(checked.exitCode, 0) << "-j " << jobs << ": " << checked.err;
    const ProcessResult theirs = Md5sum({"-c", "all.md5"}, {}, "scratch/self");
    EXPECT_EQ(theirs.exitCode, 0) << theirs.out << theirs.err;
  }
  // all.md5 is being written while it is read, so its digest depends on timing; the test below
  // looks only for the line with its name.
  const ProcessResult named = Run({"/bin/sh", "-c", twin + engine + " a all.md5 > all.md5"}, "", "scratch/self");
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(named.err, "");
  const ProcessResult list = Run({"/bin/cat", "all.md5"}, "", "scratch/self");
  EXPECT_NE(list.out.find("  all.md5\n"), std::string::npos) << list.out;
}

TEST_F(TreePeerTest, WithoutRecursiveAFolderIsMd5sumsError) {
  const ProcessResult expected = Md5sum({}, {"tree/a/one", "tree", "tree/z/Zed"});
  const ProcessResult got = Md5twin({"tree/a/one", "tree", "tree/z/Zed"});
  EXPECT_EQ(got.out, expected.out);
  EXPECT_EQ(got.err, AsMd5twin(expected.err));
  EXPECT_EQ(got.exitCode, expected.exitCode);
  // Equal codes alone would also hold if both tools returned 0.
  EXPECT_EQ(got.exitCode, 1);
}

TEST_F(TreePeerTest, AFileOperandAndStandardInputAreReadAsWithoutIt) {
  const ProcessResult expected = Md5sum({}, {"tree/a/one", "-"});
  const ProcessResult got = Md5twin({"-r", "tree/a/one", "-"});
  EXPECT_EQ(got.out, expected.out);
  EXPECT_EQ(got.exitCode, 0);
}

TEST_F(TreePeerTest, AnUnreadableFolderIsNamedAndTheWalkGoesOn) {
  std::vector<std::string> as;
  // Root reads folders whatever their permission bits, so the refusal can only be provoked as
  // another user.
  if (::geteuid() == 0) {
    as = md5twin::testing::AsNobody();
    if (as.empty()) GTEST_SKIP() << "running as root without setpriv: cannot switch to an unprivileged user";
  }
  fs::permissions(dir_->Path() / "tree/locked", fs::perms::none);
  std::vector<std::string> readable;
  // Run as root, find still lists what is under locked; run as an ordinary user, it cannot enter.
  // Filtering makes the expected list the same in both cases.
  for (const std::string& name : Found("tree"))
    if (!name.starts_with("tree/locked/")) readable.push_back(name);
  const ProcessResult expected = Md5sum({}, readable);
  const ProcessResult got = Md5twin({"-r", "tree"}, "", as);
  // Restored before the checks, with the read and search rights for others from the set-up, so the
  // tests that follow find the tree as it was.
  fs::permissions(dir_->Path() / "tree/locked", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(got.out, expected.out);
  EXPECT_EQ(got.err, "md5twin: tree/locked: Permission denied\n");
  EXPECT_EQ(got.exitCode, 1);
}

// --files0-from: find -print0's names, from a file or from standard input.
TEST_F(TreePeerTest, Files0FromDigestsFindsNamesAsMd5sumDoes) {
  // The raw output is kept and not sorted: md5twin has to follow the order of the list it is
  // given, not that of its own walk.
  const ProcessResult found = Run({"/usr/bin/find", "tree", "-xtype", "f", "-print0"});
  const std::vector<std::string> names = SplitNul(found.out);
  const ProcessResult expected = Md5sum({}, names);
  WriteWhole(dir_->Path() / "scratch/names0", found.out);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--files0-from=-"}, {"--files0-from", "scratch/names0"}, {"--files0-from=-", "-j", "1"}}) {
    const ProcessResult got = Md5twin(args, found.out);
    EXPECT_EQ(got.out, expected.out) << args[0];
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.exitCode, 0);
  }
}

// --files-from: the same names one per line (LF or CR LF, empty lines between) give the same
// output as --files0-from, from a file and from standard input; and --files0-from given a list of
// lines says md5sum's message for the one long name, then a hint, with md5sum's exit code.
TEST_F(TreePeerTest, FilesFromGivesWhatFiles0FromGivesOnTheSameNames) {
  const ProcessResult found = Run({"/usr/bin/find", "tree", "-xtype", "f", "-print0"});
  std::string nul, lf, crlf;
  for (const std::string& name : SplitNul(found.out)) {
    if (name.find('\n') != std::string::npos) continue;  // one name a line cannot hold it
    // The NUL is added as a char; the literal "\0" would count as an empty string and add nothing.
    nul += name + '\0';
    lf += name + "\n";
    // The second CR LF leaves an empty line after each name, which must not be taken for an empty
    // name.
    crlf += name + "\r\n\r\n";
  }
  WriteWhole(dir_->Path() / "scratch/names0", nul);
  WriteWhole(dir_->Path() / "scratch/names-crlf", crlf);
  const ProcessResult expected = Md5twin({"--files0-from=scratch/names0"});
  ASSERT_EQ(expected.exitCode, 0) << expected.err;
  ASSERT_NE(expected.out.find("tree/a/b/c/three\n"), std::string::npos);
  for (const auto& [args, input] :
       {std::pair{std::vector<std::string>{"--files-from=-"}, lf}, {{"--files-from=-", "-j", "1"}, crlf},
        {{"--files-from", "scratch/names-crlf"}, std::string()}}) {
    const ProcessResult got = Md5twin(args, input);
    EXPECT_EQ(got.out, expected.out) << args[0] << " " << args.size();
    EXPECT_EQ(got.err, "") << args[0] << " " << args.size();
    EXPECT_EQ(got.exitCode, 0) << args[0] << " " << args.size();
  }

  WriteWhole(dir_->Path() / "scratch/lines", "tree/a/one\r\ntree/z/Zed\r\n");
  // The list holds no NUL, so --files0-from takes all of it as one name. md5sum gets the same
  // bytes as a single operand and supplies the expected message.
  const ProcessResult peer = Md5sum({}, {"tree/a/one\r\ntree/z/Zed\r\n"});
  const ProcessResult got = Md5twin({"--files0-from=scratch/lines"});
  EXPECT_EQ(got.out, peer.out);
  EXPECT_EQ(got.err, AsMd5twin(peer.err) + "md5twin: hint: for names one per line, use --files-from=scratch/lines\n");
  EXPECT_EQ(got.exitCode, peer.exitCode);
  EXPECT_EQ(got.exitCode, 1);
}

TEST_F(TreePeerTest, Files0FromNamesThatAreNoNames) {
  const std::string one = Md5sum({}, {"tree/a/one"}).out;
  const std::string zed = Md5sum({}, {"tree/z/Zed"}).out;
  // Md5sum passes no input, so this is the line for empty standard input. It fits the dash0 case,
  // whose input is empty as well.
  const std::string stdinLine = Md5sum({}, {"-"}).out;
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string input;
    std::string out, err;
    int exitCode;
  };
  // Lists with NULs inside need an explicit length, or the string would end at the first one: 10 +
  // 1 + 10 = 21 bytes for two names without a final NUL, 23 with an empty name between and a NUL
  // at the end. Change a name and its count must change too.
  const std::vector<Case> cases = {
      {"the last name needs no NUL", {"--files0-from=-"}, std::string("tree/a/one\0tree/z/Zed", 21), one + zed, "", 0},
      {"an empty list digests nothing", {"--files0-from=-"}, "", "", "", 0},
      {"an empty name, by its place",
       {"--files0-from=-"},
       std::string("tree/a/one\0\0tree/z/Zed\0", 23),
       one + zed,
       "md5twin: -:2: invalid zero-length file name\n",
       1},
      {"- is refused while names come from standard input",
       {"--files0-from=-"},
       std::string("-\0tree/a/one\0", 13),
       one,
       "md5twin: when reading file names from stdin, no file name of '-' allowed\n",
       1},
      {"- from a file is standard input", {"--files0-from=scratch/dash0"}, "", stdinLine + one, "", 0},
      {"a missing name, and the walk of a folder with -r",
       {"-r", "--files0-from=-"},
       std::string("tree/none\0tree/z\0", 17),
       zed,
       "md5twin: tree/none: No such file or directory\n",
       1},
      {"a missing list",
       {"--files0-from=scratch/none"},
       "",
       "",
       "md5twin: cannot open 'scratch/none' for reading: No such file or directory\n",
       1},
      {"a folder as list", {"--files0-from=tree"}, "", "", "md5twin: tree: read error: Is a directory\n", 1},
      {"no operand besides",
       {"--files0-from=-", "tree/a/one"},
       "",
       "",
       "md5twin: extra operand 'tree/a/one'\nfile operands cannot be combined with --files0-from\n"
       "Try 'md5twin --help' for more information.\n",
       1},
      {"not with --check",
       {"-c", "--files0-from=-"},
       "",
       "",
       "md5twin: the --files0-from option is meaningless when verifying checksums\n"
       "Try 'md5twin --help' for more information.\n",
       1},
      {"-r not with --check",
       {"-c", "-r", "x"},
       "",
       "",
       "md5twin: the --recursive option is meaningless when verifying checksums\n"
       "Try 'md5twin --help' for more information.\n",
       1},
  };
  // The same 13 bytes that are refused from standard input; read from a file, they leave standard
  // input free for "-".
  WriteWhole(dir_->Path() / "scratch/dash0", std::string("-\0tree/a/one\0", 13));
  for (const Case& c : cases) {
    const ProcessResult got = Md5twin(c.args, c.input);
    EXPECT_EQ(got.out, c.out) << c.label;
    EXPECT_EQ(got.err, c.err) << c.label;
    EXPECT_EQ(got.exitCode, c.exitCode) << c.label;
  }
}

}  // namespace
