#include "core/digest_mode.hpp"

#include "core/quoting.hpp"

namespace md5twin::cli {
namespace {

// The line md5sum prints for a digest: "<hex>  <name>", "<hex> *<name>" or "MD5 (<name>) = <hex>",
// with a leading backslash when the name had to be escaped.
std::string DigestLine(const Context& c, const std::string& name, const std::string& hex) {
  const Options& o = c.options;
  const bool escape = !o.zero && NeedsLineEscape(name, c.habits);
  const std::string shown = escape ? EscapeName(name) : name;
  std::string line = escape ? "\\" : "";
  if (o.tag) {
    line += "MD5 (" + shown + ") = " + hex;
  } else {
    line += hex + (o.binary == 1 ? " *" : "  ") + shown;
  }
  line += o.zero ? '\0' : '\n';
  return line;
}

// md5sum's lines and messages for the entries of a make.
class DigestLines final : public CommandLineEvents {
 public:
  explicit DigestLines(const Context& c) : CommandLineEvents(c) {}

  void OnEntry(const Entry& e) override {
    const std::string shown = QuoteForMessage(e.name, c_.habits);
    switch (e.outcome) {
      case Outcome::Ok:
        c_.console.Out(DigestLine(c_, e.name, e.actual));
        break;
      case Outcome::Failed:  // the two engines' digests differ
        c_.console.Err(c_.Disagreement(shown, e.actual, e.second));
        break;
      case Outcome::Missing:
      case Outcome::Unreadable:
      case Outcome::Malformed:
        c_.console.Err(Prefix() + shown + ": " + e.error + "\n");
        failed_ = true;
        if (!hint_.empty() && e.name.find('\n') != std::string::npos) {
          c_.console.Err(hint_);
          hint_.clear();  // said once
        }
        break;
      case Outcome::Skipped:
        if (c_.options.verbose) c_.console.Err(Prefix() + shown + ": skipped, " + e.error + "\n");
        break;
    }
  }

  void OnListProblem(const ListProblem& p) override {
    switch (p.kind) {
      case ListProblem::Kind::Unopened:
        c_.console.Err(Prefix() + "cannot open " + QuoteAlways(p.list, c_.habits) + " for reading: " + p.error + "\n");
        break;
      case ListProblem::Kind::ReadError:
        // wc's and du's words, which name standard input "-" here.
        c_.console.Err(Prefix() + QuoteForMessage(p.list, c_.habits) + ": read error: " + p.error + "\n");
        break;
      case ListProblem::Kind::EmptyName:
        c_.console.Err(Prefix() + QuoteForMessage(p.list, c_.habits) + ":" + std::to_string(p.position) +
                       ": invalid zero-length file name\n");
        break;
      case ListProblem::Kind::StandardInputNamed:
        c_.console.Err(Prefix() + "when reading file names from stdin, no file name of '-' allowed\n");
        break;
      case ListProblem::Kind::GarbledName:
        c_.console.Err(Prefix() + QuoteForMessage(p.list, c_.habits) + ":" + std::to_string(p.position) +
                       ": invalid file name: UTF-16 with no UTF-8 form\n");
        break;
      case ListProblem::Kind::NoChecksumLines:
        break;
    }
    failed_ = true;
  }

  bool Failed() const { return failed_; }

  // Said once, after the first name holding a line's end fails to open: such names come from a
  // list of names one a line given to --files0-from.
  void HintFor(const std::string& list) {
    hint_ = Prefix() + "hint: for names one per line, use --files-from=" + QuoteForMessage(list, c_.habits) + "\n";
  }

 private:
  bool failed_ = false;
  std::string hint_;
};

bool Make(const Context& c, const MakeInputs& inputs) {
  DigestLines lines(c);
  if (inputs.namesFrom && !inputs.namesByLine) lines.HintFor(*inputs.namesFrom);
  RunMake(c.Setup(), inputs, lines);
  return !lines.Failed();
}

}  // namespace

bool DigestFiles(const Context& c, const std::vector<std::string>& names) {
  MakeInputs inputs;
  inputs.names = names;
  inputs.matched = c.options.matched;
  inputs.recursive = c.options.recursive;
  return Make(c, inputs);
}

bool DigestNamesFrom(const Context& c, const std::string& source, NameSeparator separator) {
  MakeInputs inputs;
  inputs.recursive = c.options.recursive;
  inputs.namesFrom = source;
  inputs.namesByLine = separator == NameSeparator::Line;
  return Make(c, inputs);
}

}  // namespace md5twin::cli
