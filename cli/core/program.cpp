/*
 * Turns the command line into output and an exit code: Main answers the modes that end at once and
 * passes the rest to Run, which picks checking, texts or files. File work is cut into tasks that
 * RunInOrder draws from a callback until it gets null. A task's Work computes a digest and keeps
 * it in the task; its Emit does the printing and updates the failure flags and counts the tasks
 * share. Nothing shared is counted in Work, so results can be computed side by side and still be
 * reported in the order of the input.
 */
#include "core/program.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

#include "core/checkline.hpp"
#include "core/engines.hpp"
#include "core/quoting.hpp"
#include "core/self_test.hpp"
#include "platform/ansi.hpp"
#include "platform/errors.hpp"
#include "platform/text.hpp"

namespace md5twin::cli {

// Used for display only: a number without a name here gives "unknown" rather than an error, so a
// caller can print whatever page it was told.
std::string CodePageName(int32_t codePage) {
  switch (codePage) {
    case 874: return "Thai";
    case 932: return "Japanese";
    case 936: return "Simplified Chinese";
    case 949: return "Korean";
    case 950: return "Traditional Chinese";
    case 1250: return "Central European";
    case 1251: return "Cyrillic";
    case 1252: return "Western European";
    case 1253: return "Greek";
    case 1254: return "Turkish";
    case 1255: return "Hebrew";
    case 1256: return "Arabic";
    case 1257: return "Baltic";
    case 1258: return "Vietnamese";
    case platform::kUtf8CodePage: return "UTF-8";
    default: return "unknown";
  }
}

// The code page --text uses when no --codepage is given, with where it comes from.
std::string CodePageTaken() {
  // The lookup throws when no code page can be used; here that becomes part of the text, because
  // the help must still come out and may be what tells the user how to set one.
  try {
    const int32_t cp = platform::SystemAnsiCodePage();
    return std::to_string(cp) + " (" + CodePageName(cp) + "), from " + platform::SystemAnsiCodePageOrigin();
  } catch (const platform::RuntimeError& e) {
    return "none: " + e.Text();
  }
}

// Put together on each call, because the code page in the middle is looked up at that moment. The
// text around it is in raw literals, so their spaces and line breaks appear exactly as they stand
// here.
std::string HelpText() {
  return R"(Usage: md5twin [OPTION]... [FILE]...
  or:  md5twin --text TEXT [--text TEXT]... [--codepage N] [--verbose] [FILE]...
  or:  md5twin --self-test
Print or check MD5 (128-bit) checksums, as md5sum does; or show both of md5twin's digests of a text.

With no FILE, or when FILE is -, read standard input.
  -b, --binary          read in binary mode (the line gets '*' before the name)
  -c, --check           read checksums from the FILEs and check them
      --tag             create a BSD-style checksum
  -t                    read in text mode (default)
  -z, --zero            end each output line with NUL, not newline,
                          and disable file name escaping
  -j, --jobs=N          digest up to N files at once (default: one per core;
                          output stays in the order of the arguments)

The following five options are useful only when verifying checksums:
      --ignore-missing  don't fail or report status for missing files
      --quiet           don't print OK for each successfully verified file
      --status          don't output anything, status code shows success
      --strict          exit non-zero for improperly formatted checksum lines
  -w, --warn            warn about improperly formatted checksum lines

Both digests of a text:
      --text=TEXT       print two lines for TEXT (UTF-8): its digest by the text
                          digest module, then by the digest object called by name,
                          each as 32 upper-case hex digits, computed over the
                          text's bytes in the ANSI code page; may be repeated.
                          Standard input is not read unless given as -.
      --codepage=N      ANSI code page for --text: 874, 932, 936, 949, 950,
                          1250-1258, or 65001 for UTF-8 (the bytes md5sum and
                          other Linux tools digest); default: the system's,
                          from the locale or MD5TWIN_ANSI_CODEPAGE; set
                          MD5TWIN_ANSI_CODEPAGE=65001 to make UTF-8 the default.
)" + std::string("                          Taken now: ") + CodePageTaken() + R"(
      --verbose         name the code page used for --text on standard error

      --self-test   check both engines against the known digests and exit
      --help        display this help and exit
      --version     output version information and exit

The sums are computed as described in RFC 1321. Progress is shown on standard
error for inputs over 64 MiB when standard error is a terminal.
When checking, the input should be a former output of this program or of md5sum.
The default mode is to print a line with: checksum, a space,
a character indicating input mode ('*' for binary, ' ' for text
or where binary is insignificant), and name for each FILE.

Note: There is no difference between binary mode and text mode here.
MD5 is broken for security: anyone can make two inputs with the same digest.
Use these digests against accidental damage only, never against tampering.

Exit status: 0 if all is well; 1 if a file could not be read, a check failed or
the command line is wrong; 2 if a --text is not valid UTF-8 or the code page is
unknown; 3 if the two digests of a text differ.
)";
}

std::string VersionText() {
  return std::string("md5twin ") + MD5TWIN_VERSION +
         "\nMD5 digests (RFC 1321) by two independent engines; md5sum-compatible command line.\n";
}

namespace {

// The most one Read is asked for, 1 MiB. Each thread that digests keeps a buffer of this size, so
// eight threads hold 8 MiB.
constexpr size_t kReadBuffer = size_t{1} << 20;

std::string Prefix() { return std::string(kProgramName) + ": "; }

// `hex` means something only when `ok` is true, and `error` only when it is false.
struct DigestOutcome {
  bool ok = false;
  std::string hex;
  std::string error;  // the reason, when not ok
  bool missing = false;
};

// Called from Work, so it prints nothing: a failure is written into the outcome and reported when
// the task is emitted, in its proper place among the other results.
DigestOutcome DigestInput(System& system, const std::string& name) {
  DigestOutcome r;
  const System::Opened f = system.Open(name);
  if (f.error != 0) {
    r.error = std::strerror(f.error);
    // Kept apart from other failures because --ignore-missing forgives only a file that does not
    // exist; one that may not be opened still counts as unreadable.
    r.missing = f.error == ENOENT;
    return r;
  }
  try {
    // Allocated at a thread's first file and reused for its later ones, so threads never write
    // into each other's buffer. It stands inside the try so that a failed allocation becomes this
    // file's error.
    thread_local std::vector<uint8_t> buffer(kReadBuffer);
    std::unique_ptr<Progress> progress = system.StartProgress(name, f.size);
    StreamDigest digest;
    for (;;) {
      int error = 0;
      const long n = system.Read(f.handle, buffer.data(), buffer.size(), error);
      if (n < 0) {
        system.Close(f.handle);
        r.error = std::strerror(error);
        return r;
      }
      if (n == 0) break;
      digest.Feed(buffer.data(), static_cast<size_t>(n));
      // StartProgress may give null, which means that no progress is shown for this input.
      if (progress) progress->Advance(static_cast<size_t>(n));
    }
    system.Close(f.handle);
    r.hex = digest.Finish();
    r.ok = true;
  } catch (const platform::RuntimeError& e) {
    system.Close(f.handle);
    r.error = e.Text() + " (error " + std::to_string(e.Number()) + ")";
  } catch (const std::exception& e) {
    system.Close(f.handle);
    r.error = e.what();
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Digests of files.

class FileTask final : public Task {
 public:
  // Keeps references to the options, the system and the caller's flag, so all three must outlive
  // the task; the name is its own copy.
  FileTask(const Options& o, System& s, std::string name, bool& failed)
      : options_(o), system_(s), name_(std::move(name)), failed_(failed) {}
  void Work() override { outcome_ = DigestInput(system_, name_); }
  bool ReadsStandardInput() const override { return name_ == "-"; }
  void Emit() override {
    if (!outcome_.ok) {
      system_.Err(Prefix() + QuoteForMessage(name_) + ": " + outcome_.error + "\n");
      failed_ = true;
      return;
    }
    // With --zero a name goes out as it is, since NUL and not newline ends the line. Otherwise an
    // escaped name is announced by a backslash at the very start of the line, before the digest or
    // "MD5 (", so that a reader knows to undo the escaping.
    const bool escape = !options_.zero && NeedsLineEscape(name_);
    const std::string shown = escape ? EscapeName(name_) : name_;
    std::string line = escape ? "\\" : "";
    if (options_.tag) {
      line += "MD5 (" + shown + ") = " + outcome_.hex;
    } else {
      // `binary` is -1 when no mode was given and 0 after -t; both print two spaces, and only 1
      // prints the asterisk.
      line += outcome_.hex + (options_.binary == 1 ? " *" : "  ") + shown;
    }
    // Appended as a single character: a string literal "\0" would count as empty and leave the
    // line without its end.
    line += options_.zero ? '\0' : '\n';
    system_.Out(line);
  }

 private:
  const Options& options_;
  System& system_;
  std::string name_;
  bool& failed_;
  DigestOutcome outcome_;
};

// Zero `inputs` means that their number isn't known, and then no cap applies. With -j 8 and three
// files the result is 3; with -j 8 and zero inputs it stays 8.
unsigned JobCount(const Options& o, System& s, size_t inputs) {
  // A system that reports zero cores still gets one job.
  unsigned jobs = o.jobs != 0 ? o.jobs : std::max(1u, s.Cores());
  if (inputs != 0) jobs = static_cast<unsigned>(std::min<size_t>(jobs, inputs));
  return std::max(1u, jobs);
}

// A file that fails sets the flag but does not stop the ones after it; the result is true only
// when none failed.
bool DigestFiles(const Options& o, System& s, const std::vector<std::string>& names) {
  bool failed = false;
  size_t next = 0;
  // `next` is changed without a lock, so the callback must not be entered by two threads at once.
  // Tasks are made only as they are asked for.
  s.RunInOrder(JobCount(o, s, names.size()), [&]() -> std::unique_ptr<Task> {
    if (next == names.size()) return nullptr;
    return std::make_unique<FileTask>(o, s, names[next++], failed);
  });
  return !failed;
}

// ---------------------------------------------------------------------------------------------
// Checks against a list.

// The counts of one list, kept by the tasks as they are emitted (in order, on one thread).
struct ListState {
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

// The verb is part of both phrases because it changes with the number: "1 line is improperly
// formatted", "2 lines are improperly formatted".
std::string Counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Serves one run. Next keeps its place in the current list in the members between calls, while the
// tasks it has handed out report through `failed_` and the list's shared counts. Tasks refer back
// to this object, so it must outlive them.
class Checker {
 public:
  Checker(const Options& o, System& s) : options_(o), system_(s) {}

  bool Run() {
    lists_ = options_.operands;
    // Without operands the list itself is read from standard input.
    if (lists_.empty()) lists_.push_back("-");
    RunAll();
    return !failed_;
  }

 private:
  // Carries a message about a list through the same queue as the results, so that it appears after
  // those of the lists before it and not at the moment Next meets the trouble.
  class MessageTask final : public Task {
   public:
    MessageTask(Checker& c, std::string message, bool fails) : c_(c), message_(std::move(message)), fails_(fails) {}
    void Work() override {}
    void Emit() override {
      c_.system_.Err(message_);
      if (fails_) c_.failed_ = true;
    }

   private:
    Checker& c_;
    std::string message_;
    bool fails_;
  };

  class MalformedTask final : public Task {
   public:
    MalformedTask(Checker& c, std::shared_ptr<ListState> list, size_t lineNumber)
        : c_(c), list_(std::move(list)), lineNumber_(lineNumber) {}
    void Work() override {}
    void Emit() override {
      // Counted whatever the verbosity, because the summary and --strict need the number even when
      // no message is shown for the line.
      ++list_->malformedLines;
      if (c_.options_.verbosity == Verbosity::Warn)
        c_.system_.Err(Prefix() + list_->display + ": " + std::to_string(lineNumber_) +
                       ": improperly formatted MD5 checksum line\n");
    }

   private:
    Checker& c_;
    std::shared_ptr<ListState> list_;
    size_t lineNumber_;
  };

  class EntryTask final : public Task {
   public:
    EntryTask(Checker& c, std::shared_ptr<ListState> list, CheckLine line)
        : c_(c), list_(std::move(list)), line_(std::move(line)) {}
    void Work() override { outcome_ = DigestInput(c_.system_, line_.name); }
    bool ReadsStandardInput() const override { return line_.name == "-"; }
    void Emit() override {
      ListState& l = *list_;
      // Counted before the outcome is looked at: a list whose files are all missing under
      // --ignore-missing then ends with "no file was verified", not with "no properly formatted
      // checksum lines found".
      ++l.properLines;
      const Verbosity v = c_.options_.verbosity;
      if (!outcome_.ok) {
        // Leaves without a message and without counting the file as unreadable or matched.
        if (c_.options_.ignoreMissing && outcome_.missing) return;
        // The reason goes to standard error even with --status, which silences only the result
        // line on standard output.
        c_.system_.Err(Prefix() + QuoteForMessage(line_.name) + ": " + outcome_.error + "\n");
        ++l.unreadable;
        if (v != Verbosity::Status) c_.system_.Out(CheckedName(line_.name) + ": FAILED open or read\n");
        return;
      }
      // Compared character by character, so both digests must use the same letter case.
      if (outcome_.hex == line_.digest) {
        ++l.matched;
        if (v != Verbosity::Status && v != Verbosity::Quiet) c_.system_.Out(CheckedName(line_.name) + ": OK\n");
      } else {
        ++l.mismatched;
        if (v != Verbosity::Status) c_.system_.Out(CheckedName(line_.name) + ": FAILED\n");
      }
    }

   private:
    Checker& c_;
    std::shared_ptr<ListState> list_;
    CheckLine line_;
    DigestOutcome outcome_;
  };

  // Must be emitted after every other task of its list, since it reads the counts they have left.
  // Next ensures this by creating it only when no line of the list remains.
  class SummaryTask final : public Task {
   public:
    SummaryTask(Checker& c, std::shared_ptr<ListState> list) : c_(c), list_(std::move(list)) {}
    void Work() override {}
    void Emit() override {
      const ListState& l = *list_;
      const Options& o = c_.options_;
      System& s = c_.system_;
      // A list without a single proper line fails even without --strict, and this message replaces
      // the warnings below.
      if (l.properLines == 0) {
        s.Err(Prefix() + l.display + ": no properly formatted checksum lines found\n");
        c_.failed_ = true;
        return;
      }
      // With --ignore-missing, three entries whose files are all absent leave `matched` at 0 and
      // nothing unreadable; without this test such a run would pass although nothing was checked.
      const bool noneVerified = o.ignoreMissing && l.matched == 0;
      if (o.verbosity != Verbosity::Status) {
        if (l.malformedLines != 0)
          s.Err(Prefix() + "WARNING: " +
                Counted(l.malformedLines, "line is improperly formatted", "lines are improperly formatted") + "\n");
        if (l.unreadable != 0)
          s.Err(Prefix() + "WARNING: " +
                Counted(l.unreadable, "listed file could not be read", "listed files could not be read") + "\n");
        if (l.mismatched != 0)
          s.Err(Prefix() + "WARNING: " +
                Counted(l.mismatched, "computed checksum did NOT match", "computed checksums did NOT match") + "\n");
        if (noneVerified) s.Err(Prefix() + l.display + ": no file was verified\n");
      }
      // Stands outside the verbosity test, so --status still gets the right exit code. Malformed
      // lines alone fail the run only with --strict.
      if (l.mismatched != 0 || l.unreadable != 0 || (o.strict && l.malformedLines != 0) || noneVerified)
        c_.failed_ = true;
    }

   private:
    Checker& c_;
    std::shared_ptr<ListState> list_;
  };

  // Hands out the next task: reads the lists line by line, on the calling thread.
  std::unique_ptr<Task> Next() {
    // Goes round until there is a task to return: it opens a list when none is open, takes a line
    // from `pending_` if a whole one is there, closes the list off with its summary at the end,
    // and otherwise reads more.
    for (;;) {
      if (!list_) {
        if (listIndex_ == lists_.size()) return nullptr;
        const std::string& name = lists_[listIndex_++];
        const System::Opened f = system_.Open(name);
        // `list_` stays null and the index has already moved on, so the next call tries the next
        // list; the run as a whole fails.
        if (f.error != 0)
          return std::make_unique<MessageTask>(
              *this, Prefix() + QuoteForMessage(name) + ": " + std::strerror(f.error) + "\n", true);
        handle_ = f.handle;
        // A fresh object for each list, because tasks of the previous one may still be waiting to
        // add to theirs.
        list_ = std::make_shared<ListState>();
        list_->display = QuoteForMessage(name == "-" ? "standard input" : name);
        pending_.clear();
        scanned_ = 0;
        lineNumber_ = 0;
        atEnd_ = false;
      }
      // Resumes where the last search ended, so a long line that arrives over many reads isn't
      // searched again from its start.
      const size_t nl = pending_.find('\n', scanned_);
      // At the end, what remains is a last line without its newline. The test for empty keeps a
      // list that does end in a newline from producing one more, empty line.
      if (nl != std::string::npos || (atEnd_ && !pending_.empty())) {
        const size_t end = nl != std::string::npos ? nl : pending_.size();
        CheckLine line = ParseCheckLine(std::string_view(pending_).substr(0, end));
        // Only after parsing, which reads straight from `pending_`. With "ab\ncd", `end` is 2 and
        // three bytes go, leaving "cd".
        pending_.erase(0, nl != std::string::npos ? end + 1 : end);
        scanned_ = 0;
        // Ignored lines count as well, so the number in a warning is the line's place in the file,
        // starting at 1.
        ++lineNumber_;
        switch (line.kind) {
          case CheckLine::Kind::Ignored:
            // Continues the outer loop, not just the switch: an ignored line gives no task, so the
            // next one is looked for at once.
            continue;
          case CheckLine::Kind::Malformed:
            return std::make_unique<MalformedTask>(*this, list_, lineNumber_);
          case CheckLine::Kind::Entry:
            return std::make_unique<EntryTask>(*this, list_, std::move(line));
        }
      }
      // Reached only with `pending_` empty. Giving up `list_` here makes the next call open the
      // following list.
      if (atEnd_) {
        std::shared_ptr<ListState> done = std::move(list_);
        list_.reset();
        return std::make_unique<SummaryTask>(*this, std::move(done));
      }
      scanned_ = pending_.size();
      uint8_t chunk[65536];
      int error = 0;
      const long n = system_.Read(handle_, chunk, sizeof chunk, error);
      // The list ends here without a summary, and an unfinished line in `pending_` is dropped.
      // Entries already handed out still report their results.
      if (n < 0) {
        system_.Close(handle_);
        std::shared_ptr<ListState> broken = std::move(list_);
        list_.reset();
        return std::make_unique<MessageTask>(*this, Prefix() + broken->display + ": read error\n", true);
      }
      if (n == 0) {
        system_.Close(handle_);
        // Does not return yet: the loop goes round once more to take a last line without a
        // newline, and then the summary.
        atEnd_ = true;
      } else {
        pending_.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
      }
    }
  }

  void RunAll() {
    // Passes 0 because the number of entries isn't known before the lists have been read, so only
    // -j or the cores limit the jobs.
    system_.RunInOrder(JobCount(options_, system_, 0), [this] { return Next(); });
  }

  const Options& options_;
  System& system_;
  std::vector<std::string> lists_;
  size_t listIndex_ = 0;
  std::shared_ptr<ListState> list_;
  int handle_ = -1;
  std::string pending_;
  // This many bytes at the front of `pending_` are known to hold no newline; it must go back to 0
  // whenever the front is cut off.
  size_t scanned_ = 0;
  size_t lineNumber_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
};

// ---------------------------------------------------------------------------------------------
// Both engines on texts.

enum class TextResult { Agree, BadInput, Disagree };

TextResult DigestTexts(const Options& o, System& s) {
  // All texts are tested before the first is digested, so a bad one, even the last, stops the run
  // with no digest printed.
  for (const std::string& t : o.texts) {
    if (!platform::IsValidUtf8(t)) {
      s.Err(Prefix() + "--text " + QuoteForMessage(t) + ": not valid UTF-8\n");
      return TextResult::BadInput;
    }
  }
  try {
    // Must come before the lookup below and before any digest, since both depend on the page in
    // force.
    if (o.codePage) platform::SetSystemAnsiCodePage(*o.codePage);
    // Looked up even without --verbose, so that a machine with no usable code page is found out
    // before anything is digested.
    const int32_t cp = platform::SystemAnsiCodePage();
    if (o.verbose)
      s.Err(Prefix() + "--text: code page " + std::to_string(cp) + " (" + CodePageName(cp) + "), " +
            (o.codePage ? std::string("from --codepage") : "from " + platform::SystemAnsiCodePageOrigin()) + "\n");
  } catch (const platform::RuntimeError& e) {
    s.Err(Prefix() + "no usable ANSI code page: " + e.Text() + "\n");
    return TextResult::BadInput;
  }
  // Changes only from Agree to Disagree: a later text that goes well doesn't hide an earlier one
  // that did not, and the remaining texts are still digested.
  TextResult result = TextResult::Agree;
  for (const std::string& t : o.texts) {
    try {
      const TextDigests d = DigestText(platform::FromUtf8(t));
      // Printed before the comparison, so both values can be seen when they differ.
      s.Out(d.byModule + "\n" + d.byObject + "\n");
      if (d.byModule != d.byObject) {
        s.Err(Prefix() + "--text " + QuoteForMessage(t) + ": the two digests differ\n");
        result = TextResult::Disagree;
      }
    } catch (const platform::RuntimeError& e) {
      s.Err(Prefix() + "--text " + QuoteForMessage(t) + ": " + e.Text() + " (error " +
            std::to_string(e.Number()) + ")\n");
      result = TextResult::Disagree;
    }
  }
  return result;
}

}  // namespace

// Checking comes first and returns by itself. Without texts, an empty operand list means standard
// input; with texts it means no files at all, so standard input is read only for an operand "-".
int Run(const Options& o, System& s) {
  if (o.check) return Checker(o, s).Run() ? 0 : 1;
  if (!o.texts.empty()) {
    const TextResult t = DigestTexts(o, s);
    // Returns before any file is touched, unlike a disagreement, after which the files are still
    // digested.
    if (t == TextResult::BadInput) return 2;
    const bool filesOk = o.operands.empty() || DigestFiles(o, s, o.operands);
    // Tested after the files but ahead of their result: when the digests disagree and a file also
    // fails, the exit code is 3, not 1.
    if (t == TextResult::Disagree) return 3;
    return filesOk ? 0 : 1;
  }
  std::vector<std::string> names = o.operands;
  if (names.empty()) names.push_back("-");
  return DigestFiles(o, s, names) ? 0 : 1;
}

// The cases that return never reach Run, and `p.options` is used only for the Run action.
int Main(const std::vector<std::string>& args, System& s) {
  const ParseResult p = ParseArguments(args);
  switch (p.action) {
    case ParseResult::Action::Help:
      s.Out(HelpText());
      return 0;
    case ParseResult::Action::Version:
      s.Out(VersionText());
      return 0;
    case ParseResult::Action::SelfTest:
      return RunSelfTest(s);
    case ParseResult::Action::UsageError:
      s.Err(Prefix() + p.message + "\nTry '" + std::string(kProgramName) + " --help' for more information.\n");
      return 1;
    case ParseResult::Action::Fail:
      s.Err(Prefix() + p.message + "\n");
      // This action brings its own exit code, such as the one for an unknown code page, where a
      // usage error gives 1 and a hint to the help.
      return p.exitCode;
    case ParseResult::Action::Run:
      break;
  }
  return Run(p.options, s);
}

}  // namespace md5twin::cli
