// Check and Make as the file window runs them: the entries in run order with their outcomes,
// digests and bytes, the counts, the progress told on the way, and a stop that ends a run at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "filework/FileWork.hpp"
#include "filework/drivers.hpp"
#include "reference_md5.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using md5twin::filework::CheckRequest;
using md5twin::filework::Counts;
using md5twin::filework::Entry;
using md5twin::filework::MakeRequest;
using md5twin::filework::Outcome;
using md5twin::filework::Progress;
using md5twin::filework::RunResult;
using md5twin::filework::StopFlag;
using md5twin::testing::ReferenceMd5;
using md5twin::testing::TempDir;

// Everything a run tells, kept; a stop asked for after `stopAfter` entries, or once `stopAtBytes`
// bytes were read.
class Recorder : public md5twin::filework::Events {
 public:
  // The check comes before the push, so the entry that asks for the stop passes and one told after
  // it fails the test. The size is at least 1 when compared, so a stopAfter of 0 asks for no stop.
  // Entries are kept without a lock, which relies on the run telling them one at a time.
  void OnEntry(const Entry& e) override {
    EXPECT_FALSE(stop.Requested()) << "an entry told after the stop: " << e.name;
    entries.push_back(e);
    if (entries.size() == stopAfter) stop.Request();
  }
  // The lock lets progress be told from another thread than the entries. The bytes are compared
  // with >= because they grow in steps and may jump past the exact figure.
  void OnProgress(const Progress& p) override {
    std::lock_guard<std::mutex> lock(mutex);
    progress.push_back(p);
    if (stopAtBytes != 0 && p.bytesDone >= stopAtBytes) stop.Request();
  }

  std::vector<Entry> entries;
  std::mutex mutex;
  std::vector<Progress> progress;
  // The tests pass this same flag to the run; with another one, the requests made in the two
  // handlers would not reach it.
  StopFlag stop;
  size_t stopAfter = 0;
  uint64_t stopAtBytes = 0;
};

std::string P(const fs::path& p) { return p.string(); }

// Each figure of the progress only grows, none done is ahead of its known, and the last one is
// the run's totals.
void ExpectProgressEndsAt(const std::vector<Progress>& told, uint64_t files, uint64_t bytes) {
  // Guards told.back() below. ASSERT leaves only this function, not the test that called it, so a
  // test goes on after a failure here.
  ASSERT_FALSE(told.empty());
  for (size_t i = 0; i < told.size(); ++i) {
    const Progress& p = told[i];
    EXPECT_LE(p.filesDone, p.filesKnown);
    EXPECT_LE(p.bytesDone, p.bytesKnown);
    // The first report has no earlier one to be compared with.
    if (i == 0) continue;
    const Progress& q = told[i - 1];
    EXPECT_GE(p.filesDone, q.filesDone);
    EXPECT_GE(p.filesKnown, q.filesKnown);
    EXPECT_GE(p.bytesDone, q.bytesDone);
    EXPECT_GE(p.bytesKnown, q.bytesKnown);
  }
  const Progress& last = told.back();
  EXPECT_TRUE(last.complete);
  EXPECT_EQ(last.filesDone, files);
  EXPECT_EQ(last.filesKnown, files);
  EXPECT_EQ(last.bytesDone, bytes);
  EXPECT_EQ(last.bytesKnown, bytes);
}

#ifdef __linux__
// Linux keeps one entry in this folder for each thread of the process, the calling one included. A
// default directory_iterator is the end of the walk, so the distance is the number of threads.
size_t ThreadCount() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}
#endif

TEST(FileWorkCheck, EveryKindOfLineGivesItsEntryInListOrder) {
  TempDir dir("filework");
  dir.Write("good", "abc");
  dir.Write("changed", "abd");
  fs::create_directory(dir.Path() / "folder");  // opens, but cannot be read as a file
  const std::string list = P(dir.Path() / "list.md5");
  const std::string in = P(dir.Path()) + "/";
  dir.Write("list.md5", ReferenceMd5("abc") + "  " + in + "good\n" +           //
                            "# a comment, no entry\n" +                        //
                            ReferenceMd5("abc") + "  " + in + "changed\n" +     //
                            "not a checksum line\n" +                          //
                            "\n" +                                             //
                            ReferenceMd5("x") + "  " + in + "gone\n" +         //
                            ReferenceMd5("x") + "  " + in + "folder\n");
  Recorder r;
  const RunResult result = md5twin::filework::Check(CheckRequest{{list}}, r, r.stop);

  struct Expected {
    std::string name;
    Outcome outcome;
    uint64_t line;
  };
  const std::vector<Expected> expected = {{in + "good", Outcome::Ok, 1},
                                          {in + "changed", Outcome::Failed, 3},
                                          {"", Outcome::Malformed, 4},
                                          {in + "gone", Outcome::Missing, 6},
                                          {in + "folder", Outcome::Unreadable, 7}};
  // An ASSERT, since the loop and the checks after it index the entries by position.
  ASSERT_EQ(r.entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Entry& e = r.entries[i];
    EXPECT_EQ(e.index, i);
    EXPECT_EQ(e.name, expected[i].name);
    EXPECT_EQ(e.outcome, expected[i].outcome) << e.name;
    EXPECT_EQ(e.line, expected[i].line) << e.name;
    EXPECT_EQ(e.list, list);
  }
  EXPECT_EQ(r.entries[0].actual, ReferenceMd5("abc"));
  EXPECT_EQ(r.entries[0].bytes, 3u);
  EXPECT_EQ(r.entries[1].expected, ReferenceMd5("abc"));
  EXPECT_EQ(r.entries[1].actual, ReferenceMd5("abd"));
  // A file that is gone and one that cannot be read both bring an error text, and the one that is
  // gone has no digest.
  EXPECT_FALSE(r.entries[3].error.empty());
  EXPECT_FALSE(r.entries[4].error.empty());
  EXPECT_TRUE(r.entries[3].actual.empty());

  const Counts& n = result.counts;
  EXPECT_EQ(n.ok, 1u);
  EXPECT_EQ(n.failed, 1u);
  EXPECT_EQ(n.missing, 1u);
  EXPECT_EQ(n.unreadable, 1u);
  EXPECT_EQ(n.malformed, 1u);
  EXPECT_EQ(n.skipped, 0u);
  EXPECT_FALSE(result.stopped);
  EXPECT_TRUE(result.listProblems.empty());
  // The four lines that name a file count as files, even the missing and the unreadable one; the
  // malformed line does not. The bytes are the 3 of good and the 3 of changed.
  ExpectProgressEndsAt(r.progress, 4, 6);
}

TEST(FileWorkCheck, ListsThatCannotBeUsedAreSaidSo) {
  TempDir dir("filework");
  dir.Write("table.txt", "Algorithm Hash Path\n--------- ---- ----\nMD5 900150983CD24FB0D6963F7D28E17F72 C:\\abc\n");
  // The second list is not written, so opening it fails and its problem carries an error text
  // instead of the fixed sentence of the first.
  const std::string table = P(dir.Path() / "table.txt"), none = P(dir.Path() / "none.md5");
  Recorder r;
  const RunResult result = md5twin::filework::Check(CheckRequest{{table, none}}, r, r.stop);
  // Problems come in the order of the request. A list is a problem when none of its lines fits; a
  // single bad line among good ones, as in the test above, is only counted.
  ASSERT_EQ(result.listProblems.size(), 2u);
  EXPECT_EQ(result.listProblems[0].first, table);
  EXPECT_EQ(result.listProblems[0].second, "no properly formatted checksum lines found");
  EXPECT_EQ(result.listProblems[1].first, none);
  EXPECT_FALSE(result.listProblems[1].second.empty());
  // All three lines of the table count, also the one with a digest, because "MD5 " has to be
  // followed by a bracketed name. The list that could not be opened adds nothing.
  EXPECT_EQ(result.counts.malformed, 3u);
}

// The window checks a list's relative names from the list's folder, wherever it runs; the command
// line from its own folder, as md5sum. Names from the root stay as they are; entries keep the
// list's names.
TEST(FileWorkCheck, RelativeNamesAreTakenFromTheListsFolderWhenAsked) {
  TempDir dir("filework");
  fs::create_directories(dir.Path() / "photos" / "sub");
  dir.Write("photos/sub/a.jpg", "abc");
  dir.Write("elsewhere.txt", "x");
  const std::string elsewhere = P(dir.Path() / "elsewhere.txt");
  dir.Write("photos/list.md5", ReferenceMd5("abc") + "  sub/a.jpg\n" + ReferenceMd5("x") + "  " + elsewhere + "\n");
  for (const bool fromFolder : {true, false}) {
    SCOPED_TRACE(fromFolder);
    Recorder r;
    CheckRequest request{{P(dir.Path() / "photos" / "list.md5")}};
    request.namesFromListFolder = fromFolder;
    md5twin::filework::Check(request, r, r.stop);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].name, "sub/a.jpg");
    // Without the list's folder the name is looked up from the working directory, so this expects
    // the tests to run where no sub/a.jpg exists.
    EXPECT_EQ(r.entries[0].outcome, fromFolder ? Outcome::Ok : Outcome::Missing);
    EXPECT_EQ(r.entries[1].name, elsewhere);
    EXPECT_EQ(r.entries[1].outcome, Outcome::Ok);
  }
}

// A download site's NAME.md5: the digest alone, checked against NAME beside it; only when asked.
TEST(FileWorkCheck, DigestOnlyListChecksTheFileBesideIt) {
  TempDir dir("filework");
  dir.Write("image.iso", "the image");
  struct Case {
    std::string content;
    bool digestOnly;
    Outcome outcome;
  };
  // The second row has 16 true digits and 16 made up in capitals, with blanks, a carriage return
  // and an empty line around them: it is Failed, not Malformed, so the form was accepted and the
  // digest compared. With a further line of text the list is no longer a digest alone and is read
  // as an ordinary one, where digits without a name are malformed.
  const std::vector<Case> cases = {
      {ReferenceMd5("the image") + "\n", true, Outcome::Ok},
      {"  " + ReferenceMd5("the image").substr(0, 16) + "ABCDEF0123456789 \r\n\n", true, Outcome::Failed},
      {ReferenceMd5("the image"), true, Outcome::Ok},
      {ReferenceMd5("the image") + "\n", false, Outcome::Malformed},
      {ReferenceMd5("the image") + "\nmore\n", true, Outcome::Malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // The capital ending shows that the file's name is found by dropping .md5 in either case.
    dir.Write("image.iso.MD5", c.content);
    Recorder r;
    CheckRequest request{{P(dir.Path() / "image.iso.MD5")}};
    request.digestOnlyLists = c.digestOnly;
    md5twin::filework::Check(request, r, r.stop);
    // Only the first entry matters: the row with "more" has a second line that may bring an entry
    // of its own.
    ASSERT_FALSE(r.entries.empty());
    EXPECT_EQ(r.entries[0].outcome, c.outcome);
    if (c.outcome != Outcome::Malformed) {
      EXPECT_EQ(r.entries[0].name, P(dir.Path() / "image.iso"));
      EXPECT_EQ(r.entries[0].line, 1u);
    }
  }
}

TEST(FileWorkMake, FoldersGiveTheirFilesInWalkOrderWithBytes) {
  TempDir dir("filework");
  fs::create_directories(dir.Path() / "top" / "b");
  dir.Write("top/c", "cc");
  dir.Write("top/b/z", "zzz");
  dir.Write("top/b/a", "");
  dir.Write("top/a", "a");
  dir.Write("single", "single");
  const std::string top = P(dir.Path() / "top");
  Recorder r;
  const RunResult result =
      md5twin::filework::Make(MakeRequest{{P(dir.Path() / "single"), top}, true}, r, r.stop);
  // Arguments keep the order given, and a folder's contents are sorted by name, with a subfolder's
  // files in the subfolder's place: b/a and b/z stand between a and c. The files are written in
  // another order, so the order of creation would not pass.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {P(dir.Path() / "single"), "single"},
      {P(dir.Path() / "top" / "a"), "a"},
      {P(dir.Path() / "top" / "b" / "a"), ""},
      {P(dir.Path() / "top" / "b" / "z"), "zzz"},
      {P(dir.Path() / "top" / "c"), "cc"}};
  ASSERT_EQ(r.entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r.entries[i].name, expected[i].first);
    EXPECT_EQ(r.entries[i].outcome, Outcome::Ok);
    EXPECT_EQ(r.entries[i].actual, ReferenceMd5(expected[i].second));
    EXPECT_EQ(r.entries[i].bytes, expected[i].second.size());
  }
  EXPECT_EQ(result.counts.ok, 5u);
  // 6 + 1 + 0 + 3 + 2 bytes; the empty file counts as a file and adds no bytes.
  ExpectProgressEndsAt(r.progress, 5, 12);
}

TEST(FileWorkMake, ProgressCountsTheBytesOfLargeFilesAsTheyAreRead) {
  TempDir dir("filework");
  std::vector<std::string> names;
  uint64_t total = 0;
  for (int i = 0; i < 40; ++i) {
    // The sizes run from 1 byte to 39 * 40000 + 1 = 1560001, so small and larger files are in work
    // together.
    const std::string bytes(static_cast<size_t>(i) * 40000 + 1, static_cast<char>('a' + i % 26));
    names.push_back(P(dir.Write("f" + std::to_string(i), bytes)));
    total += bytes.size();
  }
  // The shift is done in 64 bits, as the total is; 96 << 20 is 96 MiB, about three times all the
  // other files together.
  names.push_back(P(dir.Sparse("large", uint64_t{96} << 20)));
  total += uint64_t{96} << 20;
  Recorder r;
  md5twin::filework::Settings two;
  two.jobs = 2;
  const RunResult result = md5twin::filework::Make(MakeRequest{names, false}, r, r.stop, two);
  EXPECT_EQ(result.counts.ok, names.size());
  ExpectProgressEndsAt(r.progress, names.size(), total);
}

#ifdef __linux__
// Nobody shown the progress: a run of one file starts no thread at all (a script that runs
// md5twin once per file pays for every thread started).
TEST(FileWorkMake, ARunNobodyWatchesStartsNoThreadForOneFile) {
  class Unwatched : public Recorder {
   public:
    bool WantsProgress() const override { return false; }
    // The threads are counted while the run is still going on, as a count after its return would
    // miss those it had already ended. The call to the base keeps the entry and its check of the
    // stop.
    void OnEntry(const Entry& e) override {
      threadsDuring = ThreadCount();
      Recorder::OnEntry(e);
    }
    size_t threadsDuring = 0;
  };
  TempDir dir("filework");
  const std::string name = P(dir.Write("one", "one"));
  // Taken before the run, so that threads the test program already has do not matter.
  const size_t threads = ThreadCount();
  Unwatched r;
  const RunResult result = md5twin::filework::Make(MakeRequest{{name}, false}, r, r.stop);
  EXPECT_EQ(result.counts.ok, 1u);
  EXPECT_EQ(r.threadsDuring, threads);
  // Once WantsProgress says no, OnProgress is not to be called, not even for the final totals.
  EXPECT_TRUE(r.progress.empty());
}
#endif

TEST(FileWorkStop, AStopEndsTheRunAtOnceAndLeavesNoThread) {
  TempDir dir("filework");
  std::vector<std::string> names;
  // Far more files than the three entries allowed, so that plenty of work is still open when the
  // stop comes.
  for (int i = 0; i < 3000; ++i) names.push_back(P(dir.Write("f" + std::to_string(i), std::to_string(i))));
#ifdef __linux__
  const size_t threads = ThreadCount();
#endif
  Recorder r;
  r.stopAfter = 3;
  const RunResult result = md5twin::filework::Make(MakeRequest{names, false}, r, r.stop);
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(r.entries.size(), 3u);
  // The counts cover the entries told; a file digested but not yet told when the stop came must
  // not show up here.
  EXPECT_EQ(result.counts.ok, 3u);
#ifdef __linux__
  // The run has to join its threads before it returns, since the count is taken at once and must
  // be back at its start.
  EXPECT_EQ(ThreadCount(), threads);
#endif
}

TEST(FileWorkStop, AStopClosesTheFilesInWork) {
  TempDir dir("filework");
  // The shift needs the 64-bit type: 4 << 30 does not fit an int.
  const uint64_t size = uint64_t{4} << 30;
  const std::string large = P(dir.Sparse("large", size));
  // Two lines name the same file, so there is more than one file to work on. The digest of the
  // empty text does not match, but no entry is expected to get as far as an outcome.
  dir.Write("list.md5", ReferenceMd5("") + "  " + large + "\n" + ReferenceMd5("") + "  " + large + "\n");
  Recorder r;
  // The first report with at least one byte read asks for the stop, which puts it in the middle of
  // a file.
  r.stopAtBytes = 1;
  const RunResult result = md5twin::filework::Check(CheckRequest{{P(dir.Path() / "list.md5")}}, r, r.stop);
  EXPECT_TRUE(result.stopped);
  EXPECT_TRUE(r.entries.empty());
  ASSERT_FALSE(r.progress.empty());
  // Less than one file's size out of the two that were listed: a run that first read its open
  // files to the end would fail here.
  EXPECT_LT(r.progress.back().bytesDone, size);
}

}  // namespace
