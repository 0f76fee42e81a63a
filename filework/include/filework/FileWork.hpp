// The file work of md5twin as data: digesting files and trees ("make"), and checking lists
// ("check"), each reported entry by entry as a structured result, with progress, and stoppable at
// once. The command line formats md5sum's lines from these results; the file window shows them as
// rows. Both run the same engines through the same scheduler.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace md5twin::filework {

// What became of one entry of a run.
enum class Outcome {
  Ok,          // make: digested; check: the digest is the list's
  Failed,      // check: the digest differs from the list's
  Missing,     // no such file
  Unreadable,  // could not be opened or read: `error` gives the system's reason
  Skipped,     // met in a walk and left out (a FIFO, a link to a folder, the output itself): `error` says what
  Malformed,   // check: a line of the list that is no checksum line (blank lines and comments are no entries)
};

// One entry of a run: a file digested, a listed file checked, or a list's line not understood.
struct Entry {
  uint64_t index = 0;     // 0, 1, 2, ... in the order of the run: operands, the walk, a list's lines
  std::string name;       // as given, walked or listed, unescaped (UTF-8 on Windows)
  Outcome outcome = Outcome::Ok;
  std::string expected;   // check: the list's digest, 32 lower-case hex digits
  std::string actual;     // the digest read, 32 lower-case hex digits; empty when the file was not read
  std::string second;     // with the engine `both`: the second engine's digest
  std::string error;      // Missing, Unreadable: the system's words; Skipped: what the entry is
  uint64_t bytes = 0;     // bytes read
  std::string list;       // check: the list the line is in, as named
  uint64_t line = 0;      // check: the line's number in its list, from 1
};

// How far a run has come. `*Known` grow while names are still being found (a walk, a list being
// read); `complete` says they are all known.
struct Progress {
  uint64_t filesDone = 0;
  uint64_t filesKnown = 0;
  uint64_t bytesDone = 0;
  uint64_t bytesKnown = 0;
  bool complete = false;
};

// The counts of a run, or of one list.
struct Counts {
  uint64_t ok = 0, failed = 0, missing = 0, unreadable = 0, skipped = 0, malformed = 0;
  void Add(Outcome o) {
    switch (o) {
      case Outcome::Ok: ++ok; break;
      case Outcome::Failed: ++failed; break;
      case Outcome::Missing: ++missing; break;
      case Outcome::Unreadable: ++unreadable; break;
      case Outcome::Skipped: ++skipped; break;
      case Outcome::Malformed: ++malformed; break;
    }
  }
};

// Asked from any thread; a run ends as soon as it sees it: no further file is opened, files in
// work are closed, and the run returns `stopped`.
class StopFlag {
 public:
  void Request() { stop_.store(true, std::memory_order_relaxed); }
  bool Requested() const { return stop_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> stop_{false};
};

// A list a run reads that could not be used as a whole, or a part of it that is no entry.
struct ListProblem {
  enum class Kind {
    Unopened,           // the list could not be opened: `error` says why
    ReadError,          // reading it failed part way (its lines so far were checked): `error` may say why
    NoChecksumLines,    // check: the list holds no checksum line
    EmptyName,          // a list of names (--files0-from): the name at `position` is empty
    StandardInputNamed, // a list of names read from standard input names "-"
    GarbledName,        // a list of names one a line: the line at `position` is UTF-16 with no UTF-8 form
  };
  std::string list;  // as named; "-" is standard input
  Kind kind = Kind::Unopened;
  std::string error;
  uint64_t position = 0;
};

// How a run is laid out, as --verbose tells it.
struct Layout {
  unsigned threads = 1;
  int lanes = 0;
  std::string engine;  // "engine native, avx2"
};

// What a run tells its front end. Entries, list problems and list ends come in run order, each
// once, on the thread that called the run; Progress may come from any thread (one call at a time),
// often (a front end keeps the latest). Nothing is told after a stop was seen.
class Events {
 public:
  virtual ~Events() = default;
  virtual void OnEntry(const Entry& entry) = 0;
  virtual void OnProgress(const Progress& progress) { (void)progress; }
  // Whether OnProgress shows anything: when not, the run keeps no count of its progress, and no
  // thread to tell it.
  virtual bool WantsProgress() const { return true; }
  // The run's layout, once, before anything else.
  virtual void OnLayout(const Layout& layout) { (void)layout; }
  // A list that could not be used, in its place among the entries.
  virtual void OnListProblem(const ListProblem& problem) { (void)problem; }
  // check: a list's last entry was told; the counts of its entries (not after a ReadError or
  // NoChecksumLines).
  virtual void OnListEnd(const std::string& list, const Counts& counts) {
    (void)list;
    (void)counts;
  }
  // The run is about to wait for something outside it (a list read from a pipe, which its writer
  // may fill only once it has seen what came so far): everything before has been told.
  virtual void OnWait() {}
};

// A check: every list in turn, in every layout `md5twin -c` reads.
struct CheckRequest {
  std::vector<std::string> lists;
  // A list that holds nothing but 32 hex digits (as download sites publish "NAME.md5") checks the
  // file beside it named as the list without ".md5". Off for the command line (md5sum refuses it).
  bool digestOnlyLists = false;
  // A relative name in a list names a file in the list's own folder, where whoever made the list
  // saw it (the window, opened on a list anywhere). Off for the command line, which takes such a
  // name from the folder it runs in, as md5sum does. Entries keep the name as the list gives it.
  bool namesFromListFolder = false;
};

// A make: the digest of every file named, folders walked.
struct MakeRequest {
  std::vector<std::string> paths;
  bool recursive = true;
};

struct RunResult {
  Counts counts;
  bool stopped = false;
  // check: a list that could not be read, or held no checksum line ("no properly formatted
  // checksum lines found"): its name and the words to show.
  std::vector<std::pair<std::string, std::string>> listProblems;
};

}  // namespace md5twin::filework

namespace md5twin::filework {

// How a run digests: threads (0: one per core), as the command line's -j.
struct Settings {
  unsigned jobs = 0;
};

// Runs on this system's files and returns when the run is done or stopped. Both may be called from
// any thread; a run owns its threads and leaves none behind.
RunResult Check(const CheckRequest& request, Events& events, const StopFlag& stop, const Settings& settings = {});
RunResult Make(const MakeRequest& request, Events& events, const StopFlag& stop, const Settings& settings = {});

}  // namespace md5twin::filework
