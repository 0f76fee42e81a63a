#include "core/main.hpp"

#include "core/check_mode.hpp"
#include "core/context.hpp"
#include "core/digest_mode.hpp"
#include "core/exit_codes.hpp"
#include "core/help.hpp"
#include "core/quoting.hpp"
#include "core/self_test.hpp"
#include "core/text_mode.hpp"
#include "filework/wildcards.hpp"
#include "lanes/Dispatch.hpp"

namespace md5twin::cli {
namespace {

int Run(const Context& c) {
  const Options& o = c.options;
  if (o.check) {
    const bool ok = CheckLists(c);
    if (c.enginesDisagreed) return exit_code::kDigestsDiffer;
    return ok ? exit_code::kOk : exit_code::kFailure;
  }
  if (!o.texts.empty()) {
    const TextResult t = DigestTexts(c);
    if (t == TextResult::BadInput) return exit_code::kBadText;
    const bool filesOk = o.files0From ? DigestNamesFrom(c, *o.files0From) : o.operands.empty() || DigestFiles(c, o.operands);
    if (t == TextResult::Disagree || c.enginesDisagreed) return exit_code::kDigestsDiffer;
    return filesOk ? exit_code::kOk : exit_code::kFailure;
  }
  std::vector<std::string> names = o.operands;
  if (names.empty()) names.push_back("-");
  const bool ok = o.files0From ? DigestNamesFrom(c, *o.files0From) : DigestFiles(c, names);
  if (c.enginesDisagreed) return exit_code::kDigestsDiffer;
  return ok ? exit_code::kOk : exit_code::kFailure;
}

// The instruction set the lanes may use: the widest the processor has, or the one MD5TWIN_ISA
// names (to measure or compare the sets on one machine). False, with the message, when it names
// none the processor runs.
bool TakeIsa(System& system, lanes::Isa& isa, std::string& message) {
  const std::string named = system.Environment("MD5TWIN_ISA");
  std::string why;
  const std::optional<lanes::Isa> chosen = lanes::IsaOverride(named, why);
  if (!chosen) message = "MD5TWIN_ISA=" + named + ": " + why;
  isa = chosen.value_or(lanes::BestIsa());
  return chosen.has_value();
}

int ParseAndRun(const std::vector<std::string>& args, System& system, Console& console, const MakeRunner& makeRunner) {
  const Habits habits = system.CommandLineHabits();
  SetHabits(habits);
  ParseResult p = ParseArguments(args, habits);
  switch (p.action) {
    case ParseResult::Action::Help:
      console.Out(HelpText(habits));
      return exit_code::kOk;
    case ParseResult::Action::Version:
      console.Out(VersionText());
      return exit_code::kOk;
    case ParseResult::Action::SelfTest: {
      lanes::Isa isa{};
      std::string message;
      if (!TakeIsa(system, isa, message)) {
        console.Err(Prefix() + message + "\n");
        return exit_code::kFailure;
      }
      return RunSelfTest(console, knowndigests::KnownDigests(), isa);
    }
    case ParseResult::Action::UsageError:
      console.Err(Prefix() + p.message + "\nTry '" + std::string(kProgramName) + " --help' for more information.\n");
      return exit_code::kFailure;
    case ParseResult::Action::Fail:
      console.Err(Prefix() + p.message + "\n");
      return p.exitCode;
    case ParseResult::Action::Run:
      break;
  }
  // Lists named with wildcards are expanded as files to digest are; names read from a list and
  // --text arguments never are. "--" ends the options, not the expansion: no name holds * or ?.
  if (habits.expandsWildcards) p.options.operands = ExpandOperands(p.options.operands, system);
  FileEngine engine;
  engine.kind = p.options.engine;
  std::string message;
  if (!TakeIsa(system, engine.isa, message)) {
    console.Err(Prefix() + message + "\n");
    return exit_code::kFailure;
  }
  return Run(Context{p.options, system, console, makeRunner, std::move(engine)});
}

}  // namespace

int Main(const std::vector<std::string>& args, System& system, const MakeRunner& makeRunner) {
  Console console(system);
  const int code = ParseAndRun(args, system, console, makeRunner);
  if (console.Finish() != 0) {
    console.Err(Prefix() + "write error\n");
    return exit_code::kFailure;
  }
  return code;
}

}  // namespace md5twin::cli
