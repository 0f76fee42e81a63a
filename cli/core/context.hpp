// What every mode of md5twin works with: the parsed options, the operating system, the console
// and the way jobs are run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "core/console.hpp"
#include "core/options.hpp"
#include "core/runner.hpp"
#include "core/system.hpp"

namespace md5twin::cli {

inline constexpr std::string_view kProgramName = "md5twin";

// What every message starts with: "md5twin: ".
inline std::string Prefix() { return std::string(kProgramName) + ": "; }

struct Context {
  const Options& options;
  System& system;
  Console& console;
  const MakeRunner& makeRunner;

  // How many inputs to digest at once for `inputs` inputs (0: not known in advance): -j, or one
  // per core.
  unsigned Jobs(size_t inputs) const {
    unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, system.Cores());
    if (inputs != 0) jobs = static_cast<unsigned>(std::min<size_t>(jobs, inputs));
    return std::max(1u, jobs);
  }
};

}  // namespace md5twin::cli
