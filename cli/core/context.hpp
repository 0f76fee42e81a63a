// What every mode of md5twin works with: the parsed options, the operating system, the console
// and the way jobs are run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "core/console.hpp"
#include "core/lane_pool.hpp"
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

  // The threads and lanes for `inputs` inputs (0: not known in advance): -j, or one thread per
  // core, within the open-file limit.
  RunShape Shape(size_t inputs) const {
    return ShapeRun(options.jobs, system.Cores(), inputs, system.OpenFileLimit(), PoolLanes(), PoolFilesPerThread());
  }
};

}  // namespace md5twin::cli
