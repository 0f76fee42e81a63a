#include "filework/file_scheduler.hpp"

#include <algorithm>

namespace md5twin::filework {

FileScheduler::FileScheduler(size_t workers, size_t lanes, size_t filesPerWorker)
    : lanes_(std::max<size_t>(1, lanes)),
      filesPerWorker_(std::clamp<size_t>(filesPerWorker, 1, lanes_)),
      workers_(std::max<size_t>(1, workers)) {}

void FileScheduler::Add(uint64_t id, uint64_t bytes) {
  waiting_.push_back({id, bytes, seq_++});
  std::push_heap(waiting_.begin(), waiting_.end(), LaterOrSmaller);
  waitingBytes_ += bytes;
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
  return workers > 1 && bytes >= kBytesToShare && bytes * workers * 4 >= (inWorkBytes_ + waitingBytes_) * 3;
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

bool FileScheduler::Accepts(const Worker& worker, uint64_t bytes) const {
  // Each refusal leaves the file to an idle worker; when none may take it, it would only wait, and
  // the worker takes it after all.
  if (!IdleMayTake()) return true;
  // No more than a fair share of the bytes, so that the biggest files go to different threads.
  if (worker.bytes != 0 && worker.bytes + bytes > FairBytes()) return false;
  // A file that runs alone goes to a worker with none, and such a worker takes no more.
  return worker.alone == 0 && (worker.bytes == 0 || !Alone(bytes));
}

void FileScheduler::Take(size_t w, std::vector<Taken>& taken) {
  Worker& worker = workers_[w];
  const bool wasIdle = worker.files == 0;
  for (size_t want = Want(worker); want > 0 && !waiting_.empty(); --want) {
    const uint64_t bytes = waiting_.front().bytes;
    if (!Accepts(worker, bytes)) break;
    const bool alone = Alone(bytes);
    std::pop_heap(waiting_.begin(), waiting_.end(), LaterOrSmaller);
    taken.push_back({waiting_.back().id, bytes, alone});
    waiting_.pop_back();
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
  return !waiting_.empty() && Want(worker) > 0 && Accepts(worker, waiting_.front().bytes);
}

void FileScheduler::Done(size_t w, const Taken& file) {
  Worker& worker = workers_[w];
  --worker.files;
  worker.bytes -= file.bytes;
  worker.alone -= file.alone ? 1 : 0;
  --inWork_;
  inWorkBytes_ -= file.bytes;
  if (worker.files == 0) --busyWorkers_;
}

}  // namespace md5twin::filework
