// The System of a POSIX system: file descriptors, the terminal and the core count.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "filework/os_system.hpp"
#include "os_files.hpp"
#include "platform/system_error.hpp"
#include "platform/system_file.hpp"

namespace md5twin::filework {
namespace {

class PosixSystem final : public System {
 public:
  // A standard descriptor the caller closed is taken by /dev/null at once, so that no file opened
  // later lands on it and is read as standard input or written as output; reads and writes still
  // fail on it, as md5sum's do ("Bad file descriptor").
  PosixSystem() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
      closed_[fd] = true;
      const int stand = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (stand >= 0 && stand != fd) ::close(stand);  // lower ones are taken by now: not expected
    }
  }

  Opened Open(const std::string& name) override {
    Opened r;
    if (name == "-") {
      r.handle = STDIN_FILENO;
      struct stat st {};
      if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) r.size = static_cast<int64_t>(st.st_size);
      return r;
    }
    // A FIFO is read as md5sum reads it: its open waits for a writer.
    return WithHandle(platform::system_file::Open(name, platform::system_file::Waiting::ForWriters));
  }

  Opened OpenLookedAt(const std::string& name, int64_t size) override {
    if (name == "-" || size < 0) return Open(name);
    return WithHandle(platform::system_file::OpenLookedAt(name, size));
  }

  int64_t RegularFileSize(const std::string& name) override {
    return name == "-" ? -1 : platform::system_file::RegularFileSize(name);
  }

  Folder ListFolder(const std::string& path) override {
    return WalkableFolder(platform::system_file::ListFolder(path), [](const std::string& name) { return name; });
  }

  bool IsFolder(const std::string& name) override { return name != "-" && platform::system_file::IsFolder(name); }

  std::string Environment(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
  }

  size_t OpenFileLimit() override {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<size_t>(limit.rlim_cur);
  }

  long Read(int handle, uint8_t* buffer, size_t size, int& error) override {
    if (handle == STDIN_FILENO && closed_[STDIN_FILENO]) {
      stdinFailed_ = true;
      error = EBADF;
      return -1;
    }
    return platform::system_file::Read(handle, buffer, size, error);
  }

  void Close(int handle) override {
    if (handle > STDERR_FILENO) platform::system_file::Close(handle);
  }

  std::string ErrorText(int error) override { return platform::SystemErrorText(error); }

  // Again after a signal or a short write.
  int Write(Stream stream, std::string_view bytes) override {
    const int fd = Descriptor(stream);
    if (closed_[fd]) return EBADF;
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
  }

  bool IsTerminal(Stream stream) override {
    const int fd = Descriptor(stream);
    return !closed_[fd] && ::isatty(fd) == 1;
  }

  size_t TerminalColumns() override {
    winsize ws{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
  }

  // Standard input was read though the caller had closed it: md5sum says so once more as it exits.
  // Nothing goes to standard output through stdio; closing it still reports a descriptor that
  // fails.
  FileId StandardOutputFile() override {
    struct stat st {};
    if (closed_[STDOUT_FILENO] || ::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }

  Closing CloseStandardStreams() override {
    Closing c;
    if (stdinFailed_) c.in = EBADF;
    if (closed_[STDOUT_FILENO]) {
      c.out = EBADF;
    } else if (std::fclose(stdout) != 0) {
      c.out = errno;
    }
    return c;
  }

  unsigned Cores() override { return std::max(1u, std::thread::hardware_concurrency()); }

 private:
  // An open of the file layer as System tells it, its descriptor the handle.
  static Opened WithHandle(const platform::system_file::Opened& f) {
    Opened r = OpenedFrom(f);
    if (r.error == 0) r.handle = static_cast<int>(f.handle);
    return r;
  }
  static int Descriptor(Stream stream) { return stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO; }

  bool closed_[3] = {false, false, false};
  bool stdinFailed_ = false;
};

}  // namespace

std::unique_ptr<System> OsSystem() { return std::make_unique<PosixSystem>(); }

}  // namespace md5twin::filework
