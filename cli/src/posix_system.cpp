// md5twin on a POSIX system: file descriptors, the terminal and the core count. Everything else
// lives in the core library.
#include <dirent.h>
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
#include <string_view>
#include <thread>

#include "core/main.hpp"

namespace md5twin::cli {
namespace {

// Files up to this size are read in a read or two: the kernel's default read-ahead covers them.
constexpr int64_t kSmallFile = 256 << 10;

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
    int fd = STDIN_FILENO;
    if (name != "-") {
      do {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) {
        r.error = errno;
        r.missing = errno == ENOENT;
        r.exhausted = errno == EMFILE || errno == ENFILE;
        return r;
      }
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      r.size = static_cast<int64_t>(st.st_size);
      // A wider read-ahead pays for a file of several reads; for a small one it is a call more.
      if (r.size > kSmallFile) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    r.handle = fd;
    return r;
  }

  // stat() looks at a FIFO or a device without opening it, so it never waits for a writer.
  int64_t RegularFileSize(const std::string& name) override {
    struct stat st {};
    if (name == "-" || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
  }

  // One descriptor for the folder, held only while it is read; each entry looked at with fstatat
  // from it, which never opens (and so never waits on) a FIFO or a device.
  Folder ListFolder(const std::string& path) override {
    Folder f;
    int fd = -1;
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      f.error = errno;
      f.exhausted = errno == EMFILE || errno == ENFILE;
      return f;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
      f.device = static_cast<uint64_t>(st.st_dev);
      f.node = static_cast<uint64_t>(st.st_ino);
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      f.error = errno;
      ::close(fd);
      return f;
    }
    for (;;) {
      errno = 0;
      const dirent* d = ::readdir(dir);
      if (d == nullptr) {
        if (errno != 0) f.error = errno;
        break;
      }
      const std::string_view name = d->d_name;
      if (name == "." || name == "..") continue;
      f.entries.push_back(Look(fd, d->d_name));
    }
    ::closedir(dir);
    return f;
  }

  bool IsFolder(const std::string& name) override {
    struct stat st {};
    return name != "-" && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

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
    for (;;) {
      const ssize_t n = ::read(handle, buffer, size);
      if (n >= 0) return static_cast<long>(n);
      if (errno != EINTR) {
        error = errno;
        return -1;
      }
    }
  }

  void Close(int handle) override {
    if (handle > STDERR_FILENO) ::close(handle);
  }

  std::string ErrorText(int error) override { return std::strerror(error); }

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
  bool StdinFailed() const { return stdinFailed_; }

  unsigned Cores() override { return std::max(1u, std::thread::hardware_concurrency()); }

 private:
  // An entry of the folder open as `folder`: the link itself first, then what a link leads to.
  static FolderEntry Look(int folder, const char* name) {
    FolderEntry e;
    e.name = name;
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      e.kind = FolderEntry::Kind::Failed;
      e.error = errno;
      return e;
    }
    const bool link = S_ISLNK(st.st_mode);
    if (link && ::fstatat(folder, name, &st, 0) != 0) {
      // A link that leads nowhere (or round in a circle) is no file: find -type f leaves it out too.
      e.what = errno == ELOOP ? "a link that leads round in a circle" : "a link that leads nowhere";
      return e;
    }
    if (S_ISREG(st.st_mode)) {
      e.kind = FolderEntry::Kind::File;
      e.size = static_cast<int64_t>(st.st_size);
    } else if (S_ISDIR(st.st_mode)) {
      if (link) {
        e.what = "a link to a folder";
      } else {
        e.kind = FolderEntry::Kind::Folder;
      }
    } else if (S_ISFIFO(st.st_mode)) {
      e.what = "a FIFO";
    } else if (S_ISSOCK(st.st_mode)) {
      e.what = "a socket";
    } else {
      e.what = "a device";
    }
    return e;
  }

  static int Descriptor(Stream stream) { return stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO; }

  bool closed_[3] = {false, false, false};
  bool stdinFailed_ = false;
};

}  // namespace
}  // namespace md5twin::cli

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const std::vector<std::string> args(argv + 1, argv + argc);
  md5twin::cli::PosixSystem system;
  int code = md5twin::cli::Main(args, system);
  if (system.StdinFailed()) {
    system.Write(md5twin::cli::System::Stream::Err, "md5twin: standard input: " + system.ErrorText(EBADF) + "\n");
    code = 1;
  }
  // Nothing goes to stdout through stdio; closing it still reports a descriptor that failed.
  if (std::fclose(stdout) != 0) {
    system.Write(md5twin::cli::System::Stream::Err, "md5twin: write error\n");
    return 1;
  }
  return code;
}
