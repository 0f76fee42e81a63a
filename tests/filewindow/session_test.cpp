// The file window's session through a fake view and fake runs of the file work: the rows, their
// order and counts, Stop, compare, the list saved (checked by md5sum itself) and the words shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "filewindow/Session.hpp"
#include "process.hpp"
#include "reference_md5.hpp"
#include "temp_dir.hpp"

using namespace md5twin;
using filework::Entry;
using filework::Outcome;
using filewindow::Column;
using filewindow::Session;

namespace {

// Mirrors what a window's list would hold, from the notifications alone, so a wrong position or
// count shows as a mismatch with the session's own rows.
class FakeView : public filewindow::View {
 public:
  // The session needs its view when it is built, so the view can learn of the session only
  // afterwards. It must be set before the first rows arrive, since RowKey reads through it.
  const Session* session = nullptr;
  std::vector<std::string> shown;  // "RESULT|NAME" per row
  // Carried from BeginInsertRows to EndInsertRows, because the text of the new rows is read only
  // once the session has them in place.
  size_t pendingFirst = 0, pendingCount = 0;
  int statusChanges = 0, resets = 0, changes = 0;

  std::string RowKey(size_t row) const {
    return session->CellText(row, Column::Result) + "|" + session->CellText(row, Column::Name);
  }
  // A position equal to the number of rows is allowed: it means the new rows go at the end.
  void BeginInsertRows(size_t first, size_t count) override {
    EXPECT_LE(first, shown.size());
    pendingFirst = first;
    pendingCount = count;
  }
  // Reads the new rows at their final positions, then opens a gap in the mirror at the same place.
  // With two rows shown and an insert of one at 1, session row 1 is copied in and the old row 1
  // moves to 2.
  void EndInsertRows() override {
    std::vector<std::string> fresh;
    for (size_t i = 0; i < pendingCount; ++i) fresh.push_back(RowKey(pendingFirst + i));
    shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(pendingFirst), fresh.begin(), fresh.end());
  }
  void BeginResetRows() override {}
  void EndResetRows() override {
    ++resets;
    shown.clear();
    for (size_t i = 0; i < session->RowCount(); ++i) shown.push_back(RowKey(i));
  }
  // Both ends are included. at() throws for a row the mirror does not have, so a notice beyond the
  // end cannot pass unseen.
  void RowsChanged(size_t first, size_t last) override {
    ++changes;
    for (size_t i = first; i <= last; ++i) shown.at(i) = RowKey(i);
  }
  void StatusChanged() override { ++statusChanges; }

  // The rows as the session gives them now, read without the notifications. Comparing this with
  // `shown` exposes a change that the view was not told about or was told about wrongly.
  std::vector<std::string> Expected() const {
    std::vector<std::string> rows;
    for (size_t i = 0; i < session->RowCount(); ++i) rows.push_back(RowKey(i));
    return rows;
  }
};

Entry Made(uint64_t index, std::string name, Outcome outcome, std::string actual = "", std::string expected = "",
           std::string error = "") {
  Entry e;
  e.index = index;
  e.name = std::move(name);
  e.outcome = outcome;
  e.actual = std::move(actual);
  e.expected = std::move(expected);
  e.error = std::move(error);
  e.line = index + 1;
  e.list = "SUMS.md5";
  return e;
}

const std::string kA = "0cc175b9c0f1b6a831c399e269772661";  // "a"
const std::string kB = "92eb5ffee6ae2fec3ad71c777531578f";  // "b"

// A run of the file work that hands out its entries one step at a time, as the test releases
// them, and ends early when stopped.
class ScriptedRun {
 public:
  // Filled in while no run is on, because Run reads the entries and the list problems without
  // taking the lock.
  std::vector<Entry> entries;
  std::vector<std::pair<std::string, std::string>> listProblems;
  filework::CheckRequest seenCheck;
  filework::MakeRequest seenMake;
  std::atomic<bool> sawStop{false};

  // The count is a total since the start, not an addition: Release(2) followed by Release(4) lets
  // two more entries through.
  void Release(size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = count;
    wake_.notify_all();
  }
  void ReleaseAll() { Release(SIZE_MAX); }

  // Takes one step more than there are entries: the last step only waits for leave to end. With 2
  // entries, Release(2) hands out both but keeps the run going; Release(3) or ReleaseAll lets it
  // finish. This lets a test look at all the rows while the session still counts as running.
  filework::RunResult Run(filework::Events& events, const filework::StopFlag& stop) {
    filework::RunResult result;
    for (size_t i = 0; i <= entries.size(); ++i) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // The wait is cut into 1 ms pieces because a stop request does not signal wake_; the flag
        // has to be looked at again and again.
        while (released_ < i + 1 && released_ != SIZE_MAX && !stop.Requested())
          wake_.wait_for(lock, std::chrono::milliseconds(1));
      }
      // Checked after the wait and before the entry is handed out, so once a stop is seen no
      // further entry is sent, even a released one. The result then carries the counts so far and
      // no list problems.
      if (stop.Requested()) {
        sawStop = true;
        result.stopped = true;
        return result;
      }
      if (i == entries.size()) break;
      events.OnEntry(entries[i]);
      result.counts.Add(entries[i].outcome);
    }
    result.listProblems = listProblems;
    return result;
  }
  // Both runners capture this object and share one Run, so it must outlive any session that uses
  // them. The request is kept before the run starts, for the test to look at afterwards.
  filewindow::Runners Runners() {
    return {[this](const filework::CheckRequest& r, filework::Events& e, const filework::StopFlag& s,
                   const filework::Settings&) {
              seenCheck = r;
              return Run(e, s);
            },
            [this](const filework::MakeRequest& r, filework::Events& e, const filework::StopFlag& s,
                   const filework::Settings&) {
              seenMake = r;
              return Run(e, s);
            }};
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  // Not reset between runs: after ReleaseAll, a later run with the same object goes straight
  // through without a new release.
  size_t released_ = 0;
};

// Pumps until the run has ended (or 10 s have gone).
void PumpToEnd(Session& session) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (session.Running() && std::chrono::steady_clock::now() < deadline) {
    session.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(session.Running()) << "the run did not end";
}

// Pumps until `rows` rows are shown.
void PumpToRows(Session& session, size_t rows) {
  // Counts the rows shown, not the entries received, so rows hidden by the failures-only filter do
  // not count. The equality also fails on too many rows; callers release exactly as many entries
  // as they wait for.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (session.RowCount() < rows && std::chrono::steady_clock::now() < deadline) {
    session.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(session.RowCount(), rows);
}

// The session comes last because it uses the run, the view and the clock value; it is therefore
// destroyed first, while they still exist. The constructor body runs after all members are built,
// so the address it hands to the view is that of a finished session.
class SessionTest : public ::testing::Test {
 protected:
  SessionTest() { view.session = &session; }
  ScriptedRun run;
  FakeView view;
  // A fake clock in seconds that stands still unless a test moves it, so no text depends on real
  // time.
  double now = 1000;
  Session session{view, run.Runners(), [this] { return now; }};
};

TEST_F(SessionTest, ACheckShowsEveryOutcomeInWordsWithTheFailuresFirst) {
  run.entries = {
      Made(0, "a.txt", Outcome::Ok, kA, kA),
      Made(1, "b.txt", Outcome::Failed, kB, kA),
      Made(2, "gone.txt", Outcome::Missing, "", kA, "No such file or directory"),
      Made(3, "c.txt", Outcome::Ok, kB, kB),
      Made(4, "locked.txt", Outcome::Unreadable, "", kA, "Permission denied"),
      Made(5, "", Outcome::Malformed),
      Made(6, "d.txt", Outcome::Ok, kA, kA),
  };
  ASSERT_TRUE(session.StartCheck({"SUMS.md5"}));
  // In three batches, so problems arrive into the middle of rows already shown.
  run.Release(2);
  PumpToRows(session, 2);
  // After the first batch the rows are b.txt, a.txt. Now gone.txt must go in at position 1,
  // between them, and c.txt at the end. The last batch puts locked.txt and the line not understood
  // at 2 and 3, ahead of the OK rows.
  run.Release(4);
  PumpToRows(session, 4);
  run.ReleaseAll();
  PumpToEnd(session);
  EXPECT_TRUE(run.seenCheck.digestOnlyLists);  // a hash-only NAME.md5 checks NAME beside it

  const std::vector<std::string> order = {"FAILED|b.txt",         "missing|gone.txt", "unreadable|locked.txt",
                                          "line not understood|", "OK|a.txt",         "OK|c.txt",
                                          "OK|d.txt"};
  EXPECT_EQ(view.Expected(), order);
  EXPECT_EQ(view.shown, order);  // the notifications put every row where the session has it
  EXPECT_EQ(session.CellText(0, Column::Expected), kA);
  EXPECT_EQ(session.CellText(0, Column::Actual), kB);
  EXPECT_EQ(session.CellText(1, Column::Details), "No such file or directory");
  EXPECT_EQ(session.CellText(3, Column::Details), "line 6");
  EXPECT_EQ(session.RowTone(0), filewindow::Tone::Bad);
  EXPECT_EQ(session.RowTone(3), filewindow::Tone::Warning);
  EXPECT_EQ(session.RowTone(4), filewindow::Tone::Good);

  const filework::Counts& c = session.Counts();
  EXPECT_EQ(c.ok, 3u);
  EXPECT_EQ(c.failed, 1u);
  EXPECT_EQ(c.missing, 1u);
  EXPECT_EQ(c.unreadable, 1u);
  EXPECT_EQ(c.malformed, 1u);
  // Seven entries, but the line not understood names no file, so 6 files. The 3 are the failed,
  // the missing and the unreadable one.
  EXPECT_EQ(session.SummaryText(),
            "3 of 6 files are NOT as the list says.\n"
            "3 OK, 1 FAILED, 1 missing, 1 unreadable, 1 line not understood");
  EXPECT_EQ(session.SummaryTone(), filewindow::Tone::Bad);

  session.SetFailuresOnly(true);
  EXPECT_EQ(session.RowCount(), 4u);
  // The filter hides only the OK rows; the line not understood stays, which makes four rows and
  // not three.
  EXPECT_EQ(view.shown, std::vector<std::string>(order.begin(), order.begin() + 4));
  session.SetFailuresOnly(false);
  EXPECT_EQ(view.shown, order);
}

TEST_F(SessionTest, FailuresOnlyHoldsWhileRowsArrive) {
  run.entries = {Made(0, "a", Outcome::Ok, kA, kA), Made(1, "b", Outcome::Failed, kB, kA),
                 Made(2, "c", Outcome::Ok, kA, kA), Made(3, "d", Outcome::Missing, "", kA)};
  // Set before the start, so this also shows that starting a run leaves the filter as it was.
  session.SetFailuresOnly(true);
  ASSERT_TRUE(session.StartCheck({"SUMS.md5"}));
  run.ReleaseAll();
  PumpToEnd(session);
  EXPECT_EQ(view.shown, (std::vector<std::string>{"FAILED|b", "missing|d"}));
  EXPECT_EQ(view.Expected(), view.shown);
  // The OK rows were kept while hidden: they come back without a new run, in the order of the
  // list.
  session.SetFailuresOnly(false);
  EXPECT_EQ(view.shown, (std::vector<std::string>{"FAILED|b", "missing|d", "OK|a", "OK|c"}));
}

TEST_F(SessionTest, ALargeBatchIsShownAFewThousandRowsAtATime) {
  // Two full shares and five rows over, so at least three calls of Pump are needed. The 40
  // failures expected below hold for a total from 39,008 to 40,007; a different kRowsPerPump may
  // need a new number there.
  const size_t total = 2 * Session::kRowsPerPump + 5;
  for (size_t i = 0; i < total; ++i)
    run.entries.push_back(Made(i, "f" + std::to_string(i), i % 1000 == 7 ? Outcome::Failed : Outcome::Ok, kA, kA));
  ASSERT_TRUE(session.StartCheck({"SUMS.md5"}));
  run.ReleaseAll();
  // Everything is waiting at once; each Pump takes no more than its share, so the window answers between.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (session.Running() && std::chrono::steady_clock::now() < deadline) {
    const size_t before = session.RowCount();
    session.Pump();
    // The counts are unsigned, so a fall in the number of rows would wrap round to a huge value
    // and fail here too.
    EXPECT_LE(session.RowCount() - before, Session::kRowsPerPump);
  }
  ASSERT_FALSE(session.Running());
  EXPECT_EQ(session.RowCount(), total);
  EXPECT_EQ(session.Counts().failed, 40u);  // 7, 1007, ..., 39007
  EXPECT_EQ(view.shown, view.Expected());
}

TEST_F(SessionTest, AllWellAndAListWithNoChecksumLineAreSaidPlainly) {
  run.entries = {Made(0, "a", Outcome::Ok, kA, kA), Made(1, "c", Outcome::Ok, kB, kB)};
  ASSERT_TRUE(session.StartCheck({"SUMS.md5"}));
  run.ReleaseAll();
  PumpToEnd(session);
  EXPECT_EQ(session.SummaryText(),
            "All 2 files are as the list says.\n2 OK, 0 FAILED, 0 missing, 0 unreadable, 0 lines not understood");
  EXPECT_EQ(session.SummaryTone(), filewindow::Tone::Good);

  // The second run needs no release of its own, since the first ReleaseAll still holds. It also
  // shows that a new start clears the two rows of the run before.
  run.entries.clear();
  run.listProblems = {{"notes.txt", "no properly formatted checksum lines found"}};
  ASSERT_TRUE(session.StartCheck({"notes.txt"}));
  PumpToEnd(session);
  EXPECT_EQ(session.RowCount(), 0u);
  EXPECT_EQ(view.shown.size(), 0u);
  EXPECT_EQ(session.SummaryText(),
            "No file was checked.\n0 OK, 0 FAILED, 0 missing, 0 unreadable, 0 lines not understood\n"
            "notes.txt: no properly formatted checksum lines found");
  // Nothing failed, yet the tone is not Good: a check that checked no file must not look like a
  // success.
  EXPECT_EQ(session.SummaryTone(), filewindow::Tone::Warning);
}

TEST_F(SessionTest, StopEndsTheRunAtOnceAndKeepsTheRowsFound) {
  run.entries = {Made(0, "a", Outcome::Ok, kA, kA), Made(1, "b", Outcome::Ok, kB, kB),
                 Made(2, "c", Outcome::Ok, kA, kA)};
  ASSERT_TRUE(session.StartCheck({"SUMS.md5"}));
  run.Release(1);
  PumpToRows(session, 1);
  // A start during a run is refused by returning false, and the run in progress is left alone, as
  // the checks below show.
  EXPECT_FALSE(session.StartMake({"x"}));  // one run at a time
  session.Stop();
  PumpToEnd(session);
  EXPECT_TRUE(run.sawStop);
  EXPECT_TRUE(session.Stopped());
  EXPECT_EQ(session.RowCount(), 1u);
  // Only the fixed beginning of each text is compared.
  EXPECT_EQ(session.SummaryText().substr(0, 8), "Stopped.");
  EXPECT_EQ(session.Progress().text.substr(0, 13), "Stopped after");
  EXPECT_EQ(session.SummaryTone(), filewindow::Tone::Warning);
}

TEST(SessionClose, ClosingMidRunStopsAndWaitsForTheRun) {
  ScriptedRun run;
  run.entries = {Made(0, "a", Outcome::Ok, kA, kA), Made(1, "b", Outcome::Ok, kB, kB)};
  FakeView view;
  {
    // The inner block ends the session's life before that of the run and the view it refers to.
    // The flag is read directly after the block, so the destructor must have waited for the run
    // and not merely asked it to stop.
    Session session(view, run.Runners());
    view.session = &session;
    ASSERT_TRUE(session.StartMake({"a", "b"}));
    run.Release(1);
    PumpToRows(session, 1);
  }  // never released further: only the stop can end it
  EXPECT_TRUE(run.sawStop);
}

TEST_F(SessionTest, CompareMarksTheMatchingRowsOrSaysWhy) {
  run.entries = {Made(0, "a", Outcome::Ok, kA), Made(1, "b", Outcome::Ok, kB), Made(2, "a2", Outcome::Ok, kA),
                 Made(3, "gone", Outcome::Missing)};
  ASSERT_TRUE(session.StartMake({"a", "b", "a2", "gone"}));
  // Holds back "a2" and "gone", so the compare below happens in the middle of the run with one of
  // the two matching files still to come.
  run.Release(2);
  PumpToRows(session, 2);

  // Upper case with spaces around and between, as pasted from a web page.
  filewindow::CompareResult found = session.Compare("  0CC175B9 C0F1B6A8 31C399E2 69772661\n");
  EXPECT_EQ(found.state, filewindow::CompareState::Found);
  EXPECT_EQ(found.matches, 1u);
  EXPECT_EQ(session.CellText(found.firstRow, Column::Name), "a");
  // A match changes the text of a row already shown, so the view has to be told through
  // RowsChanged for its mirror to agree.
  EXPECT_EQ(session.CellText(found.firstRow, Column::Result), "OK, matches");  // not by colour alone
  EXPECT_EQ(view.shown, view.Expected());

  run.ReleaseAll();  // rows still to come are marked as they arrive
  PumpToEnd(session);
  EXPECT_EQ(session.LastCompare().matches, 2u);
  EXPECT_EQ(session.LastCompare().text, "2 files match (marked \"matches\").");
  EXPECT_EQ(view.shown, view.Expected());

  // The second text has 31 digits. The third has 32 characters but ends in g, so the length alone
  // does not make a digest. Blank text is its own state without words, not a mistake to report.
  const struct {
    const char* text;
    filewindow::CompareState state;
    const char* words;
  } cases[] = {
      {"d41d8cd98f00b204e9800998ecf8427e", filewindow::CompareState::NotFound, "No file matches this digest."},
      {"0cc175b9c0f1b6a831c399e26977266", filewindow::CompareState::NotADigest,
       "This is not an MD5 digest: that is 32 hexadecimal digits (0-9, a-f)."},
      {"0cc175b9c0f1b6a831c399e26977266g", filewindow::CompareState::NotADigest,
       "This is not an MD5 digest: that is 32 hexadecimal digits (0-9, a-f)."},
      {"  ", filewindow::CompareState::Empty, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const filewindow::CompareResult r = session.Compare(c.text);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.text, c.words);
    EXPECT_EQ(r.matches, 0u);
    // Each compare replaces the one before: the first case must remove the marks still on "a" and
    // "a2".
    for (size_t i = 0; i < session.RowCount(); ++i) EXPECT_FALSE(session.RowAt(i).marked);
  }
  EXPECT_EQ(view.shown, view.Expected());
}

TEST_F(SessionTest, ProgressSaysFilesBytesRateAndTimeLeftFromTheClock) {
  run.entries = {Made(0, "a", Outcome::Ok, kA, kA)};
  ASSERT_TRUE(session.StartCheck({"SUMS.md5"}));
  // Keeps the only entry back, so the text is that of a run that has reported nothing. The plus
  // signs say that the totals may still grow.
  run.Release(0);
  session.Pump();
  EXPECT_EQ(session.Progress().text, "0 of 0+ files, 0 B of 0 B+");
  session.Stop();
  PumpToEnd(session);

  // A run that reports progress at fixed points of a fake clock.
  struct Step {
    double at;
    filework::Progress progress;
    const char* text;
    double fraction;
  };
  // The session starts at 1000. At 0.5 s no rate is shown yet, and the false flag gives the plus
  // signs. At 2 s, 100,000,000 bytes make 50.0 MB/s, and the other 100,000,000 need 2 s more. At
  // 10 s the rate is 19.9 MB/s and the last 1,000,000 bytes need about 0.05 s, shown as 1 s. Sizes
  // are in binary units, rates in decimal ones.
  const Step steps[] = {
      {1000.5, {10, 100, 52'428'800, 104'857'600, false}, "10 of 100+ files, 50.0 MiB of 100.0 MiB+", 0.5},
      {1002, {50, 100, 100'000'000, 200'000'000, true},
       "50 of 100 files, 95.4 MiB of 190.7 MiB, 50.0 MB/s, about 2 s left", 0.5},
      {1010, {99, 100, 199'000'000, 200'000'000, true},
       "99 of 100 files, 189.8 MiB of 190.7 MiB, 19.9 MB/s, about 1 s left", 0.995},
  };
  // The two sides take turns through these: the test raises `step` to allow a report, and the run
  // raises `reported` once it has made it. Both are atomic because the run and the test use them
  // at the same time.
  std::atomic<size_t> step{0};
  std::atomic<size_t> reported{0};
  filewindow::Runners runners{
      [&](const filework::CheckRequest&, filework::Events& e, const filework::StopFlag& stop, const filework::Settings&) {
        for (size_t i = 0; i < std::size(steps); ++i) {
          while (step.load() <= i && !stop.Requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          if (stop.Requested()) return filework::RunResult{};
          e.OnProgress(steps[i].progress);
          reported = i + 1;
        }
        // Keeps the run alive after its last report until `step` reaches 4, so that the third step
        // can still be seen as running.
        while (step.load() <= std::size(steps) && !stop.Requested())
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        filework::Progress last{100, 100, 200'000'000, 200'000'000, true};
        e.OnProgress(last);
        return filework::RunResult{};
      },
      nullptr};
  FakeView view2;
  double clock = 1000;
  Session timed(view2, runners, [&] { return clock; });
  view2.session = &timed;
  ASSERT_TRUE(timed.StartCheck({"SUMS.md5"}));
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(steps[i].text);
    // The order counts: allow the report, wait until it is made, move the clock, then pump.
    // Pumping earlier could show the previous step's numbers or reckon the rate with the wrong
    // time.
    step = i + 1;
    while (reported.load() <= i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    clock = steps[i].at;
    timed.Pump();
    EXPECT_EQ(timed.Progress().text, steps[i].text);
    EXPECT_NEAR(timed.Progress().fraction, steps[i].fraction, 1e-9);
    EXPECT_TRUE(timed.Progress().running);
  }
  // From 1000 to 1020 is 20 s, and 200,000,000 bytes in that time give the 10.0 MB/s of the final
  // text.
  clock = 1020;
  step = std::size(steps) + 1;
  PumpToEnd(timed);
  EXPECT_EQ(timed.Progress().text, "Done: 100 files, 190.7 MiB in 20 s (10.0 MB/s)");
  EXPECT_EQ(timed.Progress().fraction, 1.0);
}

TEST_F(SessionTest, ProposesTheListsNameAndPlaceAsFileToolsDo) {
  // A single path gets .md5 added to its whole name, with a trailing slash dropped first. Several
  // paths share the nearest folder above them all, and the list goes inside it under that folder's
  // name: 2024/a.jpg, 2023 and x/y/z meet in Photos. The root has no name to lend, so there the
  // list is called files.md5.
  const struct {
    std::vector<std::string> paths;
    const char* proposed;
  } cases[] = {
      {{"/home/ann/Photos"}, "/home/ann/Photos.md5"},
      {{"/home/ann/Photos/"}, "/home/ann/Photos.md5"},
      {{"/home/ann/disk.iso"}, "/home/ann/disk.iso.md5"},
      {{"/home/ann/Photos/2024/a.jpg", "/home/ann/Photos/2024/b.jpg"}, "/home/ann/Photos/2024/2024.md5"},
      {{"/home/ann/Photos/2024/a.jpg", "/home/ann/Photos/2023", "/home/ann/Photos/x/y/z"}, "/home/ann/Photos/Photos.md5"},
      {{"/home/ann/a", "/srv/b"}, "/files.md5"},
      {{"/"}, "/files.md5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proposed);
    ASSERT_TRUE(session.StartMake(c.paths));
    // Needed for the first case only; the later runs find everything released already.
    run.ReleaseAll();
    PumpToEnd(session);
    EXPECT_EQ(session.ProposedListPath(), c.proposed);
  }
}

TEST_F(SessionTest, ASavedListChecksWithMd5sumFromItsFolder) {
  md5twin::testing::TempDir dir("filewindow");
  const std::filesystem::path top = dir.Path() / "Photos";
  std::filesystem::create_directories(top / "2024");
  std::filesystem::create_directories(dir.Path() / "elsewhere");
  // Besides a subfolder and a space, the names hold a backslash, a line feed and a carriage
  // return: the characters that must be escaped for md5sum to read each name back from one line.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"2024/a.jpg", "first"}, {"b c.txt", "second"}, {"back\\slash", "third"}, {"new\nline", "fourth"},
      {"cr\rname", "fifth"},
  };
  for (const auto& [name, bytes] : files) md5twin::testing::WriteWhole(top / name, bytes);
  std::vector<Entry> entries;
  for (const auto& [name, bytes] : files)
    entries.push_back(Made(entries.size(), (top / name).string(), Outcome::Ok, md5twin::testing::ReferenceMd5(bytes)));
  // A file without a digest can have no line in the list, so six entries give five saved lines.
  entries.push_back(Made(entries.size(), (top / "gone").string(), Outcome::Missing));
  run.entries = entries;
  ASSERT_TRUE(session.StartMake({top.string()}));
  EXPECT_FALSE(session.CanSave());  // not before the run has ended
  run.ReleaseAll();
  PumpToEnd(session);
  ASSERT_TRUE(session.CanSave());
  EXPECT_EQ(session.ProposedListPath(), (dir.Path() / "Photos.md5").string());
  EXPECT_EQ(session.DigestText(session.RowCount() - 1), md5twin::testing::ReferenceMd5("fifth"));
  EXPECT_EQ(session.DigestText(0), "");  // the missing file, first

  // Saved where proposed, into the folder itself, and into another folder beside it.
  const std::filesystem::path places[] = {dir.Path() / "Photos.md5", top / "SUMS.md5",
                                          dir.Path() / "elsewhere" / "list.md5"};
  // Each place needs other names for the same files: Photos/2024/a.jpg beside the folder,
  // 2024/a.jpg inside it, and a path up through .. from the folder next to it.
  for (const auto& place : places) {
    SCOPED_TRACE(place.string());
    const filewindow::SaveResult saved = session.SaveList(place.string());
    ASSERT_TRUE(saved.ok) << saved.text;
    EXPECT_EQ(saved.lines, files.size());
    EXPECT_EQ(saved.text, "Saved 5 lines to " + place.string());
    // No file with the .partial ending may stay behind after a successful save.
    EXPECT_FALSE(std::filesystem::exists(place.string() + ".partial"));
    const std::string list = md5twin::testing::ReadWhole(place);
    EXPECT_EQ(list.find(dir.Path().string()), std::string::npos) << list;  // relative names only
    const md5twin::testing::ProcessResult check =
        md5twin::testing::RunProcess(md5twin::testing::kMd5sum, "md5sum", {"-c", place.filename().string()}, place.parent_path(), dir.Path());
    EXPECT_EQ(check.exitCode, 0) << list << check.out << check.err;
    // md5sum prints one line per file checked. The name with a line feed must be printed escaped
    // too, or there would be more than five.
    EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), static_cast<long>(files.size())) << check.out;
  }
  // 32 digits, 2 spaces, 10 characters of name and the line break make the 45.
  EXPECT_EQ(session.ListText(top.string()).substr(0, 45), md5twin::testing::ReferenceMd5("first") + "  2024/a.jpg\n");
  // Without a folder given, the text is the one for the proposed place, the same bytes as the file
  // saved there.
  EXPECT_EQ(session.ListText(), md5twin::testing::ReadWhole(dir.Path() / "Photos.md5"));

  // Saving does not create folders: it fails with a text for the user and leaves nothing behind.
  const filewindow::SaveResult refused = session.SaveList((dir.Path() / "no such folder" / "x.md5").string());
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.text.find("Could not write"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "no such folder"));
}

// A name that needs escaping puts one backslash before the digest, which tells the reader to undo
// the escapes. A plain name, even with a space, is written as it is.
TEST(SessionWords, ListLinesAreWrittenAsMd5sumWritesThem) {
  const struct {
    const char* name;
    const char* line;
  } cases[] = {
      {"a b.txt", "0cc175b9c0f1b6a831c399e269772661  a b.txt"},
      {"x\ny", "\\0cc175b9c0f1b6a831c399e269772661  x\\ny"},
      {"x\\y", "\\0cc175b9c0f1b6a831c399e269772661  x\\\\y"},
      {"x\ry", "\\0cc175b9c0f1b6a831c399e269772661  x\\ry"},
  };
  for (const auto& c : cases) EXPECT_EQ(filewindow::ListLine(kA, c.name), c.line) << c.name;
}

TEST(SessionWords, TheCommandLineChoosesCheckOrMake) {
  using filewindow::Mode;
  // Without an option, a check is chosen only if every path looks like a list, whatever the case
  // of its letters; one other path among them turns it into making a list. An option overrides the
  // names, and after -- even "--check" is a path. Both options together, an option without paths,
  // and an unknown option are errors.
  const struct {
    std::vector<std::string> args;
    Mode mode;
    size_t paths;
    bool error;
  } cases[] = {
      {{}, Mode::None, 0, false},
      {{"Photos.md5"}, Mode::Check, 1, false},
      {{"MD5SUMS"}, Mode::Check, 1, false},
      {{"dir/DISK.MD5"}, Mode::Check, 1, false},
      {{"a.md5", "b.md5sum"}, Mode::Check, 2, false},
      {{"Photos"}, Mode::Make, 1, false},
      {{"a.md5", "Photos"}, Mode::Make, 2, false},
      {{"--check", "list.txt", "other"}, Mode::Check, 2, false},
      {{"--make", "x.md5"}, Mode::Make, 1, false},
      {{"--make", "--", "--check"}, Mode::Make, 1, false},
      {{"--make"}, Mode::Make, 0, true},
      {{"--check", "--make", "a"}, Mode::Check, 0, true},
      {{"--frobnicate", "a"}, Mode::None, 0, true},
  };
  for (const auto& c : cases) {
    const filewindow::Launch launch = filewindow::ParseArguments(c.args);
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(launch.error.empty(), !c.error) << launch.error;
    // For an error only the presence of a message is compared; the mode and path count in those
    // rows are not looked at.
    if (c.error) continue;
    EXPECT_EQ(launch.mode, c.mode);
    EXPECT_EQ(launch.paths.size(), c.paths);
  }
}

TEST(SessionWords, NumbersAndTitles) {
  EXPECT_EQ(filewindow::Thousands(0), "0");
  EXPECT_EQ(filewindow::Thousands(1234567), "1,234,567");
  EXPECT_EQ(filewindow::HumanBytes(999), "999 B");
  // Steps are of 1024: 1536 / 1024 is 1.5, while 999 stays in plain bytes.
  EXPECT_EQ(filewindow::HumanBytes(1536), "1.5 KiB");
  ScriptedRun run;
  FakeView view;
  Session session(view, run.Runners());
  view.session = &session;
  EXPECT_EQ(session.WindowTitle(), "md5twin Files");
  ASSERT_TRUE(session.StartCheck({"/data/Photos.md5"}));
  EXPECT_EQ(session.WindowTitle(), "md5twin Files \u2014 Check Photos.md5");
  // Nothing was released, so only the stop can end this run, and it must have ended before the
  // next start is accepted.
  session.Stop();
  PumpToEnd(session);
  // The title names the first path by its last part, without the trailing slash, and counts the
  // others. This run is still waiting when the test ends; the session's destructor stops it.
  ASSERT_TRUE(session.StartMake({"/data/Photos/", "/data/b", "/data/c"}));
  EXPECT_EQ(session.WindowTitle(), "md5twin Files \u2014 Make a list of Photos and 2 more");
}

}  // namespace
