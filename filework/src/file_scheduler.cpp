#include "filework/file_scheduler.hpp"

#include <algorithm>

namespace md5twin::filework {

FileScheduler::FileScheduler(size_t workers, size_t lanes, size_t filesPerWorker)
    : lanes_(std::max<size_t>(1, lanes)),
      filesPerWorker_(std::clamp<size_t>(filesPerWorker, 1, lanes_)),
      workers_(std::max<size_t>(1, workers)) {}

void FileScheduler::Add(uint64_t id, uint64_t bytes) {
  waiting_.insert({id, bytes, seq_++});
  waitingBytes_ += bytes;
  if (bytes >= kBytesToShare) ++bigFiles_;
}

bool FileScheduler::IdleMayTake() const {
  return closing_ || inWork_ >= filesPerWorker_ * busyWorkers_ ||
         inWorkBytes_ + waitingBytes_ >= kBytesToShare * busyWorkers_;
}

uint64_t FileScheduler::FairBytes() const {
  const uint64_t workers = workers_.size();
  return (inWorkBytes_ + waitingBytes_ + workers - 1) / workers;
}

bool FileScheduler::Alone(uint64_t bytes) const {
  const uint64_t workers = workers_.size();
  return workers > 1 && bytes >= kBytesToShare && bigFiles_ == 1 &&
         bytes * workers * 4 >= (inWorkBytes_ + waitingBytes_) * 3;
}

size_t FileScheduler::Want(const Worker& worker) const {
  // Files go to busy workers first: one thread digests a few files side by side about as fast as
  // one, so a second thread given some of them would burn a core for the same wall time.
  if (worker.files == 0 && !IdleMayTake()) return 0;
  // Past that, they are spread evenly, so that no thread idles while another holds files it could
  // have had.
  const size_t workers = workers_.size();
  const size_t fair = std::max(filesPerWorker_, (inWork_ + waiting_.size() + workers - 1) / workers);
  return fair > worker.files ? std::min(lanes_ - worker.files, fair - worker.files) : 0;
}

FileScheduler::Queue::const_iterator FileScheduler::Next(const Worker& worker, Queue::const_iterator from) const {
  if (!IdleMayTake()) return from;
  const uint64_t fair = FairBytes();
  // Beside a file that runs alone, only big files, once there are others.
  const auto joins = [&](const Pending& p) { return worker.alone == 0 || (p.bytes >= kBytesToShare && bigFiles_ > 1); };
  for (auto f = from; f != waiting_.end(); ++f) {
    // No more than a fair share of the bytes, so that the biggest files go to different threads:
    // on to the largest that fits.
    if (worker.bytes != 0 && worker.bytes + f->bytes > fair) {
      if (worker.bytes > fair) return waiting_.end();
      f = waiting_.lower_bound({0, fair - worker.bytes, 0});
      if (f == waiting_.end()) return f;
    }
    if (!joins(*f)) return waiting_.end();
    // A file that runs alone goes to a worker with none.
    if (worker.bytes == 0 || !Alone(f->bytes)) return f;
  }
  return waiting_.end();
}

void FileScheduler::Take(size_t w, std::vector<Taken>& taken) {
  Worker& worker = workers_[w];
  const bool wasIdle = worker.files == 0;
  auto f = waiting_.cbegin();
  for (size_t want = Want(worker); want > 0; --want) {
    f = Next(worker, f);
    if (f == waiting_.end()) break;
    const uint64_t bytes = f->bytes;
    const bool alone = Alone(bytes);
    taken.push_back({f->id, bytes, alone});
    f = waiting_.erase(f);
    ++worker.files;
    worker.bytes += bytes;
    worker.alone += alone ? 1 : 0;
    ++inWork_;
    inWorkBytes_ += bytes;
    waitingBytes_ -= bytes;
  }
  // Counted busy once it has taken: while it takes, it is still an idle worker the files may be
  // left to.
  if (wasIdle && worker.files != 0) ++busyWorkers_;
}

bool FileScheduler::Offers(size_t w) const {
  const Worker& worker = workers_[w];
  return Want(worker) > 0 && Next(worker, waiting_.begin()) != waiting_.end();
}

void FileScheduler::Done(size_t w, const Taken& file) {
  Worker& worker = workers_[w];
  --worker.files;
  worker.bytes -= file.bytes;
  worker.alone -= file.alone ? 1 : 0;
  --inWork_;
  inWorkBytes_ -= file.bytes;
  if (file.bytes >= kBytesToShare) --bigFiles_;
  if (worker.files == 0) --busyWorkers_;
}

}  // namespace md5twin::filework
