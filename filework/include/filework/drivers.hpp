// The runs of the file work over a System: make (digest the files named, folders walked, or the
// names of a NUL-separated list) and check (every list in turn). Both tell their results through
// Events (FileWork.hpp) in run order and stop as soon as the StopFlag asks. Check and Make
// (FileWork.hpp) are these on the operating system's own System; the command line runs them with
// its options, and the tests with systems of their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "filework/FileWork.hpp"
#include "filework/file_engine.hpp"
#include "filework/habits.hpp"
#include "filework/runner.hpp"
#include "filework/system.hpp"

namespace md5twin::filework {

// How a run goes: on which system, with which engine, on how many threads, through which runner.
struct RunSetup {
  System& system;
  // How names are joined in a walk and read from a list: the system's own unless told otherwise.
  Habits habits = system.CommandLineHabits();
  FileEngine engine{};
  unsigned jobs = 0;  // threads; 0: one per core
  MakeRunner makeRunner = ThreadRunner;
  const StopFlag* stop = nullptr;  // null: never stopped
};

// What a make digests: `names` in order (a folder walked when `recursive`; "-" is standard input),
// or, with `namesFrom`, the names read from that list ("-": standard input) instead: separated by
// NUL bytes (as find -print0 writes them), or with `namesByLine` one a line (as dir /b and ls
// write them: a CR LF is a line's end too, an empty line is skipped, and a list with a byte-order
// mark is read as a check list is).
struct MakeInputs {
  std::vector<std::string> names;
  std::vector<bool> matched;  // of `names`: a wildcard's match (never digested as standard output's file)
  bool recursive = false;
  std::optional<std::string> namesFrom;
  bool namesByLine = false;
};

RunResult RunMake(const RunSetup& setup, const MakeInputs& inputs, Events& events);
RunResult RunCheck(const RunSetup& setup, const CheckRequest& request, Events& events);

// The name a digest-only list checks: the list's own name without ".md5" (any case); empty when
// it has no such ending, or nothing before it.
std::string DigestOnlyTarget(const std::string& list);

}  // namespace md5twin::filework
