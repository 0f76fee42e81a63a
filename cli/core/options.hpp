// The command line's options, parsed the way GNU tools parse them: short options may be grouped
// (-cw), long options may be abbreviated to any unambiguous prefix (--che), an option's argument may
// follow as the next word or be attached (-j4, --jobs=4), options and operands may be mixed, and
// "--" ends the options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "filework/file_engine.hpp"
#include "filework/system.hpp"
#include "core/file_work.hpp"

namespace md5twin::cli {

// How much check mode reports. The last of --warn, --quiet and --status on the command line wins.
enum class Verbosity { Normal, Warn, Quiet, Status };

struct Options {
  bool check = false;           // -c, --check
  bool tag = false;             // --tag
  bool zero = false;            // -z, --zero
  bool strict = false;          // --strict
  bool ignoreMissing = false;   // --ignore-missing
  int binary = -1;              // -1 not given, 0 -t, 1 -b (--tag counts as -b)
  Verbosity verbosity = Verbosity::Normal;
  bool verbosityGiven = false;  // whether one of --warn, --quiet, --status was given
  std::vector<std::string> texts;         // --text TEXT, in the order given
  std::optional<int32_t> codePage;        // --codepage N
  bool verbose = false;                   // --verbose: name the engine, the code page for --text
  EngineKind engine = EngineKind::Native;  // --engine: for files and standard input
  unsigned jobs = 0;                      // -j N; 0 means one per core
  bool recursive = false;                 // -r, --recursive: folders are walked
  std::optional<std::string> files0From;  // --files0-from=F: names to digest, NUL-separated, from F
  std::vector<std::string> operands;      // FILE arguments, as given
};

struct ParseResult {
  enum class Action { Run, Help, Version, SelfTest, UsageError, Fail };
  Action action = Action::Run;
  Options options;
  // For UsageError and Fail: the message, without the program name.
  std::string message;
  // For Fail: the exit code.
  int exitCode = 0;
};

// Parses argv[1..] (the program name not included). Where the habits say so, "/?" before "--" asks
// for the help, as --help does; elsewhere it is a file name, as in md5sum.
ParseResult ParseArguments(const std::vector<std::string>& args, const Habits& habits = {});

}  // namespace md5twin::cli
