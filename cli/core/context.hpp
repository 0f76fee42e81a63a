// What every mode of md5twin works with: the parsed options, the operating system, the console
// and the way jobs are run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "core/console.hpp"
#include "filework/file_engine.hpp"
#include "filework/lane_pool.hpp"
#include "core/options.hpp"
#include "filework/runner.hpp"
#include "filework/system.hpp"

namespace md5twin::cli {

inline constexpr std::string_view kProgramName = "md5twin";

// What every message starts with: "md5twin: ".
inline std::string Prefix() { return std::string(kProgramName) + ": "; }

struct Context {
  const Options& options;
  System& system;
  Console& console;
  const MakeRunner& makeRunner;
  FileEngine engine{};
  // With the engine `both`: some input's two digests differed. Set by the emits, which run on the
  // submitting thread.
  mutable bool enginesDisagreed = false;

  // The threads and lanes for `inputs` inputs (0: not known in advance): -j, or one thread per
  // core, within the open-file limit.
  // With --verbose, says on standard error what will run.
  RunShape Shape(size_t inputs) const {
    const RunShape shape = ShapeRun(options.jobs, system.Cores(), inputs, system.OpenFileLimit(), engine);
    if (options.verbose)
      console.Err(Prefix() + engine.Describe() + ", " + std::to_string(shape.threads) +
                  (shape.threads == 1 ? " thread of " : " threads of ") + std::to_string(shape.lanes) + " lanes\n");
    return shape;
  }

  // The message for an input whose two digests differ (engine `both`); sets enginesDisagreed.
  std::string Disagreement(const std::string& shownName, const std::string& first, const std::string& second) const {
    enginesDisagreed = true;
    return Prefix() + shownName + ": the two digests differ: native " + first + ", class1 " + second + "\n";
  }
};

}  // namespace md5twin::cli
