#include "core/check_mode.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/checkline.hpp"
#include "core/digest_mode.hpp"
#include "core/open_files.hpp"
#include "core/quoting.hpp"
#include "platform/text.hpp"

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

// The lines of one list, read through the system in chunks. A list that starts with a byte-order
// mark, as Windows tools write them, is read without it: after a UTF-8 one as it is, after a UTF-16
// one (little- or big-endian) a line at a time converted to UTF-8. A UTF-16 line that cannot be
// converted (a lone surrogate, an odd byte at the end) comes out garbled. `beforeRead`, when set,
// runs before every read, which may wait for the list's writer.
class LineReader {
 public:
  LineReader(System& system, int handle, std::function<void()> beforeRead)
      : system_(system), handle_(handle), beforeRead_(std::move(beforeRead)) {}

  // The next line, without its newline; false at the end or after a read error.
  bool Next(std::string& line) {
    garbled_ = false;
    for (;;) {
      if (!decided_ && (pending_.size() >= 3 || atEnd_)) DecideEncoding();
      if (decided_) {
        const size_t nl = FindNewline();
        if (nl != std::string::npos || (atEnd_ && !pending_.empty())) {
          const size_t end = nl != std::string::npos ? nl : pending_.size();
          if (unit_ == 1) {
            line.assign(pending_, 0, end);
          } else {
            garbled_ = !FromUtf16(std::string_view(pending_).substr(0, end), line);
          }
          pending_.erase(0, nl != std::string::npos ? end + unit_ : end);
          scanned_ = 0;
          return true;
        }
      }
      if (atEnd_ || failed_) return false;
      if (decided_) scanned_ = pending_.size() - pending_.size() % unit_;
      if (beforeRead_) beforeRead_();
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
  // The line Next gave last is UTF-16 that has no UTF-8 form: an improperly formatted line.
  bool Garbled() const { return garbled_; }

 private:
  // Looks at the first bytes of the list, once.
  void DecideEncoding() {
    decided_ = true;
    const auto starts = [this](std::string_view mark) { return pending_.compare(0, mark.size(), mark) == 0; };
    if (starts("\xEF\xBB\xBF")) {
      pending_.erase(0, 3);
    } else if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
      bigEndian_ = pending_[0] == '\xFE';
      unit_ = 2;
      pending_.erase(0, 2);
    }
  }

  char16_t UnitAt(std::string_view bytes, size_t i) const {
    const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(bigEndian_ ? first << 8 | second : second << 8 | first);
  }

  size_t FindNewline() const {
    if (unit_ == 1) return pending_.find('\n', scanned_);
    for (size_t i = scanned_; i + 1 < pending_.size(); i += 2)
      if (UnitAt(pending_, i) == u'\n') return i;
    return std::string::npos;
  }

  // The UTF-16 bytes of one line in UTF-8; false when they are no whole, well-formed UTF-16.
  bool FromUtf16(std::string_view bytes, std::string& line) const {
    line.clear();
    if (bytes.size() % 2 != 0) return false;
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i < bytes.size(); i += 2) units += UnitAt(bytes, i);
    for (size_t i = 0; i < units.size(); ++i) {
      const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF, low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
      if (low || (high && (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF))) return false;
      if (high) ++i;
    }
    line = platform::ToUtf8(units);
    return true;
  }

  System& system_;
  const int handle_;
  const std::function<void()> beforeRead_;
  std::string pending_;
  size_t scanned_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
  bool decided_ = false;
  size_t unit_ = 1;  // bytes per code unit: 1, or 2 for UTF-16
  bool bigEndian_ = false;
  bool garbled_ = false;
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
