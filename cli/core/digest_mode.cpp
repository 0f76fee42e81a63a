#include "core/digest_mode.hpp"

#include <exception>
#include <memory>

#include "core/file_engine.hpp"
#include "core/open_files.hpp"
#include "core/quoting.hpp"
#include "core/reason.hpp"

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
  const int64_t size = name == "-" ? -1 : c.system.RegularFileSize(name);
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

bool DigestFiles(const Context& c, const std::vector<std::string>& names) {
  bool failed = false;
  const std::unique_ptr<Runner> runner = c.makeRunner(c.Shape(names.size()));
  for (const std::string& name : names) {
    runner->Submit(DigestJob(c, name, [&c, &failed, name](const DigestOutcome& outcome) {
      if (outcome.Disagree()) {
        c.console.Err(c.Disagreement(QuoteForMessage(name), outcome.hex, outcome.second));
      } else if (outcome.ok) {
        c.console.Out(DigestLine(c.options, name, outcome.hex));
      } else {
        c.console.Err(Prefix() + QuoteForMessage(name) + ": " + outcome.error + "\n");
        failed = true;
      }
    }));
  }
  runner->Finish();
  return !failed;
}

}  // namespace md5twin::cli
