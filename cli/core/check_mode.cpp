/*
 * Turns the events of a check run into console lines and one pass or fail answer. CheckLists hands
 * RunCheck the lists and a CheckLines object, whose handlers write results to standard output and
 * messages to standard error. Entry events only print: the verdict comes from the counts given at
 * a list's end and from list problems, both of which set failed_. Verbosity therefore changes what
 * is shown, not what is returned.
 */
#include "core/check_mode.hpp"

#include <string>

#include "core/quoting.hpp"

namespace md5twin::cli {
namespace {

// In check mode a name is escaped only when it holds a newline.
std::string CheckedName(const std::string& name) {
  // A name with a backslash but no newline goes out unchanged, without the leading backslash that
  // marks an escaped name.
  if (name.find('\n') == std::string::npos) return name;
  std::string shown(1, '\\');
  shown += EscapeName(name);
  return shown;
}

std::string Counted(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A list's name as messages show it.
std::string ListShown(const std::string& list, const Habits& habits) {
  return QuoteForMessage(list == "-" ? "standard input" : list, habits);
}

// md5sum's lines, messages and warnings for the entries and lists of a check.
class CheckLines final : public CommandLineEvents {
 public:
  explicit CheckLines(const Context& c) : CommandLineEvents(c) {}

  void OnEntry(const Entry& e) override {
    const Verbosity v = c_.options.verbosity;
    switch (e.outcome) {
      case Outcome::Malformed:
        if (v == Verbosity::Warn)
          c_.console.Err(Prefix() + ListShown(e.list, c_.habits) + ": " + std::to_string(e.line) +
                         ": improperly formatted MD5 checksum line\n");
        break;
      case Outcome::Missing:
      case Outcome::Unreadable:
      case Outcome::Skipped:
        // Only Missing is silenced by ignoreMissing; an unreadable or skipped file is still
        // reported. The message on standard error appears even at Status, which drops just the
        // FAILED line.
        if (c_.options.ignoreMissing && e.outcome == Outcome::Missing) break;
        c_.console.Err(Prefix() + QuoteForMessage(e.name, c_.habits) + ": " + e.error + "\n");
        if (v != Verbosity::Status) c_.console.Out(CheckedName(e.name) + ": FAILED open or read\n");
        break;
      case Outcome::Failed:
        // Two engines ran and differ from each other, not merely from the list. Disagreement also
        // sets enginesDisagreed on the context, so the call matters beyond its text.
        if (!e.second.empty() && e.second != e.actual)
          c_.console.Err(c_.Disagreement(QuoteForMessage(e.name, c_.habits), e.actual, e.second));
        if (v != Verbosity::Status) c_.console.Out(CheckedName(e.name) + ": FAILED\n");
        break;
      case Outcome::Ok:
        if (v != Verbosity::Status && v != Verbosity::Quiet) c_.console.Out(CheckedName(e.name) + ": OK\n");
        break;
    }
  }

  void OnListProblem(const ListProblem& p) override {
    switch (p.kind) {
      case ListProblem::Kind::Unopened:
        c_.console.Err(Prefix() + QuoteForMessage(p.list, c_.habits) + ": " + p.error + "\n");
        break;
      case ListProblem::Kind::ReadError:
        c_.console.Err(Prefix() + ListShown(p.list, c_.habits) + ": read error\n");
        break;
      case ListProblem::Kind::NoChecksumLines:
        c_.console.Err(Prefix() + ListShown(p.list, c_.habits) + ": no properly formatted checksum lines found\n");
        break;
      case ListProblem::Kind::EmptyName:
      case ListProblem::Kind::StandardInputNamed:
      case ListProblem::Kind::GarbledName:
        break;
    }
    failed_ = true;
  }

  // The warnings at the end of a list.
  void OnListEnd(const std::string& list, const Counts& n) override {
    const Options& o = c_.options;
    // With 3 missing and 1 unreadable file this gives 4, or 1 under ignoreMissing. If all 3
    // entries are merely missing under ignoreMissing it gives 0, and noneVerified is what fails
    // the list.
    const uint64_t unreadable = n.unreadable + n.skipped + (o.ignoreMissing ? 0 : n.missing);
    const bool noneVerified = o.ignoreMissing && n.ok == 0;
    if (o.verbosity != Verbosity::Status) {
      const std::string warning = Prefix() + "WARNING: ";
      if (n.malformed != 0)
        c_.console.Err(warning + Counted(n.malformed, "line is improperly formatted", "lines are improperly formatted") + "\n");
      if (unreadable != 0)
        c_.console.Err(warning + Counted(unreadable, "listed file could not be read", "listed files could not be read") + "\n");
      if (n.failed != 0)
        c_.console.Err(warning + Counted(n.failed, "computed checksum did NOT match", "computed checksums did NOT match") + "\n");
      if (noneVerified) c_.console.Err(Prefix() + ListShown(list, c_.habits) + ": no file was verified\n");
    }
    // Kept outside the verbosity test so that Status still yields a failure. Malformed lines count
    // against the list only with strict.
    if (n.failed != 0 || unreadable != 0 || (o.strict && n.malformed != 0) || noneVerified) failed_ = true;
  }

  bool Failed() const { return failed_; }

 private:
  // Never reset between lists, so one bad list fails the run even if later ones pass.
  bool failed_ = false;
};

}  // namespace

bool CheckLists(const Context& c) {
  CheckRequest request;
  request.lists = c.options.operands;
  if (request.lists.empty()) request.lists.push_back("-");
  CheckLines lines(c);
  RunCheck(c.Setup(), request, lines);
  return !lines.Failed();
}

}  // namespace md5twin::cli
