// The command line's check mode on made-up check files, in process: md5twin::cli::Main with -c and
// options chosen by the fuzzer, reading the list from standard input (the fuzzer's bytes) or from
// files. The names in the list are opened in a directory made for the run, which holds regular files
// (some with names that need escaping or are not UTF-8), a directory, a FIFO without a writer,
// symbolic links (one to a file, one dangling, one a loop); any other name is missing. A name with
// a '/' counts as missing, so nothing outside that directory is ever read.
//
// Besides crashes, hangs and sanitizer reports, this stops at: an exit code other than 0 or 1, a
// result line other than "NAME: OK", "NAME: FAILED" or "NAME: FAILED open or read", exit code 0 with
// a failure reported, output under --status, and a file left open.
//
// MD5TWIN_FUZZ_ECHO=1 in the environment shows each run's arguments and output (for replaying
// an input by hand).
//
// Input: byte 0 chooses the options (bits 0-1 none, --warn, --quiet, --status; bit 2 --strict;
// bit 3 --ignore-missing; bit 4 the list is also written to a file and named; bits 5-7 the other
// list operands); the rest is the list.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/main.hpp"

namespace {

using md5twin::cli::System;

std::filesystem::path g_dir;
int g_dirFd = -1;

void Die(const std::string& what) {
  std::fprintf(stderr, "\n*** %s\n", what.c_str());
  std::abort();
}

void WriteFile(const std::string& name, std::string_view bytes) {
  const int fd = ::openat(g_dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) Die("cannot write " + name);
  ::close(fd);
}

void RemoveDir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

void MakeDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/md5twin-fuzz-check-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) Die("mkdtemp failed");
  g_dir = pattern;
  g_dirFd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (g_dirFd < 0) Die("cannot open " + pattern);
  std::atexit(RemoveDir);
  WriteFile("abc", "abc");
  WriteFile("empty", "");
  WriteFile("a b", "a b\n");
  WriteFile("back\\slash", "x");
  WriteFile("new\nline", "y");
  WriteFile("\xff\xfe", "z");
  std::string big(40000, '\0');  // more than one piece of the streaming interface
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  WriteFile("big", big);
  if (::mkdirat(g_dirFd, "d", 0700) != 0 || ::mkfifoat(g_dirFd, "fifo", 0600) != 0 ||
      ::symlinkat("abc", g_dirFd, "link") != 0 || ::symlinkat("nowhere", g_dirFd, "dangling") != 0 ||
      ::symlinkat("loop", g_dirFd, "loop") != 0)
    Die("cannot make the special entries");
}

// Files in the run's directory, standard input from memory, output to memory.
class FuzzSystem final : public System {
 public:
  explicit FuzzSystem(std::string_view input) : input_(input) {}

  static constexpr int kStdin = 1 << 20;

  Opened Open(const std::string& name) override {
    Opened r;
    if (name == "-") {
      r.handle = kStdin;
      return r;
    }
    if (name.find('/') != std::string::npos) {
      r.error = ENOENT;
      r.missing = true;
      return r;
    }
    // Without O_NONBLOCK the FIFO would wait for a writer that never comes.
    const int fd = ::openat(g_dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      r.error = errno;
      r.missing = errno == ENOENT;
      return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) r.size = static_cast<int64_t>(st.st_size);
    open_.insert(fd);
    r.handle = fd;
    return r;
  }

  int64_t RegularFileSize(const std::string& name) override {
    struct stat st {};
    if (name == "-" || name.find('/') != std::string::npos || ::fstatat(g_dirFd, name.c_str(), &st, 0) != 0 ||
        !S_ISREG(st.st_mode))
      return -1;
    return static_cast<int64_t>(st.st_size);
  }
  size_t OpenFileLimit() override { return 0; }

  long Read(int handle, uint8_t* buffer, size_t size, int& error) override {
    if (handle == kStdin) {
      const size_t n = std::min(size, input_.size() - at_);
      std::copy_n(input_.data() + at_, n, buffer);
      at_ += n;
      return static_cast<long>(n);
    }
    if (open_.count(handle) == 0) Die("read of a handle that is not open: " + std::to_string(handle));
    const ssize_t n = ::read(handle, buffer, size);
    if (n < 0) error = errno;
    return static_cast<long>(n);
  }

  void Close(int handle) override {
    if (handle == kStdin) return;
    if (open_.erase(handle) == 0) Die("close of a handle that is not open: " + std::to_string(handle));
    ::close(handle);
  }

  std::string ErrorText(int error) override { return std::strerror(error); }
  int Write(Stream stream, std::string_view bytes) override {
    (stream == Stream::Out ? out_ : err_) += bytes;
    return 0;
  }
  bool IsTerminal(Stream) override { return false; }
  size_t TerminalColumns() override { return 0; }
  unsigned Cores() override { return 2; }

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  size_t OpenCount() const { return open_.size(); }

 private:
  std::string_view input_;
  size_t at_ = 0;
  std::set<int> open_;
  std::string out_, err_;
};

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string_view list(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::string> args{"-c"};
  static const char* const kVerbosity[] = {nullptr, "--warn", "--quiet", "--status"};
  if (kVerbosity[mode & 3]) args.emplace_back(kVerbosity[mode & 3]);
  if (mode & 4) args.emplace_back("--strict");
  if (mode & 8) args.emplace_back("--ignore-missing");
  if (mode & 16) {
    WriteFile("list", list);
    args.emplace_back("list");
  }
  switch (mode >> 5) {
    case 0: break;                                        // standard input, or the file alone
    case 1: args.emplace_back("-"); break;
    case 2: args.insert(args.end(), {"-", "-"}); break;  // the second finds standard input at its end
    case 3: args.insert(args.end(), {"-", "missing-list"}); break;
    case 4: args.insert(args.end(), {"d", "-"}); break;  // a directory as a list
    case 5: args.insert(args.end(), {"-", "abc"}); break;
    case 6: args.insert(args.end(), {"fifo", "-"}); break;
    case 7: args.insert(args.end(), {"-", "--", "-"}); break;
  }

  FuzzSystem system(list);
  // The jobs run on this thread, but out of order within a window, as worker threads may run them.
  const int code = md5twin::cli::Main(args, system, md5twin::cli::SerialRunner);

  static const bool echo = std::getenv("MD5TWIN_FUZZ_ECHO") != nullptr;
  if (echo) {
    std::string shown;
    for (const std::string& a : args) shown += " " + a;
    std::fprintf(stderr, "md5twin%s -> exit %d\n--- out\n%s--- err\n%s---\n", shown.c_str(), code,
                 system.out().c_str(), system.err().c_str());
  }
  if (code != 0 && code != 1) Die("exit code " + std::to_string(code));
  if (system.OpenCount() != 0) Die(std::to_string(system.OpenCount()) + " file(s) left open");
  const bool status = (mode & 3) == 3;
  if (status && !system.out().empty()) Die("output under --status: " + system.out());
  std::string_view out = system.out();
  bool failure = false;
  while (!out.empty()) {
    const size_t nl = out.find('\n');
    if (nl == std::string_view::npos) Die("output without a final newline");
    const std::string_view line = out.substr(0, nl);
    out.remove_prefix(nl + 1);
    if (EndsWith(line, ": FAILED") || EndsWith(line, ": FAILED open or read")) {
      failure = true;
    } else if (!EndsWith(line, ": OK")) {
      Die("unexpected output line: " + std::string(line));
    }
  }
  if (code == 0 && failure) Die("exit code 0 after a failure");
  return 0;
}
