#include "filework/drivers.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "filework/checkline.hpp"
#include "filework/file_scheduler.hpp"
#include "filework/habits.hpp"
#include "filework/jobs.hpp"
#include "filework/list_reader.hpp"
#include "filework/open_files.hpp"
#include "filework/reason.hpp"
#include "filework/tree_walk.hpp"
#include "filework/work_ahead.hpp"
#include "platform/read_buffer.hpp"

namespace md5twin::filework {
namespace {

constexpr size_t kReadBuffer = size_t{128} << 10;
constexpr auto kProgressPeriod = std::chrono::milliseconds(100);

// Reads one input ("-" is standard input) whole, in its turn, through the engine's one-stream form.
// Safe to call from several threads at once.
// `output`, when known: standard output's file, which is not digested (the outcome says isOutput).
DigestOutcome DigestInput(System& system, const FileEngine& engine, RunMeter& meter, const std::string& name,
                          const System::FileId& output) {
  DigestOutcome r;
  if (meter.Stopped()) {
    r.stopped = true;
    return r;
  }
  const System::Opened f = OpenFileWhenFree(system, name);
  if (f.error != 0) {
    r.error = system.ErrorText(f.error);
    r.missing = f.missing;
    return r;
  }
  if (output.Known() && f.id == output) {
    CloseFile(system, name, f.handle);
    r.isOutput = true;
    return r;
  }
  try {
    thread_local const platform::ReadBuffer buffer = platform::MakeReadBuffer(kReadBuffer);  // written before read
    StreamDigester digest(engine);
    for (;;) {
      if (meter.Stopped()) {
        CloseFile(system, name, f.handle);
        r.stopped = true;
        return r;
      }
      int error = 0;
      const long n = system.Read(f.handle, buffer.get(), kReadBuffer, error);
      if (n < 0) {
        CloseFile(system, name, f.handle);
        r.error = system.ErrorText(error);
        return r;
      }
      if (n == 0) break;
      digest.Feed(buffer.get(), static_cast<size_t>(n));
      r.bytes += static_cast<uint64_t>(n);
      meter.Read(static_cast<uint64_t>(n));
    }
    CloseFile(system, name, f.handle);
    r.hex = digest.Finish(r.second);
    r.ok = true;
  } catch (const std::exception& e) {
    CloseFile(system, name, f.handle);
    r.error = ErrorReason(e);
  }
  return r;
}

// The progress of a run, told every kProgressPeriod from a thread of its own while the run lasts,
// and once more at its end. Each figure only grows.
class ProgressTeller {
 public:
  ProgressTeller(Events& events, const RunMeter& meter) : events_(events), meter_(meter), thread_([this] { Loop(); }) {}
  ~ProgressTeller() { Stop(); }

  void Known(int64_t size) {
    bytesKnown_.fetch_add(static_cast<uint64_t>(std::max<int64_t>(0, size)), std::memory_order_relaxed);
    filesKnown_.fetch_add(1, std::memory_order_relaxed);
  }
  void Done() { filesDone_.fetch_add(1, std::memory_order_relaxed); }
  void AllKnown() { allKnown_.store(true, std::memory_order_relaxed); }

  // The last word: the thread ends, and a finished run's totals are told as done and known.
  void Finish(bool finished) {
    Stop();
    std::lock_guard<std::mutex> lock(tell_);
    Progress p = Snapshot();
    if (finished) {
      p.filesKnown = p.filesDone;
      p.bytesKnown = p.bytesDone;
      p.complete = true;
    }
    events_.OnProgress(p);
  }

 private:
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, kProgressPeriod, [this] { return stopping_; })) {
      std::lock_guard<std::mutex> told(tell_);
      events_.OnProgress(Snapshot());
    }
  }

  // Done before known, so that no figure done is ahead of its known; each at least as it was told last.
  Progress Snapshot() {
    Progress p;
    p.complete = allKnown_.load(std::memory_order_relaxed);
    p.filesDone = std::max(last_.filesDone, filesDone_.load(std::memory_order_relaxed));
    p.bytesDone = std::max(last_.bytesDone, meter_.bytesRead.load(std::memory_order_relaxed));
    p.filesKnown = std::max({last_.filesKnown, p.filesDone, filesKnown_.load(std::memory_order_relaxed)});
    p.bytesKnown = std::max({last_.bytesKnown, p.bytesDone, bytesKnown_.load(std::memory_order_relaxed)});
    last_ = p;
    return p;
  }

  Events& events_;
  const RunMeter& meter_;
  std::atomic<uint64_t> filesKnown_{0}, filesDone_{0}, bytesKnown_{0};
  std::atomic<bool> allKnown_{false};
  std::mutex tell_;  // one OnProgress at a time; guards last_
  Progress last_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above is ready
};

// One run: the runner its jobs go through, and everything told in order from the jobs' emits.
class Run {
 public:
  Run(const RunSetup& setup, Events& events, size_t inputs) : setup_(setup), events_(events) {
    meter_.stop = setup.stop;
    const RunShape shape =
        ShapeRun(setup.jobs, setup.system.Cores(), inputs, setup.system.OpenFileLimit(), setup.engine);
    events_.OnLayout(Layout{shape.threads, shape.lanes, setup.engine.Describe()});
    runner_ = setup.makeRunner(shape);
    if (events_.WantsProgress()) progress_ = std::make_unique<ProgressTeller>(events_, meter_);
  }

  bool Stopped() const { return meter_.Stopped(); }
  System& Files() const { return setup_.system; }
  const Habits& NameHabits() const { return setup_.habits; }

  // Digests `name` (`size` as found; -1 for a stream, read in its turn) and calls `told` with its
  // outcome, in order. `output`, when known: a file not to digest (standard output's).
  // `started`: the input Start gave for it, when it was started ahead.
  void Digest(const std::string& name, int64_t size, std::function<void(const DigestOutcome&)> told,
              const System::FileId& output = {}, std::shared_ptr<LaneInput> started = nullptr) {
    if (progress_) progress_->Known(size);
    std::shared_ptr<LaneInput> input = std::move(started);
    if (!input) {
      input = std::make_shared<LaneInput>(setup_.system, name, size, &meter_);
      input->output = output;  // a started one has it from StartAhead, and a worker may be reading it
    }
    Job job;
    job.emit = [this, input, told = std::move(told)] {
      if (progress_) progress_->Done();
      if (!input->outcome.stopped && !Stopped()) told(input->outcome);
    };
    // A stream (standard input, a FIFO, a device) is opened only in its turn and read alone: opened
    // ahead, a FIFO would wait for a writer that is still feeding an earlier one, and one stream
    // named twice would be read by two threads at once.
    if (size < 0) {
      job.work = InTurnWork{[this, input] {
        // Its open or read may wait (a FIFO for its writer, a pipe for more), and whoever feeds it
        // may wait for what was told before it: that goes out first, as md5sum's lines do.
        if (!Stopped()) events_.OnWait();
        input->outcome = DigestInput(setup_.system, setup_.engine, meter_, input->name, input->output);
      }};
    } else {
      job.work = LaneFile{input};
    }
    runner_->Submit(std::move(job));
  }

  // Looks at the file `name` (named in full) ahead of its turn: its size as Digest takes it (-1 for
  // standard input and streams), and a big file is started at once, when the runner starts files
  // ahead: `started` is then the input to hand Digest in its turn.
  int64_t LookAhead(const std::string& name, std::shared_ptr<LaneInput>& started) {
    const int64_t size = name == "-" ? -1 : setup_.system.RegularFileSize(name);
    started = StartAhead(name, size);
    return size;
  }
  // Starts the file `name` (`size` as found; `output` as for Digest) ahead of its turn when it is
  // big enough to gain from it and the runner starts files ahead: the input to hand Digest in its
  // turn, else null.
  std::shared_ptr<LaneInput> StartAhead(const std::string& name, int64_t size, const System::FileId& output = {}) {
    if (size < static_cast<int64_t>(FileScheduler::kBytesToShare)) return nullptr;
    auto input = std::make_shared<LaneInput>(setup_.system, name, size, &meter_);
    input->output = output;
    return runner_->Start(input) ? input : nullptr;
  }
  // Whether to read further ahead before the next item's turn: digesting another file now would
  // wait for the work in progress, and `ahead` has room.
  bool ReadsFurther(const WorkAhead& ahead) { return !ahead.Full() && !Stopped() && runner_->WouldWait(); }

  // Something to tell in its place among the entries.
  void Tell(std::function<void()> tell) {
    Job job;
    job.work = AnyThreadWork{};
    job.emit = [this, tell = std::move(tell)] {
      if (!Stopped()) tell();
    };
    runner_->Submit(std::move(job));
  }

  // Tells an entry (numbered and counted here); on the emitting thread.
  void Report(filework::Entry entry) {
    entry.index = index_++;
    result_.counts.Add(entry.outcome);
    events_.OnEntry(entry);
  }
  void Problem(ListProblem problem) {
    if (problem.kind == ListProblem::Kind::NoChecksumLines)
      result_.listProblems.emplace_back(problem.list, "no properly formatted checksum lines found");
    if (problem.kind == ListProblem::Kind::Unopened || problem.kind == ListProblem::Kind::ReadError)
      result_.listProblems.emplace_back(problem.list, problem.error.empty() ? "read error" : problem.error);
    events_.OnListProblem(problem);
  }
  void TellProblem(ListProblem problem) {
    Tell([this, problem = std::move(problem)] { Problem(problem); });
  }

  // Every job so far done and told.
  void TellSoFar() { runner_->Finish(); }
  // The same, before a wait whose end may depend on it.
  void AnswerSoFar() {
    TellSoFar();
    if (!Stopped()) events_.OnWait();
  }

  RunResult Finish() {
    if (progress_) progress_->AllKnown();
    runner_->Finish();
    runner_.reset();  // its threads joined
    result_.stopped = Stopped();
    if (progress_) progress_->Finish(!result_.stopped);
    return std::move(result_);
  }

 private:
  const RunSetup& setup_;
  Events& events_;
  RunMeter meter_;
  std::unique_ptr<Runner> runner_;
  std::unique_ptr<ProgressTeller> progress_;  // none when nobody is shown it
  RunResult result_;
  uint64_t index_ = 0;
};

filework::Entry DigestEntry(const std::string& name, const DigestOutcome& outcome) {
  filework::Entry e;
  e.name = name;
  e.bytes = outcome.bytes;
  if (outcome.isOutput) {
    // A list that would digest itself while it is written, as tar leaves out its own archive.
    e.outcome = Outcome::Skipped;
    e.error = "the output itself";
    return e;
  }
  if (!outcome.ok) {
    e.outcome = outcome.missing ? Outcome::Missing : Outcome::Unreadable;
    e.error = outcome.error;
    return e;
  }
  e.actual = outcome.hex;
  e.second = outcome.second;
  if (outcome.Disagree()) e.outcome = Outcome::Failed;
  return e;
}

// Digests inputs given one at a time (operands, names of a list, files met in a walk), told in
// that order.
class Maker {
 public:
  Maker(Run& run, bool recursive) : run_(run), recursive_(recursive), output_(run.Files().StandardOutputFile()) {}

  // An input by its name: a folder is walked when recursive, anything else digested. `matched`: a
  // wildcard's match, which is not digested when it is standard output's file, as a walk's file is
  // not.
  void Add(const std::string& name, bool matched = false) {
    if (run_.Stopped()) return;
    if (recursive_ && name != "-" && run_.Files().IsFolder(name)) {
      Walk(name);
      return;
    }
    Digest(name, name == "-" ? -1 : run_.Files().RegularFileSize(name), matched);
  }
  // A name from a list, looked at already (its size as found): a file never walked. `started`: as
  // Run::Start gave it.
  void AddLooked(const std::string& name, int64_t size, std::shared_ptr<LaneInput> started) {
    if (run_.Stopped()) return;
    Digest(name, size, false, std::move(started));
  }
  // Whether AddLooked may take the place of Add (names are not walked).
  bool Walks() const { return recursive_; }

 private:
  // `found`: met in a walk or matched by a wildcard, not named in full.
  void Digest(const std::string& name, int64_t size, bool found, std::shared_ptr<LaneInput> started = nullptr) {
    run_.Digest(
        name, size, [this, name](const DigestOutcome& outcome) { run_.Report(DigestEntry(name, outcome)); },
        found ? output_ : System::FileId{}, std::move(started));
  }

  // The walk goes on ahead of the files' turns while the next would only wait for the work in
  // progress (as far as WorkAhead holds), so that the big files further down the tree are started
  // beside the ones in work; everything it meets is told in the walk's order.
  void Walk(const std::string& root) {
    WorkAhead ahead;
    WorkAhead::Item item;
    const auto inTurn = [&](bool all) {
      while (!ahead.Empty() && (all || !run_.ReadsFurther(ahead))) {
        ahead.Take(item);
        Walked(item);
      }
    };
    TreeVisitor visit;
    visit.file = [&](const std::string& name, int64_t size) {
      ahead.Push(WorkAhead::Kind::Found, name, {}, {}, 0, size, run_.StartAhead(name, size, output_));
      inTurn(false);
    };
    visit.failed = [&](const std::string& name, int error) {
      ahead.Push(WorkAhead::Kind::Unreadable, name, {}, run_.Files().ErrorText(error));
      inTurn(false);
    };
    visit.skipped = [&](const std::string& name, const char* what) {
      ahead.Push(WorkAhead::Kind::Skipped, name, {}, what);
      inTurn(false);
    };
    visit.stopped = [this] { return run_.Stopped(); };
    WalkTree(run_.Files(), run_.NameHabits(), root, visit);
    inTurn(true);
  }

  // What a walk met, in its turn.
  void Walked(WorkAhead::Item& item) {
    if (item.kind == WorkAhead::Kind::Found) {
      Digest(item.name, item.size, true, std::move(item.started));
      return;
    }
    filework::Entry e;
    e.name = std::move(item.name);
    e.outcome = item.kind == WorkAhead::Kind::Skipped ? Outcome::Skipped : Outcome::Unreadable;
    e.error = std::move(item.text);
    run_.Tell([this, e = std::move(e)] { run_.Report(e); });
  }

  Run& run_;
  const bool recursive_;
  const System::FileId output_;  // standard output's file, when it is one
};

// Takes the items of `ahead` in their turn (`take`). `readOne` reads the list's next line into
// `ahead` (perhaps no item), false at its end. With `readAhead` (a regular list), it reads further
// while the next item would only wait for the work in progress, as far as `ahead` holds.
void InTurn(Run& run, WorkAhead& ahead, bool readAhead, const std::function<bool()>& readOne,
            const std::function<void(WorkAhead::Item&)>& take) {
  WorkAhead::Item item;
  bool ended = false;
  while (!run.Stopped()) {
    while (!ended && (ahead.Empty() || (readAhead && run.ReadsFurther(ahead))))
      ended = !readOne();
    if (ahead.Empty()) break;
    ahead.Take(item);
    take(item);
  }
}

// The names of the list `source`, opened already as `list`, each added in turn.
void MakeFromNames(Run& run, Maker& maker, const std::string& source, const System::Opened& list, bool byLine) {
  System& system = run.Files();
  // Names from a pipe, a terminal or a FIFO may come one at a time, each sent once the answer to
  // the one before has come: every name read so far is answered before the next read. A regular
  // list is read ahead. Names are looked at as they are read, but those walked in their turn.
  const bool looked = !maker.Walks();
  const bool readAhead = list.size >= 0 && looked;
  const std::function<void()> beforeRead =
      list.size < 0 ? std::function<void()>([&run] { run.AnswerSoFar(); }) : nullptr;
  NulSeparatedNames names(system, list.handle, beforeRead);
  LineReader lines(system, list.handle, beforeRead);
  WorkAhead ahead;
  uint64_t position = 0;
  std::string name;
  const auto readOne = [&]() -> bool {
    ++position;
    int error = 0;
    NulSeparatedNames::Status status = NulSeparatedNames::Status::Name;
    if (!byLine) {
      status = names.Next(name, error);
    } else if (!lines.Next(name)) {
      status = lines.Failed() ? NulSeparatedNames::Status::Error : NulSeparatedNames::Status::End;
      error = lines.Error();
    } else if (lines.Garbled()) {
      ahead.Push({source, ListProblem::Kind::GarbledName, {}, position});
      return true;
    } else {
      if (!name.empty() && name.back() == '\r') name.pop_back();
      if (name.empty()) return true;
    }
    if (status == NulSeparatedNames::Status::End) return false;
    if (status == NulSeparatedNames::Status::Error) {
      ahead.Push({source, ListProblem::Kind::ReadError, system.ErrorText(error), position});
      return false;
    }
    if (name.empty()) {
      ahead.Push({source, ListProblem::Kind::EmptyName, {}, position});
    } else if (name == "-" && source == "-") {
      ahead.Push({source, ListProblem::Kind::StandardInputNamed, {}, position});
    } else {
      name = NameFromList(std::move(name), run.NameHabits());
      std::shared_ptr<LaneInput> started;
      const int64_t size = looked ? run.LookAhead(name, started) : -1;
      ahead.Push(WorkAhead::Kind::Name, name, {}, {}, position, size, std::move(started));
    }
    return true;
  };
  InTurn(run, ahead, readAhead, readOne, [&](WorkAhead::Item& item) {
    if (item.kind == WorkAhead::Kind::Problem) {
      run.TellProblem(std::move(item.problem));
    } else if (looked) {
      maker.AddLooked(item.name, item.size, std::move(item.started));
    } else {
      maker.Add(item.name);
    }
  });
  // Closed once every name read from it is done: a list is held while its names are digested.
  run.TellSoFar();
  CloseList(system, list.handle);
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A line that is just 32 hex digits, blanks around them allowed.
bool IsBareDigest(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos || text.size() - first < 32) return false;
  for (size_t i = first; i < first + 32; ++i)
    if (!IsHex(text[i])) return false;
  return text.find_first_not_of(" \t\r", first + 32) == std::string::npos;
}

std::string LowerHex(const std::string& text) {
  std::string hex = text.substr(text.find_first_not_of(" \t\r"), 32);
  for (char& c : hex)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return hex;
}

// The entries and the end of one list, counted as they are told.
struct ListState {
  std::string name;
  std::string folder;  // where its relative names are, when taken from its folder ("": here)
  Counts counts;
};

// The folder part of a list's name, its last separator kept ("": none).
std::string FolderOf(const std::string& name, const Habits& habits) {
  for (size_t i = name.size(); i > 0; --i) {
    const char c = name[i - 1];
    if (c == '/' || (habits.backslashSeparates && (c == '\\' || (c == ':' && i == 2)))) return name.substr(0, i);
  }
  return {};
}

// `name` from a list, as a path from `folder` (the list's): a name from the root stays as it is
// (on Windows keeping the folder's drive when it names none).
std::string InFolder(const std::string& folder, const std::string& name, const Habits& habits) {
  if (folder.empty() || name.empty()) return name;
  const auto separator = [&habits](char c) { return c == '/' || (habits.backslashSeparates && c == '\\'); };
  if (separator(name[0])) {
    const bool uncName = name.size() > 1 && separator(name[1]);
    const bool drive = habits.backslashSeparates && folder.size() >= 2 && folder[1] == ':';
    return drive && !uncName ? folder.substr(0, 2) + name : name;
  }
  if (habits.backslashSeparates && name.size() >= 2 && name[1] == ':') return name;
  return JoinName(folder, name, habits);
}

class Checker {
 public:
  Checker(Run& run, const CheckRequest& request, Events& events) : run_(run), request_(request), events_(events) {}

  void List(const std::string& name) {
    System& system = run_.Files();
    // Opening a FIFO waits for its writer, who may wait for us.
    if (name == "-" || !system.IsRegularFile(name)) run_.AnswerSoFar();
    if (run_.Stopped()) return;
    const System::Opened f = OpenList(system, name);
    if (f.error != 0) {
      run_.TellProblem({name, ListProblem::Kind::Unopened, system.ErrorText(f.error), 0});
      return;
    }
    auto list = std::make_shared<ListState>();
    list->name = name;
    if (request_.namesFromListFolder && name != "-") list->folder = FolderOf(name, run_.NameHabits());
    // A list that is no regular file (a pipe, a terminal, a FIFO) may wait for its writer, and the
    // writer for us: every line read so far is answered before the next read, as md5sum answers
    // each line before it reads the next. A regular list is read ahead. The files a list names are
    // looked at as its lines are read.
    const bool readAhead = f.size >= 0;
    LineReader reader(system, f.handle, f.size < 0 ? std::function<void()>([this] { run_.AnswerSoFar(); }) : nullptr);
    WorkAhead ahead;
    ListLayout layout = ListLayout::Undecided;  // each list decides its own, unlike md5sum
    uint64_t lineNumber = 0;
    std::string text;
    // A digest-only list's one line, held until the list shows it has no other.
    std::optional<std::string> bare;
    const bool digestOnly = request_.digestOnlyLists && !DigestOnlyTarget(name).empty();
    const auto readOne = [&]() -> bool {
      if (reader.Next(text)) {
        ++lineNumber;
        if (digestOnly && lineNumber == 1 && !reader.Garbled() && IsBareDigest(text)) {
          bare = text;
          return true;
        }
        if (bare && text.find_first_not_of(" \t\r") != std::string::npos) {
          Line(ahead, *list, *bare, false, 1, layout);
          bare.reset();
        }
        Line(ahead, *list, text, reader.Garbled(), lineNumber, layout);
        return true;
      }
      const bool failed = reader.Failed();
      if (bare && !failed) {
        const std::string target = DigestOnlyTarget(name);
        Checksum(ahead, target, target, LowerHex(*bare), 1);
        bare.reset();
      }
      if (failed) {
        if (bare) Line(ahead, *list, *bare, false, 1, layout);
        ahead.Push({name, ListProblem::Kind::ReadError, {}, lineNumber});
      } else {
        ahead.Push(WorkAhead::Kind::ListEnd, {});
      }
      return false;
    };
    InTurn(run_, ahead, readAhead, readOne, [&](WorkAhead::Item& item) { Take(list, item); });
    CloseList(system, f.handle);
  }

 private:
  // A line of `list`, into `ahead`.
  void Line(WorkAhead& ahead, const ListState& list, const std::string& text, bool garbled,
            uint64_t number, ListLayout& layout) {
    CheckLine line = garbled ? CheckLine{CheckLine::Kind::Malformed, {}, {}} : ParseCheckLine(text, layout);
    if (line.kind == CheckLine::Kind::Checksum) line.name = NameFromList(std::move(line.name), run_.NameHabits());
    // A list read from standard input cannot also name standard input as a file to check.
    if (list.name == "-" && line.kind == CheckLine::Kind::Checksum && line.name == "-") line.kind = CheckLine::Kind::Malformed;
    if (line.kind == CheckLine::Kind::Malformed) {
      ahead.Push(WorkAhead::Kind::Malformed, {}, {}, {}, number);
    } else if (line.kind == CheckLine::Kind::Checksum) {
      Checksum(ahead, line.name, InFolder(list.folder, line.name, run_.NameHabits()), line.digest, number);
    }
  }

  // The file `name` of a list (opened as `path`) to check against `digest`, into `ahead`, looked at.
  void Checksum(WorkAhead& ahead, const std::string& name, const std::string& path, const std::string& digest,
                uint64_t number) {
    std::shared_ptr<LaneInput> started;
    const int64_t size = run_.LookAhead(path, started);
    ahead.Push(WorkAhead::Kind::Checksum, name, path == name ? std::string_view() : std::string_view(path), digest,
               number, size, std::move(started));
  }

  // An item of `list` in its turn.
  void Take(const std::shared_ptr<ListState>& list, WorkAhead::Item& item) {
    switch (item.kind) {
      case WorkAhead::Kind::Malformed:
        run_.Tell([this, list, number = item.number] {
          filework::Entry e;
          e.outcome = Outcome::Malformed;
          e.list = list->name;
          e.line = number;
          list->counts.Add(e.outcome);
          run_.Report(std::move(e));
        });
        break;
      case WorkAhead::Kind::Checksum: {
        run_.Digest(
            item.path, item.size,
            [this, list, name = std::move(item.name), digest = std::move(item.text), number = item.number](
                const DigestOutcome& outcome) {
              filework::Entry e = DigestEntry(name, outcome);
              e.expected = digest;
              e.list = list->name;
              e.line = number;
              if (e.outcome == Outcome::Ok && e.actual != digest) e.outcome = Outcome::Failed;
              list->counts.Add(e.outcome);
              run_.Report(std::move(e));
            },
            {}, std::move(item.started));
        break;
      }
      case WorkAhead::Kind::Problem:
        run_.TellProblem(std::move(item.problem));
        break;
      case WorkAhead::Kind::ListEnd:
        run_.Tell([this, list] {
          const Counts& n = list->counts;
          if (n.ok + n.failed + n.missing + n.unreadable == 0) {
            run_.Problem({list->name, ListProblem::Kind::NoChecksumLines, {}, 0});
          } else {
            events_.OnListEnd(list->name, n);
          }
        });
        break;
      case WorkAhead::Kind::Name:
      case WorkAhead::Kind::Found:
      case WorkAhead::Kind::Unreadable:
      case WorkAhead::Kind::Skipped:
        break;  // not in a checked list
    }
  }

  Run& run_;
  const CheckRequest& request_;
  Events& events_;
};

}  // namespace

std::string DigestOnlyTarget(const std::string& list) {
  static constexpr std::string_view kEnding = ".md5";
  if (list.size() <= kEnding.size()) return {};
  const std::string_view end = std::string_view(list).substr(list.size() - kEnding.size());
  for (size_t i = 0; i < kEnding.size(); ++i) {
    const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
    if (c != kEnding[i]) return {};
  }
  const std::string target = list.substr(0, list.size() - kEnding.size());
  const char last = target.back();
  if (last == '/' || last == '\\' || last == ':') return {};
  return target;
}

RunResult RunMake(const RunSetup& setup, const MakeInputs& inputs, Events& events) {
  System::Opened list;
  if (inputs.namesFrom) {
    // Opening a FIFO waits for its writer, who may wait for what was told before (--text's lines).
    if (*inputs.namesFrom == "-" || !setup.system.IsRegularFile(*inputs.namesFrom)) events.OnWait();
    list = OpenList(setup.system, *inputs.namesFrom);
    if (list.error != 0) {
      const ListProblem problem{*inputs.namesFrom, ListProblem::Kind::Unopened, setup.system.ErrorText(list.error), 0};
      events.OnListProblem(problem);
      RunResult result;
      result.listProblems.emplace_back(problem.list, problem.error);
      return result;
    }
  }
  // A walk's files and a list's names are not known in advance: the run is shaped for many.
  Run run(setup, events, inputs.recursive || inputs.namesFrom ? 0 : inputs.names.size());
  Maker maker(run, inputs.recursive);
  if (inputs.namesFrom) {
    MakeFromNames(run, maker, *inputs.namesFrom, list, inputs.namesByLine);
  } else {
    // The names are all known: each is looked at ahead of its turn (unless walked, or a wildcard's
    // match), as a regular list's are.
    const bool readAhead = !maker.Walks();
    WorkAhead ahead;
    size_t next = 0;
    const auto readOne = [&]() -> bool {
      if (next == inputs.names.size()) return false;
      const std::string& name = inputs.names[next];
      const bool matched = next < inputs.matched.size() && inputs.matched[next];
      ++next;
      std::shared_ptr<LaneInput> started;
      const int64_t size = readAhead && !matched ? run.LookAhead(name, started) : -1;
      ahead.Push(matched ? WorkAhead::Kind::Found : WorkAhead::Kind::Name, name, {}, {}, 0, size, std::move(started));
      return true;
    };
    InTurn(run, ahead, readAhead, readOne, [&](WorkAhead::Item& item) {
      if (readAhead && item.kind == WorkAhead::Kind::Name) {
        maker.AddLooked(item.name, item.size, std::move(item.started));
      } else {
        maker.Add(item.name, item.kind == WorkAhead::Kind::Found);
      }
    });
  }
  return run.Finish();
}

RunResult RunCheck(const RunSetup& setup, const CheckRequest& request, Events& events) {
  Run run(setup, events, 0);
  Checker checker(run, request, events);
  for (const std::string& name : request.lists) {
    if (run.Stopped()) break;
    checker.List(name);
  }
  return run.Finish();
}

}  // namespace md5twin::filework
