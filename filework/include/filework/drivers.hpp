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
#include "filework/runner.hpp"
#include "filework/system.hpp"

namespace md5twin::filework {

// How a run goes: on which system, with which engine, on how many threads, through which runner.
struct RunSetup {
  System& system;
  FileEngine engine{};
  unsigned jobs = 0;  // threads; 0: one per core
  MakeRunner makeRunner = ThreadRunner;
  const StopFlag* stop = nullptr;  // null: never stopped
};

// What a make digests: `names` in order (a folder walked when `recursive`; "-" is standard input),
// or, with `namesFrom`, the NUL-separated names read from that list ("-": standard input) instead.
struct MakeInputs {
  std::vector<std::string> names;
  bool recursive = false;
  std::optional<std::string> namesFrom;
};

RunResult RunMake(const RunSetup& setup, const MakeInputs& inputs, Events& events);
RunResult RunCheck(const RunSetup& setup, const CheckRequest& request, Events& events);

// The name a digest-only list checks: the list's own name without ".md5" (any case); empty when
// it has no such ending, or nothing before it.
std::string DigestOnlyTarget(const std::string& list);

}  // namespace md5twin::filework
