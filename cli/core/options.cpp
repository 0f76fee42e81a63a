#include "core/options.hpp"

#include <array>
#include <charconv>
#include <string_view>
#include <utility>

#include "core/exit_codes.hpp"
#include "core/quoting.hpp"
#include "platform/ansi.hpp"

namespace md5twin::cli {
namespace {

enum class Id {
  Binary, Check, Codepage, Engine, Files0From, FilesFrom, Help, IgnoreMissing, Jobs, Quiet, Recursive, SelfTest, Status, Strict, Tag,
  Text, Verbose, Version, Warn, Zero
};

struct LongOption {
  std::string_view name;
  bool takesArgument;
  Id id;
};

// Alphabetical, so that the possibilities of an ambiguous abbreviation are listed in a stable order.
constexpr std::array<LongOption, 20> kLongOptions = {{
    {"binary", false, Id::Binary},
    {"check", false, Id::Check},
    {"codepage", true, Id::Codepage},
    {"engine", true, Id::Engine},
    {"files-from", true, Id::FilesFrom},
    {"files0-from", true, Id::Files0From},
    {"help", false, Id::Help},
    {"ignore-missing", false, Id::IgnoreMissing},
    {"jobs", true, Id::Jobs},
    {"quiet", false, Id::Quiet},
    {"recursive", false, Id::Recursive},
    {"self-test", false, Id::SelfTest},
    {"status", false, Id::Status},
    {"strict", false, Id::Strict},
    {"tag", false, Id::Tag},
    {"text", true, Id::Text},
    {"verbose", false, Id::Verbose},
    {"version", false, Id::Version},
    {"warn", false, Id::Warn},
    {"zero", false, Id::Zero},
}};

struct ShortOption {
  char letter;
  bool takesArgument;
  Id id;
};

constexpr std::array<ShortOption, 7> kShortOptions = {{
    {'b', false, Id::Binary},
    {'c', false, Id::Check},
    {'j', true, Id::Jobs},
    {'r', false, Id::Recursive},
    {'t', false, Id::Binary},  // handled apart: -t is text mode
    {'w', false, Id::Warn},
    {'z', false, Id::Zero},
}};

ParseResult Usage(std::string message) {
  ParseResult r;
  r.action = ParseResult::Action::UsageError;
  r.message = std::move(message);
  r.exitCode = exit_code::kFailure;
  return r;
}

std::string CodePageList() {
  std::string list;
  for (int32_t cp : platform::kAnsiCodePages) {
    if (!list.empty()) list += ", ";
    list += std::to_string(cp);
  }
  return list;
}

// Applies one option; returns a result only when parsing stops here.
std::optional<ParseResult> Apply(Options& o, Id id, bool textMode, const std::string& argument) {
  switch (id) {
    case Id::Binary:
      o.binary = textMode ? 0 : 1;
      break;
    case Id::Check:
      o.check = true;
      break;
    case Id::Tag:
      o.tag = true;
      o.binary = 1;
      break;
    case Id::Zero:
      o.zero = true;
      break;
    case Id::Strict:
      o.strict = true;
      break;
    case Id::IgnoreMissing:
      o.ignoreMissing = true;
      break;
    case Id::Warn:
      o.verbosity = Verbosity::Warn;
      o.verbosityGiven = true;
      break;
    case Id::Quiet:
      o.verbosity = Verbosity::Quiet;
      o.verbosityGiven = true;
      break;
    case Id::Status:
      o.verbosity = Verbosity::Status;
      o.verbosityGiven = true;
      break;
    case Id::Text:
      o.texts.push_back(argument);
      break;
    case Id::Verbose:
      o.verbose = true;
      break;
    case Id::Recursive:
      o.recursive = true;
      break;
    case Id::Files0From:
      o.files0From = argument;
      break;
    case Id::FilesFrom:
      o.filesFrom = argument;
      break;
    case Id::Codepage: {
      int32_t cp = 0;
      const char* end = argument.data() + argument.size();
      auto [p, ec] = std::from_chars(argument.data(), end, cp);
      if (argument.empty() || ec != std::errc() || p != end || !platform::IsSupportedCodePage(cp)) {
        ParseResult r;
        r.action = ParseResult::Action::Fail;
        r.exitCode = exit_code::kBadText;
        r.message = "unknown code page '" + argument + "' (known: " + CodePageList() + ")";
        return r;
      }
      o.codePage = cp;
      break;
    }
    case Id::Engine: {
      const std::optional<EngineKind> kind = ParseEngine(argument);
      if (!kind)
        return Usage("invalid argument '" + argument + "' for '--engine'\nValid arguments are:\n  - 'native'\n  - 'class1'\n  - 'both'");
      o.engine = *kind;
      break;
    }
    case Id::Jobs: {
      unsigned n = 0;
      const char* end = argument.data() + argument.size();
      auto [p, ec] = std::from_chars(argument.data(), end, n);
      if (argument.empty() || ec != std::errc() || p != end || n > 1024)
        return Usage("invalid number of jobs: '" + argument + "'");
      o.jobs = n;
      break;
    }
    case Id::Help: {
      ParseResult r;
      r.action = ParseResult::Action::Help;
      return r;
    }
    case Id::Version: {
      ParseResult r;
      r.action = ParseResult::Action::Version;
      return r;
    }
    case Id::SelfTest: {
      ParseResult r;
      r.action = ParseResult::Action::SelfTest;
      return r;
    }
  }
  return std::nullopt;
}

}  // namespace

ParseResult ParseArguments(const std::vector<std::string>& args, const Habits& habits) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Windows' own commands answer /?, and many ported ones -h or -?: all three give the help there.
    if ((a == "/?" || a == "-?" || a == "-h") && habits.slashQuestionMarkHelps) return *Apply(o, Id::Help, false, a);
    if (a == "--") {
      for (size_t k = i + 1; k < args.size(); ++k) o.operands.push_back(args[k]);
      break;
    }
    if (a.size() > 2 && a[0] == '-' && a[1] == '-') {
      const std::string_view body = std::string_view(a).substr(2);
      const size_t eq = body.find('=');
      const std::string_view name = body.substr(0, eq);
      const LongOption* found = nullptr;
      std::vector<const LongOption*> candidates;
      for (const LongOption& lo : kLongOptions) {
        if (lo.name == name) {
          found = &lo;
          break;
        }
        if (lo.name.substr(0, name.size()) == name) candidates.push_back(&lo);
      }
      if (!found) {
        if (candidates.empty()) return Usage("unrecognized option '" + a + "'");
        if (candidates.size() > 1) {
          std::string m = "option '--" + std::string(name) + "' is ambiguous; possibilities:";
          for (const LongOption* c : candidates) m += " '--" + std::string(c->name) + "'";
          return Usage(m);
        }
        found = candidates.front();
      }
      std::string argument;
      if (found->takesArgument) {
        if (eq != std::string_view::npos) {
          argument = std::string(body.substr(eq + 1));
        } else if (i + 1 < args.size()) {
          argument = args[++i];
        } else {
          return Usage("option '--" + std::string(found->name) + "' requires an argument");
        }
      } else if (eq != std::string_view::npos) {
        return Usage("option '--" + std::string(found->name) + "' doesn't allow an argument");
      }
      if (auto stop = Apply(o, found->id, false, argument)) return *stop;
      continue;
    }
    if (a.size() > 1 && a[0] == '-') {
      for (size_t k = 1; k < a.size(); ++k) {
        const char letter = a[k];
        const ShortOption* so = nullptr;
        for (const ShortOption& s : kShortOptions)
          if (s.letter == letter) so = &s;
        if (!so) return Usage(std::string("invalid option -- '") + letter + "'");
        std::string argument;
        if (so->takesArgument) {
          if (k + 1 < a.size()) {
            argument = a.substr(k + 1);
          } else if (i + 1 < args.size()) {
            argument = args[++i];
          } else {
            return Usage(std::string("option requires an argument -- '") + letter + "'");
          }
          k = a.size();
        }
        if (auto stop = Apply(o, so->id, letter == 't', argument)) return *stop;
      }
      continue;
    }
    o.operands.push_back(a);
  }

  // Combinations that make no sense, refused in the order md5sum refuses them.
  auto refuse = [](const std::string& m) { return Usage(m); };
  if (o.check && o.zero) return refuse("the --zero option is not supported when verifying checksums");
  if (o.check && o.tag) return refuse("the --tag option is meaningless when verifying checksums");
  if (o.check && o.binary >= 0) return refuse("the --binary and --text options are meaningless when verifying checksums");
  if (o.tag && o.binary == 0) return refuse("--tag does not support --text mode");
  if (!o.check) {
    if (o.ignoreMissing) return refuse("the --ignore-missing option is meaningful only when verifying checksums");
    if (o.verbosityGiven) {
      const char* name = o.verbosity == Verbosity::Warn ? "--warn" : o.verbosity == Verbosity::Quiet ? "--quiet" : "--status";
      return refuse(std::string("the ") + name + " option is meaningful only when verifying checksums");
    }
    if (o.strict) return refuse("the --strict option is meaningful only when verifying checksums");
  }
  if (o.check && !o.texts.empty()) return refuse("the --text option cannot be combined with --check");
  if (o.check && o.recursive) return refuse("the --recursive option is meaningless when verifying checksums");
  for (const auto& [given, name] : {std::pair{o.files0From.has_value(), "--files0-from"}, {o.filesFrom.has_value(), "--files-from"}}) {
    if (!given) continue;
    if (o.check) return refuse(std::string("the ") + name + " option is meaningless when verifying checksums");
    // As wc and du refuse them: the names come from the file alone.
    if (!o.operands.empty())
      return refuse("extra operand " + QuoteAlways(o.operands.front(), habits) + "\nfile operands cannot be combined with " + name);
  }
  if (o.files0From && o.filesFrom) return refuse("the --files0-from and --files-from options cannot be combined");
  if (o.codePage && o.texts.empty()) return refuse("the --codepage option is meaningful only with --text");

  ParseResult r;
  r.options = std::move(o);
  return r;
}

}  // namespace md5twin::cli
