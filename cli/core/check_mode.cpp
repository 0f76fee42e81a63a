#include "core/check_mode.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/checkline.hpp"
#include "core/digest_mode.hpp"
#include "core/open_files.hpp"
#include "core/list_reader.hpp"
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
void ReportChecked(const Context& c, ListCounts& l, const CheckLine& line, const DigestOutcome& outcome) {
  ++l.properLines;
  const Verbosity v = c.options.verbosity;
  if (!outcome.ok) {
    if (c.options.ignoreMissing && outcome.missing) return;
    c.console.Err(Prefix() + QuoteForMessage(line.name) + ": " + outcome.error + "\n");
    ++l.unreadable;
    if (v != Verbosity::Status) c.console.Out(CheckedName(line.name) + ": FAILED open or read\n");
    return;
  }
  if (outcome.Disagree()) {
    c.console.Err(c.Disagreement(QuoteForMessage(line.name), outcome.hex, outcome.second));
    ++l.mismatched;
    if (v != Verbosity::Status) c.console.Out(CheckedName(line.name) + ": FAILED\n");
  } else if (outcome.hex == line.digest) {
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

  // Every line read so far answered and shown, before a wait whose end may depend on it.
  const auto answerSoFar = [&c, &runner] {
    runner->Finish();
    c.console.Flush();
  };
  for (const std::string& name : lists) {
    // Opening a FIFO waits for its writer, who may wait for us.
    if (name == "-" || !c.system.IsRegularFile(name)) answerSoFar();
    const System::Opened f = OpenList(c.system, name);
    if (f.error != 0) {
      runner->Submit(fail(Prefix() + QuoteForMessage(name) + ": " + c.system.ErrorText(f.error) + "\n"));
      continue;
    }
    auto counts = std::make_shared<ListCounts>();
    counts->display = QuoteForMessage(name == "-" ? "standard input" : name);
    // A list that is no regular file (a pipe, a terminal, a FIFO) may wait for its writer, and the
    // writer for us: every line read so far is answered before the next read, as md5sum answers
    // each line before it reads the next. A regular list is read ahead.
    LineReader reader(c.system, f.handle, f.size < 0 ? std::function<void()>(answerSoFar) : nullptr);
    ListLayout layout = ListLayout::Undecided;  // each list decides its own, unlike md5sum
    size_t lineNumber = 0;
    std::string text;
    while (reader.Next(text)) {
      ++lineNumber;
      auto line = std::make_shared<CheckLine>(reader.Garbled() ? CheckLine{CheckLine::Kind::Malformed, {}, {}}
                                                               : ParseCheckLine(text, layout));
      // A list read from standard input cannot also name standard input as a file to check.
      if (line->kind == CheckLine::Kind::Checksum) line->name = NameFromList(std::move(line->name));
      if (name == "-" && line->kind == CheckLine::Kind::Checksum && line->name == "-") line->kind = CheckLine::Kind::Malformed;
      if (line->kind == CheckLine::Kind::Malformed) {
        runner->Submit({{}, [&c, counts, lineNumber] {
                          ++counts->malformedLines;
                          if (c.options.verbosity == Verbosity::Warn)
                            c.console.Err(Prefix() + counts->display + ": " + std::to_string(lineNumber) +
                                          ": improperly formatted MD5 checksum line\n");
                        }});
      } else if (line->kind == CheckLine::Kind::Checksum) {
        runner->Submit(DigestJob(c, line->name, [&c, counts, line](const DigestOutcome& outcome) {
          ReportChecked(c, *counts, *line, outcome);
        }));
      }
    }
    CloseList(c.system, f.handle);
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
