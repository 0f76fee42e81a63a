#include "core/digest_mode.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "core/file_engine.hpp"
#include "core/list_reader.hpp"
#include "core/open_files.hpp"
#include "core/quoting.hpp"
#include "core/reason.hpp"
#include "core/tree_walk.hpp"

namespace md5twin::cli {
namespace {

constexpr size_t kReadBuffer = size_t{128} << 10;

// The line md5sum prints for a digest: "<hex>  <name>", "<hex> *<name>" or "MD5 (<name>) = <hex>",
// with a leading backslash when the name had to be escaped.
std::string DigestLine(const Options& o, const std::string& name, const std::string& hex) {
  const bool escape = !o.zero && NeedsLineEscape(name);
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

}  // namespace

DigestOutcome DigestInput(const Context& c, const std::string& name, const System::FileId& output) {
  DigestOutcome r;
  const System::Opened f = OpenFileWhenFree(c.system, name);
  if (f.error != 0) {
    r.error = c.system.ErrorText(f.error);
    r.missing = f.missing;
    return r;
  }
  if (output.Known() && f.id == output) {
    CloseFile(c.system, name, f.handle);
    r.isOutput = true;
    return r;
  }
  try {
    thread_local const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReadBuffer]);  // written before read
    std::unique_ptr<Progress> progress = c.console.StartProgress(name, f.size);
    StreamDigester digest(c.engine);
    for (;;) {
      int error = 0;
      const long n = c.system.Read(f.handle, buffer.get(), kReadBuffer, error);
      if (n < 0) {
        CloseFile(c.system, name, f.handle);
        r.error = c.system.ErrorText(error);
        return r;
      }
      if (n == 0) break;
      digest.Feed(buffer.get(), static_cast<size_t>(n));
      if (progress) progress->Advance(static_cast<size_t>(n));
    }
    CloseFile(c.system, name, f.handle);
    r.hex = digest.Finish(r.second);
    r.ok = true;
  } catch (const std::exception& e) {
    CloseFile(c.system, name, f.handle);
    r.error = ErrorReason(e);
  }
  return r;
}

Job DigestJob(const Context& c, const std::string& name, std::function<void(const DigestOutcome&)> emit) {
  return DigestJob(c, name, name == "-" ? -1 : c.system.RegularFileSize(name), std::move(emit));
}

Job DigestJob(const Context& c, const std::string& name, int64_t size, std::function<void(const DigestOutcome&)> emit,
              const System::FileId& output) {
  auto input = std::make_shared<LaneInput>(c.system, c.console, name, size);
  input->output = output;
  Job job;
  job.emit = [input, emit = std::move(emit)] { emit(input->outcome); };
  // A stream (standard input, a FIFO, a device) is opened only in its turn and read alone: opened
  // ahead, a FIFO would wait for a writer that is still feeding an earlier one, and one stream
  // named twice would be read by two threads at once.
  if (size < 0) {
    job.work = InTurnWork{[&c, input] {
      // Its open or read may wait (a FIFO for its writer, a pipe for more), and whoever feeds it
      // may wait for the lines before it: they go out first, as md5sum's do.
      c.console.Flush();
      input->outcome = DigestInput(c, input->name, input->output);
    }};
  } else {
    job.work = LaneFile{input};
  }
  return job;
}

namespace {

// Digests inputs given one at a time (operands, names of a list, files met in a walk), and prints
// their lines and messages in that order.
class Digester {
 public:
  explicit Digester(const Context& c, size_t inputs)
      : c_(c), runner_(c.makeRunner(c.Shape(inputs))), output_(c.system.StandardOutputFile()) {}

  // An input by its name: a folder is walked under -r, anything else digested. `hint`: a message
  // said once in a run, after the first input given one fails. `matched`: a wildcard's match,
  // which is not digested when it is standard output's file, as a walk's file is not.
  void Add(const std::string& name, std::string hint = {}, bool matched = false) {
    if (c_.options.recursive && name != "-" && c_.system.IsFolder(name)) {
      Walk(name);
      return;
    }
    Digest(name, name == "-" ? -1 : c_.system.RegularFileSize(name), std::move(hint), matched);
  }

  // A message in its place among the lines; `fails` makes the run end with exit code 1.
  void Message(std::string text, bool fails) {
    Job job;
    job.work = AnyThreadWork{};
    job.emit = [this, text = std::move(text), fails] {
      c_.console.Err(text);
      if (fails) failed_ = true;
    };
    runner_->Submit(std::move(job));
  }

  // Every input given so far digested and its line written, before a wait whose end may depend on
  // them.
  void AnswerSoFar() {
    runner_->Finish();
    c_.console.Flush();
  }

  // Runs what is left; false when some input failed.
  bool Finish() {
    runner_->Finish();
    return !failed_;
  }

 private:
  // `found`: met in a walk or matched by a wildcard, not named in full.
  void Digest(const std::string& name, int64_t size, std::string hint = {}, bool found = false) {
    auto emit = [this, name, hint = std::move(hint)](const DigestOutcome& outcome) {
      if (outcome.isOutput) {
        // A list that would digest itself while it is written, as tar leaves out its own archive.
        if (c_.options.verbose) c_.console.Err(Prefix() + QuoteForMessage(name) + ": skipped, the output itself\n");
      } else if (outcome.Disagree()) {
        c_.console.Err(c_.Disagreement(QuoteForMessage(name), outcome.hex, outcome.second));
      } else if (outcome.ok) {
        c_.console.Out(DigestLine(c_.options, name, outcome.hex));
      } else {
        c_.console.Err(Prefix() + QuoteForMessage(name) + ": " + outcome.error + "\n");
        failed_ = true;
        if (!hint.empty() && !hinted_) c_.console.Err(hint);
        hinted_ = hinted_ || !hint.empty();
      }
    };
    runner_->Submit(DigestJob(c_, name, size, std::move(emit), found ? output_ : System::FileId{}));
  }

  void Walk(const std::string& root) {
    TreeVisitor visit;
    visit.file = [this](const std::string& name, int64_t size) { Digest(name, size, {}, true); };
    visit.failed = [this](const std::string& name, int error) {
      Message(Prefix() + QuoteForMessage(name) + ": " + c_.system.ErrorText(error) + "\n", true);
    };
    visit.skipped = [this](const std::string& name, const char* what) {
      if (c_.options.verbose) Message(Prefix() + QuoteForMessage(name) + ": skipped, " + what + "\n", false);
    };
    WalkTree(c_.system, root, visit);
  }

  const Context& c_;
  const std::unique_ptr<Runner> runner_;
  bool failed_ = false;
  bool hinted_ = false;  // a hint was said
  const System::FileId output_;  // standard output's file, when it is one
};

}  // namespace

bool DigestFiles(const Context& c, const std::vector<std::string>& names) {
  // A walk's files are not known in advance: the run is shaped for many.
  Digester digester(c, c.options.recursive ? 0 : names.size());
  const std::vector<bool>& matched = c.options.matched;
  for (size_t i = 0; i < names.size(); ++i) digester.Add(names[i], {}, i < matched.size() && matched[i]);
  return digester.Finish();
}

bool DigestNamesFrom(const Context& c, const std::string& source, NameSeparator separator) {
  // Opening a FIFO waits for its writer, who may wait for the lines of --text before it.
  if (source == "-" || !c.system.IsRegularFile(source)) c.console.Flush();
  const System::Opened list = OpenList(c.system, source);
  if (list.error != 0) {
    c.console.Err(Prefix() + "cannot open " + QuoteAlways(source) + " for reading: " + c.system.ErrorText(list.error) + "\n");
    return false;
  }
  bool ok = true;
  {
    Digester digester(c, 0);
    // Names from a pipe, a terminal or a FIFO may come one at a time, each sent once the answer to
    // the one before has come: every name read so far is answered before the next read. A regular
    // list is read ahead.
    const std::function<void()> beforeRead =
        list.size < 0 ? std::function<void()>([&digester] { digester.AnswerSoFar(); }) : nullptr;
    NulSeparatedNames names(c.system, list.handle, beforeRead);
    LineReader lines(c.system, list.handle, beforeRead);
    // A name that holds a line's end, from a list of names one a line given to --files0-from.
    const std::string hint = Prefix() + "hint: for names one per line, use --files-from=" + QuoteForMessage(source) + "\n";
    std::string name;
    int error = 0;
    for (uint64_t position = 1;; ++position) {
      NulSeparatedNames::Status status = NulSeparatedNames::Status::Name;
      if (separator == NameSeparator::Nul) {
        status = names.Next(name, error);
      } else if (!lines.Next(name)) {
        status = lines.Failed() ? NulSeparatedNames::Status::Error : NulSeparatedNames::Status::End;
        error = lines.Error();
      } else if (lines.Garbled()) {
        digester.Message(Prefix() + QuoteForMessage(source) + ":" + std::to_string(position) +
                             ": invalid file name: UTF-16 with no UTF-8 form\n",
                         true);
        continue;
      } else {
        if (!name.empty() && name.back() == '\r') name.pop_back();
        if (name.empty()) continue;
      }
      if (status == NulSeparatedNames::Status::End) break;
      if (status == NulSeparatedNames::Status::Error) {
        // wc's and du's words, which name standard input "-" here.
        digester.Message(Prefix() + QuoteForMessage(source) + ": read error: " + c.system.ErrorText(error) + "\n", true);
        break;
      }
      if (name.empty()) {
        digester.Message(Prefix() + QuoteForMessage(source) + ":" + std::to_string(position) +
                             ": invalid zero-length file name\n",
                         true);
      } else if (name == "-" && source == "-") {
        digester.Message(Prefix() + "when reading file names from stdin, no file name of '-' allowed\n", true);
      } else {
        digester.Add(NameFromList(name), separator == NameSeparator::Nul && name.find('\n') != std::string::npos ? hint : std::string());
      }
    }
    ok = digester.Finish();
  }
  CloseList(c.system, list.handle);
  return ok;
}

}  // namespace md5twin::cli
