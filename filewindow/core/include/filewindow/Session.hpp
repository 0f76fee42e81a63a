// What every file window shares, free of any toolkit: a run of the file work (a check of lists, or
// the make of a list) on a worker thread, its entries kept as compact rows in the order the window
// shows them (problems first), the summary and progress in words, the compare box, and the list to
// save or copy. The Qt window (Linux) and the Win32 window (Windows) each give the session a small
// view of their own and call Pump() from a timer.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "filework/FileWork.hpp"

namespace md5twin::filewindow {

// The two runs of the file work, as filework::Check and filework::Make; tests give fakes.
using CheckFunction = std::function<filework::RunResult(const filework::CheckRequest&, filework::Events&,
                                                        const filework::StopFlag&, const filework::Settings&)>;
using MakeFunction = std::function<filework::RunResult(const filework::MakeRequest&, filework::Events&,
                                                       const filework::StopFlag&, const filework::Settings&)>;
struct Runners {
  CheckFunction check;
  MakeFunction make;
};

// Seconds on a steady clock, from any origin; tests give a fake.
using Clock = std::function<double()>;
double SteadySeconds();

// What a session tells its window. Every call comes from the thread that calls the session's
// members (the window's), inside Pump, Start*, SetFailuresOnly, Compare or Clear. Rows are
// numbered as the window shows them (RowCount, CellText): Begin* comes before the rows change,
// End* after, so a Qt model can pass them on as they are.
class View {
 public:
  virtual ~View() = default;
  virtual void BeginInsertRows(size_t first, size_t count) = 0;  // rows first .. first+count-1 are coming
  virtual void EndInsertRows() = 0;
  virtual void BeginResetRows() = 0;  // every row may change (a new run, the failures-only switch)
  virtual void EndResetRows() = 0;
  virtual void RowsChanged(size_t first, size_t last) = 0;  // their text or marks changed (compare)
  virtual void StatusChanged() = 0;  // progress, summary, title, running or not: read them again
};

enum class Mode { None, Check, Make };

// What a row's result is shown as besides its words: the window picks its colours from it.
enum class Tone { Good, Bad, Warning, Neutral };

enum class Column { Result, Name, Expected, Actual, Size, Details };

// One entry of the run, kept compact (a run may have hundreds of thousands).
struct Row {
  std::string name;
  std::string details;         // the system's words, what a skipped entry is; empty mostly
  uint64_t bytes = 0;
  uint64_t line = 0;           // check: the line's number in its list
  std::array<uint8_t, 16> expected{};
  std::array<uint8_t, 16> actual{};
  uint32_t list = 0;           // check: index into the session's list names
  filework::Outcome outcome = filework::Outcome::Ok;
  bool hasExpected = false;
  bool hasActual = false;
  bool marked = false;         // its digest is the one in the compare box
};

// The words and tone of an outcome: "OK", "FAILED", "missing", "unreadable", "skipped",
// "line not understood".
const char* OutcomeWords(filework::Outcome outcome);
Tone OutcomeTone(filework::Outcome outcome);
// Failed, missing, unreadable and lines not understood: shown first, and alone with "failures only".
bool IsProblem(filework::Outcome outcome);

struct ProgressInfo {
  double fraction = 0;    // 0..1 of the bytes (or files) known so far
  bool running = false;
  std::string text;       // "1,204 of 20,000 files, 310.2 MiB of 1.1 GiB, 354.0 MB/s, about 2 s left"
};

enum class CompareState { Empty, NotADigest, Found, NotFound };
struct CompareResult {
  CompareState state = CompareState::Empty;
  size_t matches = 0;
  size_t firstRow = 0;    // Found: the first marked row as shown
  std::string text;       // what the window says under the box
};

struct SaveResult {
  bool ok = false;
  size_t lines = 0;
  std::string text;       // "Saved 3 lines to /home/ann/Photos.md5" or what went wrong
};

// How md5twin-files was started.
struct Launch {
  Mode mode = Mode::None;
  std::vector<std::string> paths;
  bool help = false;
  std::string error;      // bad usage: the message to show
};
Launch ParseArguments(const std::vector<std::string>& args);
// A name that is taken for a checksum list: *.md5, *.md5sum, MD5SUMS, md5sum.txt (any case).
bool LooksLikeList(std::string_view path);
std::string UsageText();

// md5sum's line for a digest and a name: "<hex>  <name>", with a backslash before the line and
// the name's \\, \n and \r written as md5sum writes them. No line end.
std::string ListLine(std::string_view hex, std::string_view name);
// Lower-case hex of a digest, and the digest of 32 hex digits in any case (false when it is none).
std::string Hex(const std::array<uint8_t, 16>& digest);
bool ParseHex(std::string_view hex, std::array<uint8_t, 16>& digest);

// "1.1 GiB", "999 B"; "12,345".
std::string HumanBytes(uint64_t bytes);
std::string Thousands(uint64_t n);

class Session {
 public:
  Session(View& view, Runners runners, Clock clock = SteadySeconds, filework::Settings settings = {});
  ~Session();  // stops a run and waits for it: nothing is left running, nothing is written
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Starts a run, clearing the last one's rows; false (and nothing done) while one runs. Paths are
  // UTF-8; relative ones are taken from the current folder.
  bool StartCheck(std::vector<std::string> lists);
  bool StartMake(std::vector<std::string> paths);
  // Takes in what the run found since the last call (at most kRowsPerPump rows) and tells the
  // view; call it every 50-100 ms.
  void Pump();
  static constexpr size_t kRowsPerPump = 20000;
  // Ends the run at once; the rows found so far stay. Pump tells the view when it has ended.
  void Stop();
  bool Running() const;
  bool Stopped() const;   // the last run was stopped
  Mode CurrentMode() const { return mode_; }
  const std::vector<std::string>& Paths() const { return paths_; }

  // The rows as shown: problems first (in run order), then the rest (in run order).
  size_t RowCount() const;
  const Row& RowAt(size_t row) const;
  std::vector<Column> Columns() const;  // those of the current mode
  static const char* ColumnTitle(Column column);
  std::string CellText(size_t row, Column column) const;
  Tone RowTone(size_t row) const;
  void SetFailuresOnly(bool on);
  bool FailuresOnly() const { return failuresOnly_; }

  const filework::Counts& Counts() const { return counts_; }
  std::string SummaryText() const;  // counts in words, and any list that could not be used
  Tone SummaryTone() const;
  ProgressInfo Progress() const;
  std::string WindowTitle() const;  // "md5twin Files — Check Photos.md5"

  // Marks the rows whose digest (read from the file) is `text` (any case, spaces ignored); rows
  // still to come are marked as they arrive. An empty text clears the marks.
  CompareResult Compare(std::string_view text);
  const CompareResult& LastCompare() const { return compare_; }

  // Make: the digest of a row in hex ("" when it has none), every digested file's line with names
  // relative to `listFolder` (or to the proposed list's folder), and the list written to `path`.
  // Lines are in run order; no file is read again.
  std::string DigestText(size_t row) const;
  std::string ListText(const std::string& listFolder) const;
  std::string ListText() const;
  bool CanSave() const;  // a finished or stopped make with at least one digest
  std::string ProposedListPath() const;
  SaveResult SaveList(const std::string& path) const;

 private:
  struct Shared;
  class Collector;
  void Join();
  void Reset(Mode mode, std::vector<std::string> paths);
  const Row& Shown(size_t row) const;
  bool Matches(const Row& row) const;
  void UpdateCompareText();

  View& view_;
  Runners runners_;
  Clock clock_;
  filework::Settings settings_;
  std::unique_ptr<Shared> shared_;

  Mode mode_ = Mode::None;
  std::vector<std::string> paths_;       // as started, absolute
  std::string nameBase_;                 // make: the proposed list's folder, taken off the names shown
  std::vector<std::string> lists_;       // names of the lists rows point into
  std::deque<Row> rows_;                 // in run order (a deque: growing never moves the rows)
  std::vector<Row> backlog_;             // taken from the run, not yet shown, from backlogTaken_ on
  size_t backlogTaken_ = 0;
  std::vector<uint32_t> problems_, rest_;  // indices into rows_, as shown
  filework::Counts counts_;
  filework::Progress progress_;
  std::vector<std::pair<std::string, std::string>> listProblems_;
  std::string runError_;
  bool running_ = false, stopped_ = false, failuresOnly_ = false;
  double startSeconds_ = 0, endSeconds_ = 0;
  bool haveCompare_ = false;
  std::array<uint8_t, 16> compareDigest_{};
  CompareResult compare_;
};

}  // namespace md5twin::filewindow
