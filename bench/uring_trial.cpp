// A trial: on one thread, reads every file of a list whole and digests it with the native engine,
// either with plain calls (open, fstat, read until a read returns 0, close) or with io_uring,
// which keeps a window of files in flight and hands the kernel each file's open and first reads
// in one batch. Prints, per run, the files, bytes, wall and processor time, and a checksum over
// every file's digest, size and error in list order; the runs must agree on it.
//
//   md5twin_uring_trial --files0-from LIST [--runs plain,uring,...] [--io-only]
//                       [--window N] [--chunk BYTES] [--no-defer]
//
// LIST holds NUL-separated names (find -print0). --io-only reads without digesting.
#include <fcntl.h>
#include <liburing.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "native/Md5.hpp"

using namespace md5twin;

namespace {

struct FileResult {
  native::Digest digest{};
  uint64_t bytes = 0;
  int error = 0;
};

struct Options {
  std::string list;
  std::vector<std::string> runs{"plain", "uring"};
  bool digest = true;
  unsigned window = 64;
  unsigned chunk = 64 * 1024;
  bool defer = true;
};

[[noreturn]] void Die(const char* what, int error = 0) {
  if (error != 0)
    std::fprintf(stderr, "md5twin_uring_trial: %s: %s\n", what, std::strerror(error));
  else
    std::fprintf(stderr, "md5twin_uring_trial: %s\n", what);
  std::exit(1);
}

std::vector<std::string> ReadList(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die(path.c_str(), errno);
  std::string all;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Die(path.c_str(), errno);
    if (n == 0) break;
    all.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  std::vector<std::string> names;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) names.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return names;
}

// ---- plain calls ----

void RunPlain(const std::vector<std::string>& names, const Options& o, std::vector<FileResult>& out) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[o.chunk]);
  native::Md5 md5;
  for (size_t i = 0; i < names.size(); ++i) {
    FileResult& r = out[i];
    int fd;
    do {
      fd = ::open(names[i].c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      r.error = errno;
      continue;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      r.error = errno;
      ::close(fd);
      continue;
    }
    md5.Reset();
    for (;;) {
      const ssize_t n = ::read(fd, buffer.get(), o.chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        r.error = errno;
        break;
      }
      if (n == 0) break;
      if (o.digest) md5.Update({buffer.get(), static_cast<size_t>(n)});
      r.bytes += static_cast<uint64_t>(n);
    }
    ::close(fd);
    if (r.error == 0 && o.digest) r.digest = md5.Final();
  }
}

// ---- io_uring ----
//
// Each slot of the window owns a direct descriptor (an entry of a registered, at first empty,
// file table) and two buffers of one chunk. A file starts with one linked chain: the close of the
// slot's previous file (its completion only reported on failure), the open into the slot, and two
// reads at the file position, one per buffer. Hard links keep the chain going past a short read.
// A read that returns 0 ends the file; while every read came back full, two more go in. Reads of
// one file complete in order, so the digest sees the bytes in order (checked).

enum Op : uint64_t { kOpen = 0, kRead0 = 1, kRead1 = 2, kClose = 3 };

uint64_t Tag(unsigned slot, Op op) { return (static_cast<uint64_t>(slot) << 2) | op; }

struct Slot {
  size_t file = SIZE_MAX;
  uint8_t* buffer = nullptr;  // two chunks
  native::Md5 md5;
  FileResult result;
  int inflight = 0;           // completions still to come for this file
  unsigned nextHalf = 0;      // the buffer whose read must complete next
  bool ended = false;         // a read returned 0, or something failed
  bool holdsFile = false;     // the slot's descriptor is open
};

class UringReader {
 public:
  UringReader(const std::vector<std::string>& names, const Options& o, std::vector<FileResult>& out)
      : names_(names), o_(o), out_(out), slots_(o.window) {
    unsigned entries = 1;
    while (entries < 4 * o.window) entries <<= 1;
    io_uring_params p{};
    if (o.defer) p.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
    int ret = io_uring_queue_init_params(entries, &ring_, &p);
    if (ret == -EINVAL && o.defer) {
      p = io_uring_params{};
      ret = io_uring_queue_init_params(entries, &ring_, &p);
    }
    if (ret < 0) Die("io_uring_queue_init_params", -ret);
    ret = io_uring_register_files_sparse(&ring_, o.window);
    if (ret < 0) Die("io_uring_register_files_sparse", -ret);
    buffers_.reset(new uint8_t[size_t{2} * o.chunk * o.window]);
    for (unsigned s = 0; s < o.window; ++s) slots_[s].buffer = buffers_.get() + size_t{2} * o.chunk * s;
  }
  ~UringReader() { io_uring_queue_exit(&ring_); }

  void Run() {
    for (unsigned s = 0; s < o_.window && next_ < names_.size(); ++s) Start(s);
    while (active_ > 0) {
      const int ret = io_uring_submit_and_wait(&ring_, 1);
      ++enters_;
      if (ret < 0 && ret != -EINTR) Die("io_uring_submit_and_wait", -ret);
      unsigned head;
      unsigned seen = 0;
      io_uring_cqe* cqe;
      io_uring_for_each_cqe(&ring_, head, cqe) {
        ++seen;
        Complete(cqe->user_data, cqe->res);
      }
      io_uring_cq_advance(&ring_, seen);
    }
    // Close what the window still holds, as the plain calls close every file.
    unsigned closes = 0;
    for (unsigned s = 0; s < o_.window; ++s) {
      if (!slots_[s].holdsFile) continue;
      io_uring_sqe* sqe = Sqe(1);
      io_uring_prep_close_direct(sqe, s);
      sqe->user_data = Tag(s, kClose);
      ++closes;
    }
    if (closes > 0) {
      const int ret = io_uring_submit_and_wait(&ring_, closes);
      ++enters_;
      if (ret < 0) Die("io_uring_submit_and_wait", -ret);
      for (unsigned i = 0; i < closes; ++i) {
        io_uring_cqe* cqe;
        if (io_uring_wait_cqe(&ring_, &cqe) < 0) Die("io_uring_wait_cqe");
        if (cqe->res < 0) ++closeErrors_;
        io_uring_cqe_seen(&ring_, cqe);
      }
    }
    if (closeErrors_ != 0) std::fprintf(stderr, "md5twin_uring_trial: %lu closes failed\n", closeErrors_);
  }

  unsigned long Enters() const { return enters_; }

 private:
  // An SQE, once `count` are free in a row (a chain must not be split between two submissions).
  io_uring_sqe* Sqe(unsigned count) {
    if (io_uring_sq_space_left(&ring_) < count) {
      const int ret = io_uring_submit(&ring_);
      ++enters_;
      if (ret < 0) Die("io_uring_submit", -ret);
    }
    io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
    if (sqe == nullptr) Die("no free submission entry");
    return sqe;
  }

  void QueueReads(unsigned s) {
    Slot& slot = slots_[s];
    io_uring_sqe* sqe = Sqe(2);
    io_uring_prep_read(sqe, static_cast<int>(s), slot.buffer, o_.chunk, static_cast<uint64_t>(-1));
    sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    sqe->user_data = Tag(s, kRead0);
    sqe = io_uring_get_sqe(&ring_);
    io_uring_prep_read(sqe, static_cast<int>(s), slot.buffer + o_.chunk, o_.chunk, static_cast<uint64_t>(-1));
    sqe->flags |= IOSQE_FIXED_FILE;
    sqe->user_data = Tag(s, kRead1);
    slot.inflight += 2;
  }

  void Start(unsigned s) {
    Slot& slot = slots_[s];
    slot.file = next_++;
    slot.result = FileResult{};
    slot.md5.Reset();
    slot.nextHalf = 0;
    slot.ended = false;
    ++active_;
    io_uring_sqe* sqe = Sqe(slot.holdsFile ? 4 : 3);
    if (slot.holdsFile) {
      io_uring_prep_close_direct(sqe, s);
      sqe->flags |= IOSQE_IO_HARDLINK | IOSQE_CQE_SKIP_SUCCESS;
      sqe->user_data = Tag(s, kClose);
      slot.holdsFile = false;
      sqe = io_uring_get_sqe(&ring_);
    }
    io_uring_prep_openat_direct(sqe, AT_FDCWD, names_[slot.file].c_str(), O_RDONLY, 0, s);
    sqe->flags |= IOSQE_IO_HARDLINK;
    sqe->user_data = Tag(s, kOpen);
    ++slot.inflight;
    QueueReads(s);
  }

  void Fail(Slot& slot, int error) {
    if (!slot.ended) slot.result.error = error;
    slot.ended = true;
  }

  void Complete(uint64_t tag, int res) {
    const unsigned s = static_cast<unsigned>(tag >> 2);
    const Op op = static_cast<Op>(tag & 3);
    Slot& slot = slots_[s];
    if (op == kClose) {  // only failures are reported
      ++closeErrors_;
      return;
    }
    --slot.inflight;
    if (op == kOpen) {
      if (res < 0)
        Fail(slot, -res);
      else
        slot.holdsFile = true;
    } else {
      const unsigned half = op == kRead0 ? 0 : 1;
      if (half != slot.nextHalf) Die("the reads of one file completed out of order");
      slot.nextHalf ^= 1;
      if (slot.ended) {
        // A read after the end (or after a failure) counts for nothing.
      } else if (res < 0) {
        Fail(slot, -res);
      } else if (res == 0) {
        slot.ended = true;
      } else {
        if (o_.digest) slot.md5.Update({slot.buffer + size_t{half} * o_.chunk, static_cast<size_t>(res)});
        slot.result.bytes += static_cast<uint64_t>(res);
        if (slot.inflight == 0) QueueReads(s);  // both came back with bytes: read on
      }
    }
    if (slot.inflight > 0) return;
    if (slot.result.error == 0 && o_.digest) slot.result.digest = slot.md5.Final();
    out_[slot.file] = slot.result;
    slot.file = SIZE_MAX;
    --active_;
    if (next_ < names_.size()) Start(s);
  }

  const std::vector<std::string>& names_;
  const Options& o_;
  std::vector<FileResult>& out_;
  std::vector<Slot> slots_;
  std::unique_ptr<uint8_t[]> buffers_;
  io_uring ring_{};
  size_t next_ = 0;
  size_t active_ = 0;
  unsigned long enters_ = 0;
  unsigned long closeErrors_ = 0;
};

// ---- measuring ----

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string Checksum(const std::vector<FileResult>& results) {
  native::Md5 md5;
  for (const FileResult& r : results) {
    uint8_t record[16 + 8 + 4];
    std::memcpy(record, r.digest.data(), 16);
    for (int b = 0; b < 8; ++b) record[16 + b] = static_cast<uint8_t>(r.bytes >> (8 * b));
    for (int b = 0; b < 4; ++b) record[24 + b] = static_cast<uint8_t>(static_cast<uint32_t>(r.error) >> (8 * b));
    md5.Update(record);
  }
  return native::DigestHex(md5.Final());
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Die(("missing value after " + a).c_str());
      return argv[++i];
    };
    if (a == "--files0-from") {
      o.list = value();
    } else if (a == "--runs") {
      o.runs.clear();
      const std::string v = value();
      size_t start = 0;
      while (start <= v.size()) {
        size_t end = v.find(',', start);
        if (end == std::string::npos) end = v.size();
        const std::string run = v.substr(start, end - start);
        if (run != "plain" && run != "uring") Die(("unknown run " + run).c_str());
        o.runs.push_back(run);
        start = end + 1;
      }
    } else if (a == "--io-only") {
      o.digest = false;
    } else if (a == "--window") {
      o.window = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
    } else if (a == "--chunk") {
      o.chunk = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
    } else if (a == "--no-defer") {
      o.defer = false;
    } else {
      Die(("unknown option " + a).c_str());
    }
  }
  if (o.list.empty()) Die("usage: md5twin_uring_trial --files0-from LIST [--runs plain,uring,...] [--io-only] [--window N] [--chunk BYTES] [--no-defer]");
  if (o.window == 0 || o.window > 4096) Die("--window must be 1..4096");
  if (o.chunk < 512 || o.chunk > (1u << 30)) Die("--chunk must be 512..2^30");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  const std::vector<std::string> names = ReadList(o.list);
  std::string first;
  bool agree = true;
  for (const std::string& mode : o.runs) {
    std::vector<FileResult> results(names.size());
    unsigned long enters = 0;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const double start = Now();
    if (mode == "plain") {
      RunPlain(names, o, results);
    } else {
      UringReader reader(names, o, results);
      reader.Run();
      enters = reader.Enters();
    }
    const double wall = Now() - start;
    getrusage(RUSAGE_SELF, &after);
    uint64_t bytes = 0;
    size_t failed = 0;
    for (const FileResult& r : results) {
      bytes += r.bytes;
      failed += r.error != 0;
    }
    const std::string sum = Checksum(results);
    std::printf("run mode=%s digest=%s files=%zu failed=%zu bytes=%llu wall=%.4f user=%.4f sys=%.4f enters=%lu checksum=%s\n",
                mode.c_str(), o.digest ? "yes" : "no", names.size(), failed, static_cast<unsigned long long>(bytes), wall,
                Seconds(after.ru_utime) - Seconds(before.ru_utime), Seconds(after.ru_stime) - Seconds(before.ru_stime),
                enters, sum.c_str());
    std::fflush(stdout);
    if (first.empty())
      first = sum;
    else if (sum != first)
      agree = false;
  }
  if (!agree) {
    std::fprintf(stderr, "md5twin_uring_trial: THE RUNS DISAGREE: the checksums above differ\n");
    return 1;
  }
  return 0;
}
