// What md5twin does with its options: digests of files and standard input, checks against a list,
// and both engines on a text. The operating system's side (descriptors, terminal, threads) comes in
// through System, so that this part stays free of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/options.hpp"

namespace md5twin::cli {

inline constexpr std::string_view kProgramName = "md5twin";

// One unit of work: Work() may run on any thread; Emit() runs on the calling thread, in the order in
// which the tasks were produced, after Work() has finished.
class Task {
 public:
  virtual ~Task() = default;
  virtual void Work() = 0;
  virtual void Emit() = 0;
  // A task that reads standard input must run in order with the other such tasks.
  virtual bool ReadsStandardInput() const { return false; }
};

// Shows how far the digest of one large input has come; gone when the digest ends.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void Advance(size_t bytes) = 0;
};

class System {
 public:
  virtual ~System() = default;

  struct Opened {
    int handle = -1;
    int error = 0;      // errno value when the open failed
    int64_t size = -1;  // size of a regular file, else -1
  };
  // Opens a file by its path bytes for reading; "-" is standard input.
  virtual Opened Open(const std::string& name) = 0;
  // Reads up to `size` bytes: the number read, 0 at the end, -1 on failure with `error` set.
  virtual long Read(int handle, uint8_t* buffer, size_t size, int& error) = 0;
  virtual void Close(int handle) = 0;

  virtual void Out(std::string_view bytes) = 0;
  virtual void Err(std::string_view bytes) = 0;

  virtual unsigned Cores() = 0;
  // Runs the tasks that `next` hands out (until it returns null) on up to `jobs` threads, and emits
  // them in order, keeping only a bounded number of finished tasks waiting.
  virtual void RunInOrder(unsigned jobs, const std::function<std::unique_ptr<Task>()>& next) = 0;
  // A progress display for one input, or null when none is shown (not a terminal, small input).
  virtual std::unique_ptr<Progress> StartProgress(const std::string& name, int64_t size) = 0;
};

std::string HelpText();
// The name of a code page ("UTF-8" for 65001), and the one --text takes without --codepage, with
// where it comes from, for --help and --verbose.
std::string CodePageName(int32_t codePage);
std::string CodePageTaken();
std::string VersionText();

// Runs md5twin for already parsed options and returns its exit code.
int Run(const Options& options, System& system);

// The whole program: parses `args` (argv without the program name) and runs it.
int Main(const std::vector<std::string>& args, System& system);

}  // namespace md5twin::cli
