// Which of the files waiting for a lane each worker takes, and when. Only numbers go in (each
// file's size as found before its open, each worker's lanes and the files it holds), and the answer
// is the files a worker takes now; the threads, the lock and the lanes themselves belong to the
// runner, which asks under its lock. Largest first, fair shares of the files and of the bytes, a
// file that runs alone on a worker, an idle worker that joins in: the whole policy lives here, so
// that it can be tried on tables of sizes and states rather than on racing threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace md5twin::filework {

class FileScheduler {
 public:
  // Bytes in work and waiting, per busy worker, from which an idle worker joins in whatever the
  // count of files: enough to pay for starting a thread many times over. A file smaller than this
  // never runs alone.
  static constexpr uint64_t kBytesToShare = uint64_t{4} << 20;

  // A file a worker took: the caller's id, its size, and whether it runs alone on the worker.
  struct Taken {
    uint64_t id = 0;
    uint64_t bytes = 0;
    bool alone = false;
  };

  // `workers` threads of `lanes` lanes each; `filesPerWorker`: the files one thread digests side by
  // side at full speed (a worker with none takes a file only when every busy worker has this many,
  // or enough bytes to share); it is held to 1..lanes.
  FileScheduler(size_t workers, size_t lanes, size_t filesPerWorker);

  // A file waits for a lane: `id` is the caller's, `bytes` its size as found (0 when not known).
  void Add(uint64_t id, uint64_t bytes);
  // Appends to `taken` the files worker `w` takes now, largest first; it holds them until Done.
  // None when its lanes are full, when it already has its share, or when it is idle and should
  // leave the files to the busy workers. A file too big for its share of the bytes is left to
  // another, and a smaller one taken in its place.
  void Take(size_t w, std::vector<Taken>& taken);
  // Whether Take would give worker `w` a file now (an idle worker waits until it does).
  bool Offers(size_t w) const;
  // Worker `w` is done with a file it took: its lane is free.
  void Done(size_t w, const Taken& file);
  // The run is closing: idle workers take whatever waits, whatever the shares.
  void Close() { closing_ = true; }

  bool Closing() const { return closing_; }
  // Files added and not yet taken.
  size_t Waiting() const { return waiting_.size(); }
  // The files worker `w` holds (its busy lanes), and their bytes.
  size_t Files(size_t w) const { return workers_[w].files; }
  uint64_t Bytes(size_t w) const { return workers_[w].bytes; }
  size_t Workers() const { return workers_.size(); }
  size_t LaneCount() const { return lanes_; }

 private:
  struct Pending {
    uint64_t id;
    uint64_t bytes;
    uint64_t seq;  // the order it came in
  };
  struct Worker {
    size_t files = 0;   // in its lanes
    uint64_t bytes = 0;  // their sizes
    size_t alone = 0;   // of them, files that run alone
  };
  // The order files are taken in: the largest first (a big file started last would run alone at
  // the end, on one core), the first come among equals.
  struct LargerOrEarlier {
    bool operator()(const Pending& a, const Pending& b) const {
      return a.bytes != b.bytes ? a.bytes > b.bytes : a.seq < b.seq;
    }
  };
  using Queue = std::set<Pending, LargerOrEarlier>;

  // The files worker `w` may take now by count: up to an equal share of those in work or waiting,
  // and at least the files a thread digests at full speed; none when idle workers should not
  // take files.
  size_t Want(const Worker& worker) const;
  // Whether a worker whose lanes are all idle may take a file: when every busy worker has the
  // files a thread digests at full speed, or enough bytes to share (or the run is closing).
  bool IdleMayTake() const;
  // A worker's fair share of the bytes in work and waiting.
  uint64_t FairBytes() const;
  // Whether a file of `bytes` should run alone on a worker, at one stream's full speed, rather than
  // at a lane's share of it among many: when it is most of a thread's share of all the bytes in
  // work and waiting, its own time would be the run's (a big file among small ones). Only when no
  // other big file could share the lanes with it: big files side by side in the lanes go at the
  // lanes' speed, many times one stream's.
  bool Alone(uint64_t bytes) const;
  // The first file from `from` on that `worker`, holding what it holds now, takes: the largest that
  // keeps it within its share of the bytes, unless it holds a file that runs alone (then only a big
  // file, and only once another big one shares the lanes with it) or the file would run alone beside
  // what it holds. Each refusal leaves the file to an idle worker; when none may take it, it would
  // only wait, and the worker takes the largest after all.
  Queue::const_iterator Next(const Worker& worker, Queue::const_iterator from) const;

  const size_t lanes_;
  const size_t filesPerWorker_;
  std::vector<Worker> workers_;
  Queue waiting_;
  uint64_t seq_ = 0;
  uint64_t waitingBytes_ = 0;
  uint64_t inWorkBytes_ = 0;
  size_t inWork_ = 0;       // files in the workers' lanes
  size_t busyWorkers_ = 0;  // workers with a file in a lane
  size_t bigFiles_ = 0;     // files of kBytesToShare or more, in work or waiting
  bool closing_ = false;
};

}  // namespace md5twin::filework
