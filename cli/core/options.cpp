#include "core/options.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string_view>
#include <utility>

#include "core/exit_codes.hpp"
#include "core/option_table.hpp"
#include "core/quoting.hpp"
#include "platform/ansi.hpp"

namespace md5twin::cli {
namespace {

// The result parsing ends with when a word ends it (--help, a mistake); nothing to go on.
using Stop = std::optional<ParseResult>;

ParseResult Usage(std::string message) {
  ParseResult r;
  r.action = ParseResult::Action::UsageError;
  r.message = std::move(message);
  r.exitCode = exit_code::kFailure;
  return r;
}

ParseResult Ending(ParseResult::Action action) {
  ParseResult r;
  r.action = action;
  return r;
}

// A number in decimal digits (for a signed type, maybe after a minus) and nothing else.
template <typename Number>
bool WholeNumber(const std::string& text, Number& n) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, n);
  return !text.empty() && ec == std::errc() && p == end;
}

std::string CodePageList() {
  std::string list;
  for (int32_t cp : platform::kAnsiCodePages) {
    if (!list.empty()) list += ", ";
    list += std::to_string(cp);
  }
  return list;
}

Stop TakeCodePage(Options& o, const std::string& argument) {
  int32_t cp = 0;
  if (!WholeNumber(argument, cp) || !platform::IsSupportedCodePage(cp)) {
    ParseResult r = Ending(ParseResult::Action::Fail);
    r.exitCode = exit_code::kBadText;
    r.message = "unknown code page '" + argument + "' (known: " + CodePageList() + ")";
    return r;
  }
  o.codePage = cp;
  return std::nullopt;
}

Stop TakeEngine(Options& o, const std::string& argument) {
  const std::optional<EngineKind> kind = ParseEngine(argument);
  if (!kind)
    return Usage("invalid argument '" + argument + "' for '--engine'\nValid arguments are:\n  - 'native'\n  - 'class1'\n  - 'both'");
  o.engine = *kind;
  return std::nullopt;
}

Stop TakeJobs(Options& o, const std::string& argument) {
  unsigned n = 0;
  if (!WholeNumber(argument, n) || n > 1024) return Usage("invalid number of jobs: '" + argument + "'");
  o.jobs = n;
  return std::nullopt;
}

Verbosity VerbosityOf(OptionId id) {
  return id == OptionId::Warn ? Verbosity::Warn : id == OptionId::Quiet ? Verbosity::Quiet : Verbosity::Status;
}

// Applies one option; returns a result only when parsing ends with it.
Stop Apply(Options& o, OptionId id, const std::string& argument) {
  using Id = OptionId;
  switch (id) {
    case Id::Binary: o.binary = 1; break;
    case Id::TextMode: o.binary = 0; break;
    case Id::Tag: o.tag = true; o.binary = 1; break;  // as md5sum's: a -t after it is refused
    case Id::Check: o.check = true; break;
    case Id::Zero: o.zero = true; break;
    case Id::Strict: o.strict = true; break;
    case Id::IgnoreMissing: o.ignoreMissing = true; break;
    case Id::Warn:
    case Id::Quiet:
    case Id::Status:
      o.verbosity = VerbosityOf(id);
      o.verbosityGiven = true;
      break;
    case Id::Text: o.texts.push_back(argument); break;
    case Id::Verbose: o.verbose = true; break;
    case Id::Recursive: o.recursive = true; break;
    case Id::Files0From: o.files0From = argument; break;
    case Id::FilesFrom: o.filesFrom = argument; break;
    case Id::CodePage: return TakeCodePage(o, argument);
    case Id::Engine: return TakeEngine(o, argument);
    case Id::Jobs: return TakeJobs(o, argument);
    case Id::Help: return Ending(ParseResult::Action::Help);
    case Id::Version: return Ending(ParseResult::Action::Version);
    case Id::SelfTest: return Ending(ParseResult::Action::SelfTest);
  }
  return std::nullopt;
}

// The option a whole word asks for where the system's own commands answer such words; null for
// any other word, and everywhere else.
const OptionRow* SystemWord(const std::string& word, const Habits& habits) {
  if (!habits.slashQuestionMarkHelps) return nullptr;
  for (const OptionRow& row : OptionRows())
    if (std::find(row.systemWords.begin(), row.systemWords.end(), word) != row.systemWords.end()) return &row;
  return nullptr;
}

// The option a long name stands for, whole or abbreviated to any unambiguous prefix; null, with
// `error` saying why, when it stands for none or for several.
const OptionRow* LongNamed(std::string_view name, const std::string& word, std::string& error) {
  std::vector<std::string_view> candidates;
  const OptionRow* found = nullptr;
  for (const OptionRow& row : OptionRows()) {
    if (row.name.empty() || !row.name.starts_with(name)) continue;
    if (row.name == name) return &row;
    candidates.push_back(row.name);
    found = &row;
  }
  if (candidates.size() == 1) return found;
  if (candidates.empty()) {
    error = "unrecognized option '" + word + "'";
    return nullptr;
  }
  // Alphabetical, as GNU tools list them, whatever the order of the help.
  std::sort(candidates.begin(), candidates.end());
  error = "option '--" + std::string(name) + "' is ambiguous; possibilities:";
  for (const std::string_view c : candidates) error += " '--" + std::string(c) + "'";
  return nullptr;
}

// A word that starts with "--": one long option, its argument attached after "=" or as the next
// word (`next` moves on past it).
Stop LongOption(Options& o, const std::string& word, const std::vector<std::string>& args, size_t& next) {
  const std::string_view body = std::string_view(word).substr(2);
  const size_t eq = body.find('=');
  std::string error;
  const OptionRow* row = LongNamed(body.substr(0, eq), word, error);
  if (row == nullptr) return Usage(error);
  const std::string named = "option '--" + std::string(row->name) + "'";
  std::string argument;
  if (row->argument.empty()) {
    if (eq != std::string_view::npos) return Usage(named + " doesn't allow an argument");
  } else if (eq != std::string_view::npos) {
    argument = std::string(body.substr(eq + 1));
  } else if (next < args.size()) {
    argument = args[next++];
  } else {
    return Usage(named + " requires an argument");
  }
  return Apply(o, row->id, argument);
}

// A word of letters after "-": each an option; one that takes an argument takes the rest of the
// word, or else the next word.
Stop ShortOptions(Options& o, const std::string& word, const std::vector<std::string>& args, size_t& next) {
  for (size_t k = 1; k < word.size(); ++k) {
    const char letter = word[k];
    const std::vector<OptionRow>& rows = OptionRows();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [letter](const OptionRow& r) { return letter != 0 && r.letter == letter; });
    if (row == rows.end()) return Usage(std::string("invalid option -- '") + letter + "'");
    std::string argument;
    if (!row->argument.empty()) {
      if (k + 1 < word.size()) {
        argument = word.substr(k + 1);
      } else if (next < args.size()) {
        argument = args[next++];
      } else {
        return Usage(std::string("option requires an argument -- '") + letter + "'");
      }
      k = word.size();
    }
    if (Stop stop = Apply(o, row->id, argument)) return stop;
  }
  return std::nullopt;
}

// The first combination of options that makes no sense, in the order md5sum refuses them; nothing
// when every option may stand with the others.
std::optional<std::string> Refusal(const Options& o, const Habits& habits) {
  if (o.check && o.zero) return "the --zero option is not supported when verifying checksums";
  if (o.check && o.tag) return "the --tag option is meaningless when verifying checksums";
  if (o.check && o.binary >= 0) return "the --binary and --text options are meaningless when verifying checksums";
  if (o.tag && o.binary == 0) return "--tag does not support --text mode";
  if (!o.check) {
    if (o.ignoreMissing) return "the --ignore-missing option is meaningful only when verifying checksums";
    if (o.verbosityGiven) {
      const char* name = o.verbosity == Verbosity::Warn ? "--warn" : o.verbosity == Verbosity::Quiet ? "--quiet" : "--status";
      return std::string("the ") + name + " option is meaningful only when verifying checksums";
    }
    if (o.strict) return "the --strict option is meaningful only when verifying checksums";
  }
  if (o.check && !o.texts.empty()) return "the --text option cannot be combined with --check";
  if (o.check && o.recursive) return "the --recursive option is meaningless when verifying checksums";
  for (const auto& [given, name] : {std::pair{o.files0From.has_value(), "--files0-from"}, {o.filesFrom.has_value(), "--files-from"}}) {
    if (!given) continue;
    if (o.check) return std::string("the ") + name + " option is meaningless when verifying checksums";
    // As wc and du refuse them: the names come from the file alone.
    if (!o.operands.empty())
      return "extra operand " + QuoteAlways(o.operands.front(), habits) + "\nfile operands cannot be combined with " + name;
  }
  if (o.files0From && o.filesFrom) return "the --files0-from and --files-from options cannot be combined";
  if (o.codePage && o.texts.empty()) return "the --codepage option is meaningful only with --text";
  return std::nullopt;
}

}  // namespace

ParseResult ParseArguments(const std::vector<std::string>& args, const Habits& habits) {
  Options o;
  for (size_t next = 0; next < args.size();) {
    const std::string& word = args[next++];
    Stop stop;
    if (const OptionRow* row = SystemWord(word, habits)) {
      stop = Apply(o, row->id, word);
    } else if (word == "--") {
      o.operands.insert(o.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
      break;
    } else if (word.size() > 2 && word.starts_with("--")) {
      stop = LongOption(o, word, args, next);
    } else if (word.size() > 1 && word[0] == '-') {
      stop = ShortOptions(o, word, args, next);
    } else {
      o.operands.push_back(word);
    }
    if (stop) return *stop;
  }
  if (const std::optional<std::string> refused = Refusal(o, habits)) return Usage(*refused);
  ParseResult r;
  r.options = std::move(o);
  return r;
}

}  // namespace md5twin::cli
