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
#include "filework/habits.hpp"
#include "filework/jobs.hpp"
#include "filework/list_reader.hpp"
#include "filework/open_files.hpp"
#include "filework/reason.hpp"
#include "filework/tree_walk.hpp"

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
    thread_local const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReadBuffer]);  // written before read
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
  void Digest(const std::string& name, int64_t size, std::function<void(const DigestOutcome&)> told,
              const System::FileId& output = {}) {
    if (progress_) progress_->Known(size);
    auto input = std::make_shared<LaneInput>(setup_.system, name, size, &meter_);
    input->output = output;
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

 private:
  // `found`: met in a walk or matched by a wildcard, not named in full.
  void Digest(const std::string& name, int64_t size, bool found) {
    run_.Digest(
        name, size, [this, name](const DigestOutcome& outcome) { run_.Report(DigestEntry(name, outcome)); },
        found ? output_ : System::FileId{});
  }

  void Walk(const std::string& root) {
    TreeVisitor visit;
    visit.file = [this](const std::string& name, int64_t size) { Digest(name, size, true); };
    visit.failed = [this](const std::string& name, int error) {
      filework::Entry e;
      e.name = name;
      e.outcome = Outcome::Unreadable;
      e.error = run_.Files().ErrorText(error);
      run_.Tell([this, e] { run_.Report(e); });
    };
    visit.skipped = [this](const std::string& name, const char* what) {
      filework::Entry e;
      e.name = name;
      e.outcome = Outcome::Skipped;
      e.error = what;
      run_.Tell([this, e] { run_.Report(e); });
    };
    visit.stopped = [this] { return run_.Stopped(); };
    WalkTree(run_.Files(), run_.NameHabits(), root, visit);
  }

  Run& run_;
  const bool recursive_;
  const System::FileId output_;  // standard output's file, when it is one
};

// The names of the list `source`, opened already as `list`, each added in turn.
void MakeFromNames(Run& run, Maker& maker, const std::string& source, const System::Opened& list, bool byLine) {
  System& system = run.Files();
  // Names from a pipe, a terminal or a FIFO may come one at a time, each sent once the answer to
  // the one before has come: every name read so far is answered before the next read. A regular
  // list is read ahead.
  const std::function<void()> beforeRead =
      list.size < 0 ? std::function<void()>([&run] { run.AnswerSoFar(); }) : nullptr;
  NulSeparatedNames names(system, list.handle, beforeRead);
  LineReader lines(system, list.handle, beforeRead);
  std::string name;
  int error = 0;
  for (uint64_t position = 1; !run.Stopped(); ++position) {
    NulSeparatedNames::Status status = NulSeparatedNames::Status::Name;
    if (!byLine) {
      status = names.Next(name, error);
    } else if (!lines.Next(name)) {
      status = lines.Failed() ? NulSeparatedNames::Status::Error : NulSeparatedNames::Status::End;
      error = lines.Error();
    } else if (lines.Garbled()) {
      run.TellProblem({source, ListProblem::Kind::GarbledName, {}, position});
      continue;
    } else {
      if (!name.empty() && name.back() == '\r') name.pop_back();
      if (name.empty()) continue;
    }
    if (status == NulSeparatedNames::Status::End) break;
    if (status == NulSeparatedNames::Status::Error) {
      run.TellProblem({source, ListProblem::Kind::ReadError, system.ErrorText(error), position});
      break;
    }
    if (name.empty()) {
      run.TellProblem({source, ListProblem::Kind::EmptyName, {}, position});
    } else if (name == "-" && source == "-") {
      run.TellProblem({source, ListProblem::Kind::StandardInputNamed, {}, position});
    } else {
      maker.Add(NameFromList(name, run.NameHabits()));
    }
  }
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
    // each line before it reads the next. A regular list is read ahead.
    LineReader reader(system, f.handle, f.size < 0 ? std::function<void()>([this] { run_.AnswerSoFar(); }) : nullptr);
    ListLayout layout = ListLayout::Undecided;  // each list decides its own, unlike md5sum
    uint64_t lineNumber = 0;
    std::string text;
    // A digest-only list's one line, held until the list shows it has no other.
    std::optional<std::string> bare;
    const bool digestOnly = request_.digestOnlyLists && !DigestOnlyTarget(name).empty();
    while (!run_.Stopped() && reader.Next(text)) {
      ++lineNumber;
      if (digestOnly && lineNumber == 1 && !reader.Garbled() && IsBareDigest(text)) {
        bare = text;
        continue;
      }
      if (bare && text.find_first_not_of(" \t\r") != std::string::npos) {
        Line(list, *bare, false, 1, layout);
        bare.reset();
      }
      Line(list, text, reader.Garbled(), lineNumber, layout);
    }
    const bool failed = reader.Failed();
    if (bare && !failed) {
      const std::string target = DigestOnlyTarget(name);
      CheckFile(list, target, target, LowerHex(*bare), 1);
      bare.reset();
    }
    if (failed) {
      if (bare) Line(list, *bare, false, 1, layout);
      run_.TellProblem({name, ListProblem::Kind::ReadError, {}, lineNumber});
    } else {
      run_.Tell([this, list] {
        const Counts& n = list->counts;
        if (n.ok + n.failed + n.missing + n.unreadable == 0) {
          run_.Problem({list->name, ListProblem::Kind::NoChecksumLines, {}, 0});
        } else {
          events_.OnListEnd(list->name, n);
        }
      });
    }
    CloseList(system, f.handle);
  }

 private:
  void Line(const std::shared_ptr<ListState>& list, const std::string& text, bool garbled, uint64_t number,
            ListLayout& layout) {
    CheckLine line = garbled ? CheckLine{CheckLine::Kind::Malformed, {}, {}} : ParseCheckLine(text, layout);
    if (line.kind == CheckLine::Kind::Checksum) line.name = NameFromList(std::move(line.name), run_.NameHabits());
    // A list read from standard input cannot also name standard input as a file to check.
    if (list->name == "-" && line.kind == CheckLine::Kind::Checksum && line.name == "-") line.kind = CheckLine::Kind::Malformed;
    if (line.kind == CheckLine::Kind::Malformed) {
      run_.Tell([this, list, number] {
        filework::Entry e;
        e.outcome = Outcome::Malformed;
        e.list = list->name;
        e.line = number;
        list->counts.Add(e.outcome);
        run_.Report(std::move(e));
      });
    } else if (line.kind == CheckLine::Kind::Checksum) {
      CheckFile(list, line.name, InFolder(list->folder, line.name, run_.NameHabits()), line.digest, number);
    }
  }

  // Checks the file `name` of the list (opened as `path`) against `digest`.
  void CheckFile(const std::shared_ptr<ListState>& list, const std::string& name, const std::string& path,
                 const std::string& digest, uint64_t number) {
    const int64_t size = path == "-" ? -1 : run_.Files().RegularFileSize(path);
    run_.Digest(path, size, [this, list, name, digest, number](const DigestOutcome& outcome) {
      filework::Entry e = DigestEntry(name, outcome);
      e.expected = digest;
      e.list = list->name;
      e.line = number;
      if (e.outcome == Outcome::Ok && e.actual != digest) e.outcome = Outcome::Failed;
      list->counts.Add(e.outcome);
      run_.Report(std::move(e));
    });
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
    for (size_t i = 0; i < inputs.names.size(); ++i)
      maker.Add(inputs.names[i], i < inputs.matched.size() && inputs.matched[i]);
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
