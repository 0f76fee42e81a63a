#include "core/digest_mode.hpp"

#include <exception>
#include <memory>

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

DigestOutcome DigestInput(const Context& c, const std::string& name) {
  DigestOutcome r;
  const System::Opened f = OpenFileWhenFree(c.system, name);
  if (f.error != 0) {
    r.error = c.system.ErrorText(f.error);
    r.missing = f.missing;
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

Job DigestJob(const Context& c, const std::string& name, int64_t size, std::function<void(const DigestOutcome&)> emit) {
  auto input = std::make_shared<LaneInput>(c.system, c.console, name, size);
  Job job;
  job.emit = [input, emit = std::move(emit)] { emit(input->outcome); };
  // A stream (standard input, a FIFO, a device) is opened only in its turn and read alone: opened
  // ahead, a FIFO would wait for a writer that is still feeding an earlier one, and one stream
  // named twice would be read by two threads at once.
  if (size < 0) {
    job.work = InTurnWork{[&c, input] { input->outcome = DigestInput(c, input->name); }};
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
  explicit Digester(const Context& c, size_t inputs) : c_(c), runner_(c.makeRunner(c.Shape(inputs))) {}

  // An input by its name: a folder is walked under -r, anything else digested.
  void Add(const std::string& name) {
    if (c_.options.recursive && name != "-" && c_.system.IsFolder(name)) {
      Walk(name);
      return;
    }
    Digest(name, name == "-" ? -1 : c_.system.RegularFileSize(name));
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

  // Runs what is left; false when some input failed.
  bool Finish() {
    runner_->Finish();
    return !failed_;
  }

 private:
  void Digest(const std::string& name, int64_t size) {
    runner_->Submit(DigestJob(c_, name, size, [this, name](const DigestOutcome& outcome) {
      if (outcome.Disagree()) {
        c_.console.Err(c_.Disagreement(QuoteForMessage(name), outcome.hex, outcome.second));
      } else if (outcome.ok) {
        c_.console.Out(DigestLine(c_.options, name, outcome.hex));
      } else {
        c_.console.Err(Prefix() + QuoteForMessage(name) + ": " + outcome.error + "\n");
        failed_ = true;
      }
    }));
  }

  void Walk(const std::string& root) {
    TreeVisitor visit;
    visit.file = [this](const std::string& name, int64_t size) { Digest(name, size); };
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
};

}  // namespace

bool DigestFiles(const Context& c, const std::vector<std::string>& names) {
  // A walk's files are not known in advance: the run is shaped for many.
  Digester digester(c, c.options.recursive ? 0 : names.size());
  for (const std::string& name : names) digester.Add(name);
  return digester.Finish();
}

bool DigestNamesFrom(const Context& c, const std::string& source) {
  const System::Opened list = OpenList(c.system, source);
  if (list.error != 0) {
    c.console.Err(Prefix() + "cannot open " + QuoteAlways(source) + " for reading: " + c.system.ErrorText(list.error) + "\n");
    return false;
  }
  bool ok = true;
  {
    Digester digester(c, 0);
    NulSeparatedNames names(c.system, list.handle);
    std::string name;
    int error = 0;
    for (uint64_t position = 1;; ++position) {
      const NulSeparatedNames::Status status = names.Next(name, error);
      if (status == NulSeparatedNames::Status::End) break;
      if (status == NulSeparatedNames::Status::Error) {
        const std::string shown = source == "-" ? "standard input" : QuoteForMessage(source);
        digester.Message(Prefix() + shown + ": read error: " + c.system.ErrorText(error) + "\n", true);
        break;
      }
      if (name.empty()) {
        digester.Message(Prefix() + QuoteForMessage(source) + ":" + std::to_string(position) +
                             ": invalid zero-length file name\n",
                         true);
      } else if (name == "-" && source == "-") {
        digester.Message(Prefix() + "when reading file names from standard input, no file name of '-' allowed\n", true);
      } else {
        digester.Add(NameFromList(name));
      }
    }
    ok = digester.Finish();
  }
  CloseList(c.system, list.handle);
  return ok;
}

}  // namespace md5twin::cli
