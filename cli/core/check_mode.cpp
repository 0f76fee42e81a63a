#include "core/check_mode.hpp"

#include <memory>
#include <string>
#include <vector>

#include "core/checkline.hpp"
#include "core/digest_mode.hpp"
#include "core/quoting.hpp"

namespace md5twin::cli {
namespace {

// The counts of one list. Only the emit steps touch them, in order, on the submitting thread.
struct ListCounts {
  std::string display;  // the list's name, quoted for messages
  size_t properLines = 0;
  size_t malformedLines = 0;
  size_t unreadable = 0;
  size_t mismatched = 0;
  size_t matched = 0;
};

// The lines of one list, read through the system in chunks.
class LineReader {
 public:
  LineReader(System& system, int handle) : system_(system), handle_(handle) {}

  // The next line, without its newline; false at the end or after a read error.
  bool Next(std::string& line) {
    for (;;) {
      const size_t nl = pending_.find('\n', scanned_);
      if (nl != std::string::npos || (atEnd_ && !pending_.empty())) {
        const size_t end = nl != std::string::npos ? nl : pending_.size();
        line.assign(pending_, 0, end);
        pending_.erase(0, nl != std::string::npos ? end + 1 : end);
        scanned_ = 0;
        return true;
      }
      if (atEnd_ || failed_) return false;
      scanned_ = pending_.size();
      int error = 0;
      const long n = system_.Read(handle_, chunk_, sizeof chunk_, error);
      if (n < 0) failed_ = true;
      if (n <= 0) {
        atEnd_ = !failed_;
        if (failed_) return false;
      } else {
        pending_.append(reinterpret_cast<const char*>(chunk_), static_cast<size_t>(n));
      }
    }
  }

  bool Failed() const { return failed_; }

 private:
  System& system_;
  const int handle_;
  std::string pending_;
  size_t scanned_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
  uint8_t chunk_[65536];
};

// In check mode a name is escaped only when it holds a newline.
std::string CheckedName(const std::string& name) {
  if (name.find('\n') == std::string::npos) return name;
  std::string shown(1, '\\');
  shown += EscapeName(name);
  return shown;
}

std::string Counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The result of one listed file: counted, and reported unless the options say otherwise.
void ReportEntry(const Context& c, ListCounts& l, const CheckLine& line, const DigestOutcome& outcome) {
  ++l.properLines;
  const Verbosity v = c.options.verbosity;
  if (!outcome.ok) {
    if (c.options.ignoreMissing && outcome.missing) return;
    c.console.Err(Prefix() + QuoteForMessage(line.name) + ": " + outcome.error + "\n");
    ++l.unreadable;
    if (v != Verbosity::Status) c.console.Out(CheckedName(line.name) + ": FAILED open or read\n");
    return;
  }
  if (outcome.hex == line.digest) {
    ++l.matched;
    if (v != Verbosity::Status && v != Verbosity::Quiet) c.console.Out(CheckedName(line.name) + ": OK\n");
  } else {
    ++l.mismatched;
    if (v != Verbosity::Status) c.console.Out(CheckedName(line.name) + ": FAILED\n");
  }
}

// The warnings at the end of a list; returns whether the list passed.
bool ReportList(const Context& c, const ListCounts& l) {
  const Options& o = c.options;
  if (l.properLines == 0) {
    c.console.Err(Prefix() + l.display + ": no properly formatted checksum lines found\n");
    return false;
  }
  const bool noneVerified = o.ignoreMissing && l.matched == 0;
  if (o.verbosity != Verbosity::Status) {
    const std::string warning = Prefix() + "WARNING: ";
    if (l.malformedLines != 0)
      c.console.Err(warning + Counted(l.malformedLines, "line is improperly formatted", "lines are improperly formatted") +
                    "\n");
    if (l.unreadable != 0)
      c.console.Err(warning + Counted(l.unreadable, "listed file could not be read", "listed files could not be read") +
                    "\n");
    if (l.mismatched != 0)
      c.console.Err(warning +
                    Counted(l.mismatched, "computed checksum did NOT match", "computed checksums did NOT match") + "\n");
    if (noneVerified) c.console.Err(Prefix() + l.display + ": no file was verified\n");
  }
  return l.mismatched == 0 && l.unreadable == 0 && !(o.strict && l.malformedLines != 0) && !noneVerified;
}

}  // namespace

bool CheckLists(const Context& c) {
  std::vector<std::string> lists = c.options.operands;
  if (lists.empty()) lists.push_back("-");
  bool failed = false;
  const std::unique_ptr<Runner> runner = c.makeRunner(c.Shape(0));
  const auto fail = [&c, &failed](std::string message) {
    return Job{AnyThreadWork{}, [&c, &failed, message = std::move(message)] {
                 c.console.Err(message);
                 failed = true;
               }};
  };

  for (const std::string& name : lists) {
    const System::Opened f = OpenWhenFree(c.system, name);
    if (f.error != 0) {
      runner->Submit(fail(Prefix() + QuoteForMessage(name) + ": " + c.system.ErrorText(f.error) + "\n"));
      continue;
    }
    auto counts = std::make_shared<ListCounts>();
    counts->display = QuoteForMessage(name == "-" ? "standard input" : name);
    LineReader reader(c.system, f.handle);
    ListLayout layout = ListLayout::Undecided;  // each list decides its own, unlike md5sum
    size_t lineNumber = 0;
    std::string text;
    while (reader.Next(text)) {
      ++lineNumber;
      auto line = std::make_shared<CheckLine>(ParseCheckLine(text, layout));
      // A list read from standard input cannot also name standard input as a file to check.
      if (name == "-" && line->kind == CheckLine::Kind::Entry && line->name == "-") line->kind = CheckLine::Kind::Malformed;
      if (line->kind == CheckLine::Kind::Malformed) {
        runner->Submit({{}, [&c, counts, lineNumber] {
                          ++counts->malformedLines;
                          if (c.options.verbosity == Verbosity::Warn)
                            c.console.Err(Prefix() + counts->display + ": " + std::to_string(lineNumber) +
                                          ": improperly formatted MD5 checksum line\n");
                        }});
      } else if (line->kind == CheckLine::Kind::Entry) {
        runner->Submit(DigestJob(c, line->name, [&c, counts, line](const DigestOutcome& outcome) {
          ReportEntry(c, *counts, *line, outcome);
        }));
      }
    }
    c.system.Close(f.handle);
    if (reader.Failed()) {
      runner->Submit(fail(Prefix() + counts->display + ": read error\n"));
      continue;
    }
    runner->Submit({{}, [&c, &failed, counts] {
                      if (!ReportList(c, *counts)) failed = true;
                    }});
  }
  runner->Finish();
  return !failed;
}

}  // namespace md5twin::cli
