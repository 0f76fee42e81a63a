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
    const bool filesOk = o.files0From ? DigestNamesFrom(c, *o.files0From)
                         : o.filesFrom  ? DigestNamesFrom(c, *o.filesFrom, NameSeparator::Line)
                                        : o.operands.empty() || DigestFiles(c, o.operands);
    if (t == TextResult::Disagree || c.enginesDisagreed) return exit_code::kDigestsDiffer;
    return filesOk ? exit_code::kOk : exit_code::kFailure;
  }
  std::vector<std::string> names = o.operands;
  if (names.empty()) names.push_back("-");
  const bool ok = o.files0From ? DigestNamesFrom(c, *o.files0From)
                  : o.filesFrom  ? DigestNamesFrom(c, *o.filesFrom, NameSeparator::Line)
                                 : DigestFiles(c, names);
  if (c.enginesDisagreed) return exit_code::kDigestsDiffer;
  return ok ? exit_code::kOk : exit_code::kFailure;
}

// The instruction set the lanes may use: the widest the processor has, or the one MD5TWIN_ISA
// names (to measure or compare the sets on one machine). A name that is no set, or a set the
// processor cannot run, gets a warning and the widest set: a tuning variable left over in a script
// never stops the digests or changes the exit code.
lanes::Isa TakeIsa(System& system, Console& console) {
  const std::string named = system.Environment("MD5TWIN_ISA");
  std::string warning;
  const lanes::Isa isa = lanes::IsaOverride(named, warning);
  if (!warning.empty()) console.Err(Prefix() + "warning: MD5TWIN_ISA=" + named + ": " + warning + "\n");
  return isa;
}

// `namesFromStdin`: set when --files0-from reads its names from standard input.
int ParseAndRun(const std::vector<std::string>& args, System& system, Console& console, const MakeRunner& makeRunner,
                bool& namesFromStdin) {
  const Habits habits = system.CommandLineHabits();
  ParseResult p = ParseArguments(args, habits);
  switch (p.action) {
    case ParseResult::Action::Help:
      console.Out(HelpText(habits));
      return exit_code::kOk;
    case ParseResult::Action::Version:
      console.Out(VersionText());
      return exit_code::kOk;
    case ParseResult::Action::SelfTest:
      return RunSelfTest(console, knowndigests::KnownDigests(), TakeIsa(system, console));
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
  if (habits.expandsWildcards) p.options.operands = ExpandOperands(p.options.operands, system, &p.options.matched);
  FileEngine engine;
  engine.kind = p.options.engine;
  engine.isa = TakeIsa(system, console);
  namesFromStdin = p.options.files0From == "-" || p.options.filesFrom == "-";
  return Run(Context{p.options, habits, system, console, makeRunner, std::move(engine)});
}

}  // namespace

int Main(const std::vector<std::string>& args, System& system, const MakeRunner& makeRunner) {
  Console console(system);
  bool namesFromStdin = false;
  int code = ParseAndRun(args, system, console, makeRunner, namesFromStdin);
  const int writeError = console.Finish();
  const System::Closing closing = system.CloseStandardStreams();
  // md5sum closes standard input first. Names read from it (wc's and du's --files0-from) have had
  // their read error told already, in their words.
  if (closing.in != 0 && !namesFromStdin) {
    console.Err(Prefix() + "standard input: " + system.ErrorText(closing.in) + "\n");
    code = exit_code::kFailure;
  }
  if (writeError != 0 || closing.out != 0) {
    // md5sum writes each line as it ends and the rest as it closes standard output: only a failure
    // of that close (a descriptor the caller closed), or of the tail after the last newline (-z),
    // comes with the system's reason.
    const int reason = closing.out != 0 ? closing.out : console.EndsAfterLastNewline() ? writeError : 0;
    console.Err(Prefix() + "write error" + (reason != 0 ? ": " + system.ErrorText(reason) : std::string()) + "\n");
    return exit_code::kFailure;
  }
  return code;
}

}  // namespace md5twin::cli
