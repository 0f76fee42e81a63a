/*
 * Runs one list check or one list making at a time on a worker thread and turns its entries into
 * the rows, texts and saved file of a window. StartCheck and StartMake reset the state and launch
 * the worker, whose Collector fills Shared under its mutex; Pump, called again and again on the
 * window's thread, moves the rows from there into rows_ and tells the View. The session's own
 * members are touched by the window's thread alone, so they need no lock. A run ends for the
 * session only when Pump has taken its last row, and no new run starts before that. Saving then
 * works from the rows kept in memory, without reading the files again.
 */
#include "filewindow/Session.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace md5twin::filewindow {

using filework::Outcome;
namespace fs = std::filesystem;

namespace {

// Paths from and to UTF-8, the same on every system.
fs::path ToPath(const std::string& utf8) {
  // The char8_t string makes the library read the bytes as UTF-8; from a plain std::string,
  // Windows would take them in its narrow code page.
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string FromPath(const fs::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

// Works on the text of the path, so the file need not exist: "/a/b/../c" becomes "/a/c" even where
// b is a link. If the current folder can't be found, the path stays as given, only normalized.
fs::path Absolute(const std::string& utf8) {
  std::error_code ec;
  fs::path p = fs::absolute(ToPath(utf8), ec);
  if (ec) p = ToPath(utf8);
  return p.lexically_normal();
}

// A folder path without its trailing separator ("/a/b/" -> "/a/b"), unless it is a root.
fs::path WithoutTrailingSeparator(fs::path p) {
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  // The test for a relative part ends the loop at a root: the parent of "/" is "/" again, so
  // without it the loop would never finish.
  return p;
}

}  // namespace

// Only the difference between two readings means anything. The steady clock does not jump when the
// system time is set, so a run's duration cannot turn negative.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char* OutcomeWords(Outcome outcome) {
  switch (outcome) {
    case Outcome::Ok: return "OK";
    case Outcome::Failed: return "FAILED";
    case Outcome::Missing: return "missing";
    case Outcome::Unreadable: return "unreadable";
    case Outcome::Skipped: return "skipped";
    case Outcome::Malformed: return "line not understood";
  }
  return "?";
}

Tone OutcomeTone(Outcome outcome) {
  switch (outcome) {
    case Outcome::Ok: return Tone::Good;
    case Outcome::Failed:
    case Outcome::Missing:
    case Outcome::Unreadable: return Tone::Bad;
    case Outcome::Malformed: return Tone::Warning;
    case Outcome::Skipped: return Tone::Neutral;
  }
  return Tone::Neutral;
}

// Decides which of Pump's two index lists a row goes to: problems are shown above the rest and
// stay visible under failuresOnly_. A skipped file is not a problem and is hidden with the OK
// ones.
bool IsProblem(Outcome outcome) {
  return outcome == Outcome::Failed || outcome == Outcome::Missing || outcome == Outcome::Unreadable ||
         outcome == Outcome::Malformed;
}

// Writes the high half of each byte first, in lower case: 0x3f gives "3f". ParseHex reads the same
// order back.
std::string Hex(const std::array<uint8_t, 16>& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex(32, '0');
  for (size_t i = 0; i < 16; ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 15];
  }
  return hex;
}

// Takes exactly 32 digits of either case, with no spaces. On failure `digest` keeps its old value,
// and an empty string fails too, which is how Collector learns that an entry has no digest.
bool ParseHex(std::string_view hex, std::array<uint8_t, 16>& digest) {
  if (hex.size() != 32) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::array<uint8_t, 16> out{};
  for (size_t i = 0; i < 16; ++i) {
    const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  digest = out;
  return true;
}

// Writes one line in md5sum's layout. A line break inside a name is escaped so that one file stays
// one line, which SaveList relies on when it counts lines.
std::string ListLine(std::string_view hex, std::string_view name) {
  std::string escaped;
  bool escape = false;
  escaped.reserve(name.size());
  for (const char c : name) {
    switch (c) {
      case '\n': escaped += "\\n"; escape = true; break;
      case '\r': escaped += "\\r"; escape = true; break;
#ifndef _WIN32
      case '\\': escaped += "\\\\"; escape = true; break;  // on Windows it is the folder separator
#endif
      default: escaped += c;
    }
  }
  std::string line;
  // The leading backslash tells a reader that the name holds escapes. Without it, a name with a
  // line break would be looked up with a literal backslash and "n" in it.
  if (escape) line += '\\';
  line.append(hex);
  line += "  ";
  line += escaped;
  return line;
}

std::string Thousands(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: in 1234567 that
    // is before the 2 (six left) and before the 5 (three left), giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Divides by 1024 until the value is below it or the unit is TiB, so 1023 gives "1023 B" and 1536
// gives "1.5 KiB". The unit is chosen before rounding, so 1048575 shows as "1024.0 KiB".
std::string HumanBytes(uint64_t bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  int u = 0;
  while (value >= 1024.0 && u < 4) {
    value /= 1024.0;
    ++u;
  }
  char text[32];
  std::snprintf(text, sizeof text, u == 0 ? "%.0f %s" : "%.1f %s", value, units[u]);
  return text;
}

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of other UTF-8 characters pass
// through whole.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Plural(uint64_t n, const char* one, const char* many) {
  return Thousands(n) + " " + (n == 1 ? one : many);
}

// Rounds up to whole seconds first, so 59.2 becomes "1 min 0 s". From an hour on the seconds are
// dropped: 3725 gives "1 h 2 min".
std::string Duration(double seconds) {
  const uint64_t s = static_cast<uint64_t>(std::ceil(std::max(0.0, seconds)));  // never "0 s left" too early
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}

// How long a run took: tenths under ten seconds.
std::string Elapsed(double seconds) {
  // The floor undoes Duration's rounding up, which suits time left but not time spent: 12.9
  // seconds is shown as "12 s".
  if (seconds >= 10) return Duration(std::floor(seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::max(0.0, seconds));
  return text;
}

}  // namespace

// Judges by the name alone and never opens the file. Both kinds of slash separate folders on every
// system, and something must stand before the ending, so a file named just ".md5" is not taken for
// a list.
bool LooksLikeList(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name = Lower(slash == std::string_view::npos ? path : path.substr(slash + 1));
  auto endsWith = [&](std::string_view end) {
    return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  return endsWith(".md5") || endsWith(".md5sum") || endsWith(".md5sums") || name == "md5sums" ||
         name == "md5sum" || name == "md5sums.txt" || name == "md5sum.txt";
}

std::string UsageText() {
  return "Usage: md5twin-files [--check] LIST...\n"
         "       md5twin-files --make PATH...\n"
         "Checks the files named in MD5 lists (md5sum's layouts, and a NAME.md5 holding only a\n"
         "digest, which checks NAME beside it), or makes the list of the files and folders given,\n"
         "in a window. With one argument, a list (*.md5, *.md5sum, MD5SUMS, md5sum.txt) is\n"
         "checked and anything else is made into a list; with none, the window asks.\n";
}

// Stops at the first error and returns it in `error`, with the paths read up to then. After "--"
// every argument is a path, and so is a lone "-" anywhere.
Launch ParseArguments(const std::vector<std::string>& args) {
  Launch launch;
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--check" || arg == "-c")) {
      if (launch.mode == Mode::Make) launch.error = "--check and --make cannot both be given";
      launch.mode = Mode::Check;
    } else if (options && (arg == "--make" || arg == "-m")) {
      if (launch.mode == Mode::Check) launch.error = "--check and --make cannot both be given";
      launch.mode = Mode::Make;
    } else if (options && (arg == "--help" || arg == "-h")) {
      launch.help = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      launch.error = "unknown option '" + arg + "'";
    } else {
      launch.paths.push_back(arg);
    }
    if (!launch.error.empty()) return launch;
  }
  // A mode without paths is an error unless help was asked for. No arguments at all is not: the
  // mode then stays None.
  if (launch.mode != Mode::None && launch.paths.empty() && !launch.help) {
    launch.error = launch.mode == Mode::Check ? "--check needs at least one list" : "--make needs at least one file or folder";
    return launch;
  }
  // Without an option, one path that does not look like a list turns the whole call into making:
  // "a.md5 b.txt" makes a list of both files rather than checking the first.
  if (launch.mode == Mode::None && !launch.paths.empty())
    launch.mode = std::all_of(launch.paths.begin(), launch.paths.end(), [](const std::string& p) { return LooksLikeList(p); })
                      ? Mode::Check
                      : Mode::Make;
  return launch;
}

// What the worker and the window's thread share, under `mutex`.
struct Session::Shared {
  // Guards the fields below except the last two: `stop` is used by both threads without it, and
  // `thread` belongs to the window's thread.
  std::mutex mutex;
  std::vector<Row> rows;                 // found since the last Pump
  std::vector<std::string> lists;        // list names met since the last Pump
  filework::Progress progress;
  bool progressChanged = false;
  bool done = false;
  filework::RunResult result;
  std::string error;                     // a failure that ended the run
  filework::StopFlag stop;
  std::thread thread;
};

// Turns the run's entries into rows on the worker thread and hands them over in Pump's batches.
class Session::Collector : public filework::Events {
 public:
  // `parts` is the number of lists that will be run through this one collector. It decides when
  // the progress may be called complete.
  explicit Collector(Shared& shared, size_t parts = 1) : shared_(shared), partsLeft_(parts) {}
  void OnEntry(const filework::Entry& entry) override {
    Row row;
    row.name = entry.name;
    row.details = entry.error;
    row.bytes = entry.bytes;
    row.line = entry.line;
    row.outcome = entry.outcome;
    row.hasExpected = ParseHex(entry.expected, row.expected);
    row.hasActual = ParseHex(entry.actual, row.actual);
    // A second digest that differs takes the place of the entry's error text, so the disagreement
    // is what Details shows.
    if (!entry.second.empty() && entry.second != entry.actual)
      row.details = "the second engine read " + entry.second;
    // Only the previous entry's list is compared, so entries of one list are expected together.
    // Lists arriving as A, B, A would be numbered as three, and the name would be stored three
    // times, so the numbers still fit.
    const bool newList = !entry.list.empty() && entry.list != lastList_;
    if (newList) {
      lastList_ = entry.list;
      ++listCount_;
    }
    // Turns the count into an index into the session's lists_: 1 for the first list gives 0, 2
    // gives 1. Rows that come before any list was named also get 0.
    row.list = listCount_ == 0 ? 0 : listCount_ - 1;
    // The row is built before the lock is taken, to keep it short. The list's name goes in under
    // the same lock as its first row, so Pump never holds a row whose list name is still to come.
    std::lock_guard<std::mutex> lock(shared_.mutex);
    if (newList) shared_.lists.push_back(entry.list);
    shared_.rows.push_back(std::move(row));
  }
  void OnProgress(const filework::Progress& progress) override {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    // last_ keeps this part's own figures, while the shared ones have the finished parts in base_
    // added. With a first list of 10 files done and 3 of 5 in the second, the window sees 13 of
    // 15.
    last_ = progress;
    shared_.progress = progress;
    shared_.progress.filesDone += base_.filesDone;
    shared_.progress.filesKnown += base_.filesKnown;
    shared_.progress.bytesDone += base_.bytesDone;
    shared_.progress.bytesKnown += base_.bytesKnown;
    // Files of later lists are not known yet, so the totals are final only when the last part says
    // its own are.
    shared_.progress.complete = progress.complete && partsLeft_ <= 1;
    shared_.progressChanged = true;
  }
  // A run in parts (one list after another): the next part's progress comes on top of this one's.
  void EndOfPart() {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    base_.filesDone += last_.filesDone;
    base_.filesKnown += last_.filesKnown;
    base_.bytesDone += last_.bytesDone;
    base_.bytesKnown += last_.bytesKnown;
    // Cleared so that a following part that ends without reporting any progress does not add these
    // figures a second time.
    last_ = {};
    if (partsLeft_ > 0) --partsLeft_;
  }

 private:
  Shared& shared_;
  std::string lastList_;
  uint32_t listCount_ = 0;
  filework::Progress base_, last_;  // under the shared mutex
  size_t partsLeft_;
};

Session::Session(View& view, Runners runners, Clock clock, filework::Settings settings)
    : view_(view), runners_(std::move(runners)), clock_(std::move(clock)), settings_(settings) {}

// The stop request comes before the join, or closing the window would wait for the whole run. The
// join is needed because the worker holds a plain pointer to Shared, which must outlive it.
Session::~Session() {
  if (shared_) shared_->stop.Request();
  Join();
}

void Session::Join() {
  if (shared_ && shared_->thread.joinable()) shared_->thread.join();
}

bool Session::Running() const { return running_; }
bool Session::Stopped() const { return stopped_; }

// Clears what the last run left and opens a new Shared. The join comes first, since destroying a
// Shared whose thread is still joinable would end the program.
void Session::Reset(Mode mode, std::vector<std::string> paths) {
  Join();
  // Rows, mode and name base all change between this call and EndResetRows, because the cell texts
  // and columns depend on each of them.
  view_.BeginResetRows();
  mode_ = mode;
  paths_.clear();
  for (const std::string& p : paths) paths_.push_back(FromPath(Absolute(p)));
  lists_.clear();
  rows_.clear();
  rows_.shrink_to_fit();  // a run of 200,000 rows gives its memory back
  problems_.clear();
  problems_.shrink_to_fit();
  rest_.clear();
  rest_.shrink_to_fit();
  backlog_.clear();
  backlogTaken_ = 0;
  counts_ = {};
  progress_ = {};
  listProblems_.clear();
  runError_.clear();
  stopped_ = false;
  running_ = true;
  startSeconds_ = endSeconds_ = clock_();
  shared_ = std::make_unique<Shared>();
  nameBase_.clear();
  if (mode == Mode::Make) {
    // Needs mode-independent paths_ to be filled already, as the proposed path is worked out from
    // them. For the single path "/a/b" the proposal is "/a/b.md5", so the base is "/a/" and
    // CellText shows "/a/b/x" as "b/x".
    nameBase_ = FromPath(ToPath(ProposedListPath()).parent_path());
    if (!nameBase_.empty() && nameBase_.back() != '/' && nameBase_.back() != '\\')
      nameBase_ += FromPath(fs::path("/").make_preferred());
  }
  view_.EndResetRows();
  // A digest entered for comparison stays in force from one run to the next, so its text has to
  // start again for the now empty table.
  UpdateCompareText();
  view_.StatusChanged();
}

namespace {

// Runs `body` and keeps what it returned, or the words of what it threw.
template <typename Body>
void RunGuarded(Body&& body, filework::RunResult& result, std::string& error) {
  // An exception that left the thread's function would end the program, so it is turned into words
  // for the summary. `result` then keeps the value it had before the call.
  try {
    result = body();
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "an unknown failure";
  }
}

}  // namespace

bool Session::StartCheck(std::vector<std::string> lists) {
  // A refused start leaves the rows and texts of the last run as they are.
  if (running_ || !runners_.check || lists.empty()) return false;
  Reset(Mode::Check, lists);
  Shared* shared = shared_.get();
  // A list names its files relative to its own folder, as the user who made it there saw them
  // (md5sum -c takes them from the folder it runs in).
  shared->thread = std::thread([shared, lists = paths_, run = runners_.check, settings = settings_] {
    // One collector serves all the lists, so that list numbers and progress run on from one to the
    // next. The thread works on its own copies of paths, runner and settings and shares only
    // Shared.
    Collector collector(*shared, lists.size());
    filework::RunResult total;
    std::string error;
    for (const std::string& list : lists) {
      filework::CheckRequest request;
      request.lists = {list};
      request.digestOnlyLists = true;
      request.namesFromListFolder = true;
      filework::RunResult result;
      RunGuarded([&] { return run(request, collector, shared->stop, settings); }, result, error);
      collector.EndOfPart();
      for (auto& problem : result.listProblems) total.listProblems.push_back(std::move(problem));
      total.stopped = total.stopped || result.stopped;
      // A stop or a failure ends the remaining lists too. Problems with a list that the runner
      // merely reports are collected, and the next list still runs.
      if (total.stopped || !error.empty()) break;
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->result = std::move(total);
    shared->error = std::move(error);
    // Set after the last row was handed over, so when Pump sees it with no rows waiting, none can
    // follow.
    shared->done = true;
  });
  return true;
}

bool Session::StartMake(std::vector<std::string> paths) {
  if (running_ || !runners_.make || paths.empty()) return false;
  Reset(Mode::Make, paths);
  filework::MakeRequest request;
  request.paths = paths_;  // absolute: the names come back absolute, and the list is made from them
  request.recursive = true;
  Shared* shared = shared_.get();
  shared->thread = std::thread([shared, request = std::move(request), run = runners_.make, settings = settings_] {
    Collector collector(*shared);
    filework::RunResult result;
    std::string error;
    RunGuarded([&] { return run(request, collector, shared->stop, settings); }, result, error);
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->result = std::move(result);
    shared->error = std::move(error);
    shared->done = true;
  });
  return true;
}

// Only asks. The session keeps running until the worker has returned and Pump has shown the rows
// found before that.
void Session::Stop() {
  if (running_ && shared_) shared_->stop.Request();
}

// Takes what the worker has found, shows at most one batch of it and ends the run once nothing is
// left. It has to be called until Running() turns false, as nothing else completes a run.
void Session::Pump() {
  if (!shared_ || !running_) return;
  std::vector<std::string> lists;
  bool progressChanged = false, sharedDrained = false;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // New rows are fetched only when the backlog is used up, and by a swap, so the worker waits no
    // longer for many rows than for few.
    if (backlogTaken_ == backlog_.size()) {
      backlog_.clear();
      backlogTaken_ = 0;
      backlog_.swap(shared_->rows);
    }
    lists.swap(shared_->lists);
    if (shared_->progressChanged) {
      progress_ = shared_->progress;
      shared_->progressChanged = false;
      progressChanged = true;
    }
    // Read under the same lock as the swap. While an older backlog is still being shown, waiting
    // rows keep this false and so put off the end of the run.
    sharedDrained = shared_->done && shared_->rows.empty();
  }
  // Rows name their list by the collector's count of lists, which runs on from batch to batch.
  for (std::string& l : lists) lists_.push_back(std::move(l));

  // At most kRowsPerPump at a time, so the window answers between batches however fast rows come.
  const size_t first = backlogTaken_;
  const size_t last = std::min(backlog_.size(), first + kRowsPerPump);
  backlogTaken_ = last;
  if (last > first) {
    // Counted in advance because the view must be told where and how many rows come before they
    // appear.
    size_t newProblems = 0;
    for (size_t i = first; i < last; ++i) newProblems += IsProblem(backlog_[i].outcome);
    const size_t newRest = failuresOnly_ ? 0 : (last - first) - newProblems;
    // New problems go in at the end of the problem block, above the rest: with 3 problems shown, 2
    // new ones become rows 3 and 4 and the other rows move down.
    if (newProblems > 0) view_.BeginInsertRows(problems_.size(), newProblems);
    const size_t before = rows_.size();
    for (size_t i = first; i < last; ++i) {
      Row& r = backlog_[i];
      counts_.Add(r.outcome);
      if (haveCompare_) r.marked = Matches(r);
      // rows_ may grow before the view hears of it, because the shown rows are counted from
      // problems_ and rest_. Those hold indices, not pointers, so a reallocation here does no
      // harm.
      rows_.push_back(std::move(r));
    }
    for (size_t i = before; i < rows_.size(); ++i)
      if (IsProblem(rows_[i].outcome)) problems_.push_back(static_cast<uint32_t>(i));
    if (newProblems > 0) view_.EndInsertRows();
    // problems_ has grown by now, so the position already includes this batch's problems. Under
    // failuresOnly_ nothing is announced, but rest_ is still filled below, ready for when the
    // filter is switched off.
    if (newRest > 0) view_.BeginInsertRows(problems_.size() + rest_.size(), newRest);
    for (size_t i = before; i < rows_.size(); ++i)
      if (!IsProblem(rows_[i].outcome)) rest_.push_back(static_cast<uint32_t>(i));
    if (newRest > 0) view_.EndInsertRows();
    if (haveCompare_) UpdateCompareText();
  }
  const bool done = sharedDrained && backlogTaken_ == backlog_.size();
  if (done) {
    Join();
    filework::RunResult result;
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      result = std::move(shared_->result);
      runError_ = std::move(shared_->error);
    }
    backlog_.clear();
    backlog_.shrink_to_fit();
    backlogTaken_ = 0;
    running_ = false;
    // The request itself counts as well, since a run that ended in an exception leaves no result
    // that says it was stopped.
    stopped_ = result.stopped || shared_->stop.Requested();
    listProblems_ = std::move(result.listProblems);
    endSeconds_ = clock_();
    // Done again after running_ is false, so that the text loses its "so far".
    if (haveCompare_) UpdateCompareText();
  }
  if (last > first || progressChanged || done) view_.StatusChanged();
}

size_t Session::RowCount() const { return problems_.size() + (failuresOnly_ ? 0 : rest_.size()); }

// Maps a row of the table to its entry: with 3 problems, row 5 is rest_[2]. The row must be below
// RowCount(); it is not checked here.
const Row& Session::Shown(size_t row) const {
  return row < problems_.size() ? rows_[problems_[row]] : rows_[rest_[row - problems_.size()]];
}
const Row& Session::RowAt(size_t row) const { return Shown(row); }

std::vector<Column> Session::Columns() const {
  if (mode_ == Mode::Make) return {Column::Result, Column::Name, Column::Actual, Column::Size, Column::Details};
  return {Column::Result, Column::Name, Column::Expected, Column::Actual, Column::Details};
}

const char* Session::ColumnTitle(Column column) {
  switch (column) {
    case Column::Result: return "Result";
    case Column::Name: return "File";
    case Column::Expected: return "MD5 in the list";
    case Column::Actual: return "MD5 of the file";
    case Column::Size: return "Size";
    case Column::Details: return "Details";
  }
  return "";
}

std::string Session::CellText(size_t row, Column column) const {
  const Row& r = Shown(row);
  switch (column) {
    case Column::Result: return r.marked ? std::string(OutcomeWords(r.outcome)) + ", matches" : OutcomeWords(r.outcome);
    case Column::Name:
      // A made list's names as the list will have them when saved where proposed.
      if (mode_ == Mode::Make && !nameBase_.empty() && r.name.size() > nameBase_.size() &&
          r.name.compare(0, nameBase_.size(), nameBase_) == 0)
        return r.name.substr(nameBase_.size());
      return r.name;
    case Column::Expected: return r.hasExpected ? Hex(r.expected) : std::string();
    case Column::Actual: return r.hasActual ? Hex(r.actual) : std::string();
    case Column::Size: return r.hasActual ? HumanBytes(r.bytes) : std::string();
    case Column::Details: {
      std::string where;
      if (mode_ == Mode::Check && r.line > 0 && (r.outcome == Outcome::Malformed || lists_.size() > 1)) {
        where = (lists_.size() > 1 && r.list < lists_.size() ? lists_[r.list] + ", line " : "line ") +
                std::to_string(r.line);
      }
      if (r.details.empty()) return where;
      return where.empty() ? r.details : where + ": " + r.details;
    }
  }
  return {};
}

Tone Session::RowTone(size_t row) const { return OutcomeTone(Shown(row).outcome); }

void Session::SetFailuresOnly(bool on) {
  if (on == failuresOnly_) return;
  view_.BeginResetRows();
  failuresOnly_ = on;
  view_.EndResetRows();
  // Matches are counted over the shown rows and firstRow is a row of the table, so both change
  // with the filter.
  if (haveCompare_) UpdateCompareText();
  view_.StatusChanged();
}

std::string Session::SummaryText() const {
  if (mode_ == Mode::None) return "Choose a list to check, or files and folders to make a list of.";
  std::string text;
  const filework::Counts& c = counts_;
  // Lines not understood and skipped files are left out, so "All 5 files" speaks only of files
  // that a digest was looked for.
  const uint64_t files = c.ok + c.failed + c.missing + c.unreadable;
  if (mode_ == Mode::Check) {
    const uint64_t bad = c.failed + c.missing + c.unreadable;
    if (running_) {
      text = bad == 0 ? "Checking: no failure so far." : "Checking: " + Plural(bad, "file is", "files are") + " not as the list says.";
    } else if (files == 0) {
      text = stopped_ ? "Stopped before any file was checked." : "No file was checked.";
    } else if (bad == 0) {
      text = (stopped_ ? "Stopped. The " + Plural(files, "file", "files") + " checked are as the list says."
                       : (files == 1 ? std::string("The file is as the list says.")
                                     : "All " + Thousands(files) + " files are as the list says."));
    } else {
      text = std::string(stopped_ ? "Stopped. " : "") + Thousands(bad) + " of " + Plural(files, "file is", "files are") +
             " NOT as the list says.";
    }
    text += "\n" + Thousands(c.ok) + " OK, " + Thousands(c.failed) + " FAILED, " + Thousands(c.missing) + " missing, " +
            Thousands(c.unreadable) + " unreadable, " + Plural(c.malformed, "line", "lines") + " not understood";
  } else {
    const uint64_t bad = c.missing + c.unreadable;
    if (running_) {
      text = "Reading: " + Plural(c.ok, "digest", "digests") + " so far.";
    } else {
      text = std::string(stopped_ ? "Stopped. " : "") + Plural(c.ok, "file", "files") + " digested" +
             (bad == 0 ? "." : "; " + Plural(bad, "file", "files") + " could not be read.");
    }
    text += "\n" + Thousands(c.ok) + " OK, " + Thousands(c.missing) + " missing, " + Thousands(c.unreadable) +
            " unreadable, " + Thousands(c.skipped) + " skipped";
  }
  for (const auto& [list, words] : listProblems_) text += "\n" + list + ": " + words;
  if (!runError_.empty()) text += "\nThe run failed: " + runError_;
  return text;
}

Tone Session::SummaryTone() const {
  const filework::Counts& c = counts_;
  // The order matters: one bad file makes the summary bad even while running, and warnings come
  // next. Good is left for a finished run with at least one OK file.
  if (c.failed + c.missing + c.unreadable > 0 || !runError_.empty()) return Tone::Bad;
  if (c.malformed > 0 || !listProblems_.empty() || stopped_) return Tone::Warning;
  if (mode_ == Mode::None || running_ || c.ok == 0) return Tone::Neutral;
  return Tone::Good;
}

ProgressInfo Session::Progress() const {
  ProgressInfo info;
  info.running = running_;
  if (mode_ == Mode::None) return info;
  const filework::Progress& p = progress_;
  // Grows with the clock during a run and is fixed by endSeconds_ afterwards, so a later repaint
  // shows the same time and rate.
  const double elapsed = (running_ ? clock_() : endSeconds_) - startSeconds_;
  // Bytes measure the work better than files do, so the number of files is used only while no size
  // is known.
  if (p.bytesKnown > 0)
    info.fraction = std::min(1.0, static_cast<double>(p.bytesDone) / static_cast<double>(p.bytesKnown));
  else if (p.filesKnown > 0)
    info.fraction = std::min(1.0, static_cast<double>(p.filesDone) / static_cast<double>(p.filesKnown));
  // A run that came to its end shows a full bar even if fewer bytes were read than announced.
  // Stopped and failed runs keep the fraction they reached.
  if (!running_ && !stopped_ && runError_.empty()) info.fraction = 1.0;
  const double rate = elapsed > 0 ? static_cast<double>(p.bytesDone) / elapsed : 0;  // bytes a second
  char rateText[32];
  std::snprintf(rateText, sizeof rateText, "%.1f MB/s", rate / 1e6);
  if (running_) {
    // The plus signs mark totals that are still growing.
    info.text = Thousands(p.filesDone) + " of " + Thousands(p.filesKnown) + (p.complete ? " files, " : "+ files, ") +
                HumanBytes(p.bytesDone) + " of " + HumanBytes(p.bytesKnown) + (p.complete ? "" : "+");
    if (elapsed >= 1.0 && p.bytesDone > 0) {
      info.text += ", " + std::string(rateText);
      // Time left is given only once the totals are final, and the comparison keeps the unsigned
      // subtraction from wrapping. At 300 MB of 900 MB after 10 seconds the rate is 30.0 MB/s,
      // which leaves about 20 s.
      if (p.complete && p.bytesKnown >= p.bytesDone)
        info.text += ", about " + Duration(static_cast<double>(p.bytesKnown - p.bytesDone) / rate) + " left";
    }
  } else {
    info.text = std::string(stopped_ ? "Stopped after " : "Done: ") + Plural(p.filesDone, "file", "files") + ", " +
                HumanBytes(p.bytesDone) + " in " + Elapsed(elapsed);
    if (elapsed > 0 && p.bytesDone > 0) info.text += " (" + std::string(rateText) + ")";
  }
  return info;
}

std::string Session::WindowTitle() const {
  const std::string prefix = "md5twin Files";
  if (mode_ == Mode::None || paths_.empty()) return prefix;
  // The trailing separator has to go first, as "/a/b/" has an empty file name. A root has none in
  // any case and is shown as its whole path.
  std::string what = FromPath(WithoutTrailingSeparator(ToPath(paths_[0])).filename());
  if (what.empty()) what = paths_[0];
  if (paths_.size() > 1) what += " and " + Plural(paths_.size() - 1, "more", "more");
  return prefix + " \u2014 " + (mode_ == Mode::Check ? "Check " : "Make a list of ") + what;
}

bool Session::Matches(const Row& row) const { return row.hasActual && row.actual == compareDigest_; }

// Counts the marks on the shown rows afresh each time, because rows inserted above can move the
// first match. The marks themselves are set by Pump and Compare.
void Session::UpdateCompareText() {
  if (!haveCompare_) return;
  compare_.matches = 0;
  compare_.firstRow = 0;
  bool first = true;
  for (size_t i = 0, n = RowCount(); i < n; ++i) {
    if (Shown(i).marked) {
      if (first) compare_.firstRow = i;
      first = false;
      ++compare_.matches;
    }
  }
  if (compare_.matches > 0) {
    compare_.state = CompareState::Found;
    compare_.text = compare_.matches == 1 ? "One file matches: " + CellText(compare_.firstRow, Column::Name)
                                          : Thousands(compare_.matches) + " files match (marked \"matches\").";
  } else {
    compare_.state = CompareState::NotFound;
    compare_.text = running_ ? "No file matches this digest so far." : "No file matches this digest.";
  }
}

CompareResult Session::Compare(std::string_view text) {
  std::string digits;
  // White space is dropped wherever it stands, so a digest pasted with a line break or in groups
  // is accepted.
  for (const char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') digits += c;
  std::array<uint8_t, 16> digest{};
  const bool valid = ParseHex(digits, digest);
  haveCompare_ = valid;
  // Stored before the loop because Matches reads it, and kept afterwards so that Pump can mark
  // rows that arrive later.
  compareDigest_ = digest;
  bool changed = false;
  for (Row& r : rows_) {
    const bool mark = valid && Matches(r);
    changed |= mark != r.marked;
    r.marked = mark;
  }
  // With no row shown, RowCount() - 1 would wrap round to a huge number, hence the second test.
  if (changed && RowCount() > 0) view_.RowsChanged(0, RowCount() - 1);
  compare_ = {};
  if (digits.empty()) {
    compare_.state = CompareState::Empty;
  } else if (!valid) {
    compare_.state = CompareState::NotADigest;
    compare_.text = "This is not an MD5 digest: that is 32 hexadecimal digits (0-9, a-f).";
  } else {
    UpdateCompareText();
  }
  return compare_;
}

std::string Session::DigestText(size_t row) const {
  if (row >= RowCount()) return {};
  const Row& r = Shown(row);
  return r.hasActual ? Hex(r.actual) : std::string();
}

// Goes through rows_ in the order the entries arrived, so the order of the table and the failures
// filter have no effect on the list.
std::string Session::ListText(const std::string& listFolder) const {
  const fs::path folder = Absolute(listFolder);
  std::string text;
  for (const Row& r : rows_) {
    if (r.outcome != Outcome::Ok || !r.hasActual) continue;
    const fs::path file = Absolute(r.name);
    fs::path relative = file.lexically_relative(folder);
    // From folder "/a", the file "/a/b/x" becomes "b/x" and "/c/y" becomes "../c/y". Where no
    // relative path exists, as between two Windows drives, the absolute one is written.
    std::string name = relative.empty() ? FromPath(file) : FromPath(relative);
#ifdef _WIN32
    std::replace(name.begin(), name.end(), '/', '\\');
#endif
    text += ListLine(Hex(r.actual), name);
    text += '\n';
  }
  return text;
}

std::string Session::ListText() const { return ListText(FromPath(ToPath(ProposedListPath()).parent_path())); }

// A stopped run qualifies too: its list then holds the files digested up to the stop.
bool Session::CanSave() const { return mode_ == Mode::Make && !running_ && counts_.ok > 0; }

// A single file or folder gets its list beside it: "/a/b" gives "/a/b.md5". The result also sets
// the folder that names are shown relative to, so a change here alters the File column as well.
std::string Session::ProposedListPath() const {
  if (paths_.empty()) return {};
  if (paths_.size() == 1) {
    const fs::path p = WithoutTrailingSeparator(ToPath(paths_[0]));
    if (!p.has_filename()) return FromPath(p / "files.md5");  // a whole drive or the root
    fs::path name = p.filename();
    name += ".md5";
    return FromPath(p.parent_path() / name);
  }
  // Several: the folder they all lie in, named after itself.
  fs::path common = WithoutTrailingSeparator(ToPath(paths_[0])).parent_path();
  for (const std::string& s : paths_) {
    const fs::path p = WithoutTrailingSeparator(ToPath(s));
    for (;;) {
      const fs::path rel = p.lexically_relative(common);
      // Climbs until the path lies under `common`: for "/a/b/x" and "/a/c/y" it goes from "/a/b"
      // to "/a", and the proposal is "/a/a.md5". The next test ends the climb at a root.
      if (!rel.empty() && *rel.begin() != "..") break;
      if (!common.has_relative_path()) break;
      common = common.parent_path();
    }
  }
  common = WithoutTrailingSeparator(common);
  if (!common.has_filename()) return FromPath(common / "files.md5");
  fs::path name = common.filename();
  name += ".md5";
  return FromPath(common / name);
}

SaveResult Session::SaveList(const std::string& path) const {
  SaveResult result;
  if (!CanSave()) {
    result.text = "There is no digest to save yet.";
    return result;
  }
  // Names are written relative to the folder actually chosen, which may differ from the proposed
  // one, so the saved names can differ from those in the table.
  const fs::path target = Absolute(path);
  const std::string text = ListText(FromPath(target.parent_path()));
  result.lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  // Written beside it under another name and then put in its place, so a failed write leaves
  // the old file (if any) as it was and no part of a list behind.
  fs::path partial = target;
  // Being in the same folder keeps both names on one file system, where a rename can replace the
  // old list without copying.
  partial += ".partial";
  {
    // Binary mode keeps Windows from turning each line feed into a carriage return and line feed.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed explicitly because buffered text may reach the disk only now, and an error such as a
    // full disk then still shows in the test below. The destructor would swallow it.
    if (out) out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(partial, ignored);
      result.text = "Could not write " + FromPath(target) + ".";
      return result;
    }
  }
  std::error_code ec;
  fs::rename(partial, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    result.text = "Could not write " + FromPath(target) + ": " + ec.message();
    return result;
  }
  result.ok = true;
  result.text = "Saved " + Plural(result.lines, "line", "lines") + " to " + FromPath(target);
  return result;
}

}  // namespace md5twin::filewindow
