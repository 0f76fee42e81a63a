// What every mode of md5twin works with: the parsed options, the habits of the system (how names are
// written, read and joined there), the operating system, the console and the way jobs are run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "core/console.hpp"
#include "core/file_work.hpp"
#include "core/options.hpp"
#include "filework/file_engine.hpp"
#include "filework/runner.hpp"
#include "filework/system.hpp"

namespace md5twin::cli {

inline constexpr std::string_view kProgramName = "md5twin";

// What every message starts with: "md5twin: ".
inline std::string Prefix() { return std::string(kProgramName) + ": "; }

struct Context {
  const Options& options;
  const Habits& habits;
  System& system;
  Console& console;
  const MakeRunner& makeRunner;
  FileEngine engine{};
  // With the engine `both`: some input's two digests differed. Set by the emits, which run on the
  // submitting thread.
  mutable bool enginesDisagreed = false;

  // A run of the file work as the options ask for it: -j, the engine, the runner.
  RunSetup Setup() const {
    RunSetup setup{system};
    setup.habits = habits;
    setup.engine = engine;
    setup.jobs = options.jobs;
    setup.makeRunner = makeRunner;
    return setup;
  }

  // The message for an input whose two digests differ (engine `both`); sets enginesDisagreed.
  std::string Disagreement(const std::string& shownName, const std::string& first, const std::string& second) const {
    enginesDisagreed = true;
    return Prefix() + shownName + ": the two digests differ: native " + first + ", class1 " + second + "\n";
  }
};

// What every run of the command line does with what the file work tells besides its results:
// --verbose says how the run is laid out, a terminal shows its progress, and what is written is
// written before the run waits on a pipe or a terminal.
class CommandLineEvents : public Events {
 public:
  explicit CommandLineEvents(const Context& c) : c_(c) {}
  ~CommandLineEvents() override { c_.console.EndProgress(); }

  void OnLayout(const Layout& layout) override {
    if (c_.options.verbose)
      c_.console.Err(Prefix() + layout.engine + ", " + std::to_string(layout.threads) +
                     (layout.threads == 1 ? " thread of " : " threads of ") + std::to_string(layout.lanes) + " lanes\n");
  }
  void OnProgress(const Progress& progress) override { c_.console.ShowProgress(progress); }
  bool WantsProgress() const override { return c_.console.ShowsProgress(); }
  // A run that waits on a pipe or a terminal shows no progress from there on: its writer may be
  // someone typing, on the same screen.
  void OnWait() override {
    c_.console.EndProgress();
    c_.console.Flush();
  }

 protected:
  const Context& c_;
};

}  // namespace md5twin::cli
