// The System of a POSIX system: file descriptors, the terminal and the core count.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(MD5TWIN_LIBURING)
#include <liburing.h>
#endif

#include <algorithm>
#include <climits>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "filework/os_system.hpp"
#include "os_files.hpp"
#include "platform/system_error.hpp"
#include "platform/system_file.hpp"

namespace md5twin::filework {
namespace {

#if defined(MD5TWIN_LIBURING)
// The calling thread's io_uring, through which a batch of opens, reads or closes costs one system
// call instead of one each. Where the kernel has no io_uring, refuses it (a seccomp filter, the
// io_uring_disabled setting) or lacks one of the operations, there is none, and the plain calls
// serve.
class Ring {
 public:
  // The thread's ring, or null.
  static Ring* ForThisThread() {
    thread_local Ring ring;
    return ring.ready_ ? &ring : nullptr;
  }

  // Hands `count` operations to the kernel, `prepare(sqe, i)` making the i-th, and waits for all of
  // them, giving each result to `take(i, res)`. Should the ring itself fail, it is given up: the
  // operations never submitted are the caller's to make with plain calls, and each one the kernel
  // had and did not answer goes to `lost(i)`, as it may have been carried out (a read made again
  // would skip bytes, a close made again could close another thread's new file).
  template <class Prepare, class Take, class Lost>
  void Run(size_t count, const Prepare& prepare, const Take& take, const Lost& lost) {
    std::vector<bool> taken;
    for (size_t done = 0; done < count && ready_;) {
      const size_t n = std::min<size_t>(count - done, kEntries);
      for (size_t i = 0; i < n; ++i) {
        io_uring_sqe* sqe = io_uring_get_sqe(&ring_);  // the queue is empty between batches
        prepare(sqe, done + i);
        io_uring_sqe_set_data64(sqe, done + i);
      }
      const size_t submitted = Submit(n);
      taken.assign(n, false);
      size_t got = 0;
      if (submitted == n) {
        while (got < n) {
          io_uring_cqe* cqe = nullptr;
          const int r = io_uring_wait_cqe(&ring_, &cqe);
          if (r == -EINTR) continue;
          if (r < 0) break;
          const size_t i = static_cast<size_t>(io_uring_cqe_get_data64(cqe));
          take(i, cqe->res);
          taken[i - done] = true;
          io_uring_cqe_seen(&ring_, cqe);
          ++got;
        }
        if (got == n) {
          done += n;
          continue;
        }
      }
      // The ring failed: what it had and did not answer is lost; the rest was never submitted.
      GiveUp();
      for (size_t i = 0; i < submitted; ++i)
        if (!taken[i]) lost(done + i);
      return;
    }
  }

 private:
  static constexpr unsigned kEntries = 64;
  static constexpr rlim_t kSpareDescriptors = 128;

  Ring() {
    if (io_uring_queue_init(kEntries, &ring_, 0) != 0) return;
    io_uring_probe* probe = io_uring_get_probe_ring(&ring_);
    // Reads at the file's own position, as read() does, came with the same kernels as these.
    ready_ = probe != nullptr && io_uring_opcode_supported(probe, IORING_OP_OPENAT) &&
             io_uring_opcode_supported(probe, IORING_OP_READ) && io_uring_opcode_supported(probe, IORING_OP_CLOSE) &&
             (ring_.features & IORING_FEAT_RW_CUR_POS) != 0;
    if (probe != nullptr) io_uring_free_probe(probe);
    if (!ready_) {
      io_uring_queue_exit(&ring_);
      return;
    }
    // The ring takes a descriptor of its own: where few are left under the limit, the files need
    // them more.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(ring_.ring_fd) + kSpareDescriptors > limit.rlim_cur)
      GiveUp();
  }
  ~Ring() { GiveUp(); }
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

 public:
  // Closes the ring for good on this thread, giving its descriptor back.
  void GiveUp() {
    if (ready_) io_uring_queue_exit(&ring_);
    ready_ = false;
  }

 private:
  // Submits the n operations queued and waits for the first; the number the kernel took (n, or
  // fewer when the ring failed: the first of them, in order).
  size_t Submit(size_t n) {
    for (;;) {
      const int r = io_uring_submit_and_wait(&ring_, 1);
      // The operations are in the kernel's hands once submitted, whether or not the wait was
      // interrupted: the completions are waited for one by one.
      // (EAGAIN and EBUSY with nothing left to submit: the wait comes after.)
      const bool retry = r >= 0 || r == -EINTR || r == -EAGAIN || r == -EBUSY;
      if (retry && io_uring_sq_ready(&ring_) != 0) continue;
      return retry ? n : n - io_uring_sq_ready(&ring_);
    }
  }
  io_uring ring_{};
  bool ready_ = false;
};
#endif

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

#if defined(MD5TWIN_LIBURING)
  // A batch of one is a plain call, as cheap; so is a file large enough to be read with more
  // read-ahead (OpenLookedAt asks for it), whose open is one call among many reads.
  void OpenBatch(std::span<OpenRequest> requests) override {
    Ring* ring = requests.size() > 1 ? Ring::ForThisThread() : nullptr;
    if (ring != nullptr) {
      for (OpenRequest& r : requests) r.opened.error = -1;  // not made yet
      bool exhausted = false;
      ring->Run(
          requests.size(),
          [&](io_uring_sqe* sqe, size_t i) {
            const OpenRequest& r = requests[i];
            if (*r.name == "-" || r.size < 0 || r.size > kLargeFile) {
              io_uring_prep_nop(sqe);
              return;
            }
            io_uring_prep_openat(sqe, AT_FDCWD, r.name->c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC, 0);
          },
          [&](size_t i, int res) {
            OpenRequest& r = requests[i];
            if (*r.name == "-" || r.size < 0 || r.size > kLargeFile || res == -EINTR || res == -EAGAIN) return;
            if (platform::system_file::IsExhausted(-res)) {
              exhausted = true;  // tried again below, once the ring's own descriptor is free
              return;
            }
            platform::system_file::Opened f;
            if (res >= 0) {
              f.handle = res;
              f.kind = platform::system_file::Kind::Regular;
              f.size = r.size;
            } else {
              f.error = -res;
            }
            r.opened = WithHandle(f);
          },
          // An open the kernel may have made is made again: at worst a descriptor is left unused.
          [](size_t) {});
      if (exhausted) ring->GiveUp();
    }
    for (OpenRequest& r : requests)
      if (ring == nullptr || r.opened.error == -1) r.opened = OpenLookedAt(*r.name, r.size);
  }

  void ReadBatch(std::span<ReadRequest> requests) override {
    Ring* ring = requests.size() > 1 ? Ring::ForThisThread() : nullptr;
    if (ring != nullptr) {
      for (ReadRequest& r : requests) r.error = -1;  // not made yet
      ring->Run(
          requests.size(),
          [&](io_uring_sqe* sqe, size_t i) {
            const ReadRequest& r = requests[i];
            if (r.handle <= STDERR_FILENO) {
              io_uring_prep_nop(sqe);
              return;
            }
            const unsigned size = static_cast<unsigned>(std::min<size_t>(r.buffer.size(), INT_MAX));
            io_uring_prep_read(sqe, r.handle, r.buffer.data(), size, static_cast<uint64_t>(-1));
          },
          [&](size_t i, int res) {
            ReadRequest& r = requests[i];
            if (r.handle <= STDERR_FILENO || res == -EINTR || res == -EAGAIN) return;
            r.error = res < 0 ? -res : 0;
            r.read = res < 0 ? -1 : res;
          },
          // A read the kernel may have made cannot be made again: the bytes it took would be
          // missing from the digest. The file fails instead.
          [&](size_t i) {
            requests[i].error = EIO;
            requests[i].read = -1;
          });
    }
    for (ReadRequest& r : requests)
      if (ring == nullptr || r.error == -1) {
        r.error = 0;
        r.read = Read(r.handle, r.buffer.data(), r.buffer.size(), r.error);
      }
  }

  void CloseBatch(std::span<const int> handles) override {
    Ring* ring = handles.size() > 1 ? Ring::ForThisThread() : nullptr;
    std::vector<bool> closed(handles.size(), false);
    if (ring != nullptr) {
      ring->Run(
          handles.size(),
          [&](io_uring_sqe* sqe, size_t i) {
            if (handles[i] > STDERR_FILENO)
              io_uring_prep_close(sqe, handles[i]);
            else
              io_uring_prep_nop(sqe);
          },
          [&](size_t i, int) { closed[i] = true; },
          // Nor a close: the number may already be another thread's new file.
          [&](size_t i) { closed[i] = true; });
    }
    for (size_t i = 0; i < handles.size(); ++i)
      if (!closed[i]) Close(handles[i]);
  }
#endif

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
#if defined(MD5TWIN_LIBURING)
  // Above this size OpenLookedAt asks for a wider read-ahead: such a file is opened plainly.
  static constexpr int64_t kLargeFile = 256 << 10;
#endif
  static int Descriptor(Stream stream) { return stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO; }

  bool closed_[3] = {false, false, false};
  bool stdinFailed_ = false;
};

}  // namespace

std::unique_ptr<System> OsSystem() { return std::make_unique<PosixSystem>(); }

}  // namespace md5twin::filework
