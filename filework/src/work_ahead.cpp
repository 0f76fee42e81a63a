#include "filework/work_ahead.hpp"

#include <utility>

namespace md5twin::filework {
namespace {

// The names' bytes are moved to the front once this many are taken and they are half of all.
constexpr size_t kCompactFrom = size_t{64} << 10;

}  // namespace

void WorkAhead::Push(Kind kind, std::string_view name, std::string_view path, std::string_view text,
                     uint64_t number, int64_t size, std::shared_ptr<LaneInput> started) {
  // Room for all of it at once once it holds more than a few names: grown by doubling, the copies
  // would take up to twice the bytes. Pages never written take no memory.
  if (text_.size() >= kCompactFrom && text_.capacity() < kBytes) text_.reserve(kBytes + kCompactFrom);
  const bool isStarted = started != nullptr;
  entries_.push_back({number, size, static_cast<uint32_t>(name.size()), static_cast<uint32_t>(path.size()),
                      static_cast<uint32_t>(text.size()), kind, isStarted});
  text_.append(name).append(path).append(text);
  if (isStarted) {
    started_.push_back(std::move(started));
    startedBytes_ += kStartedBytes;
  }
}

void WorkAhead::Push(ListProblem problem) {
  entries_.push_back({problem.position, -1, 0, 0, 0, Kind::Problem, false});
  problems_.push_back(std::move(problem));
}

void WorkAhead::Take(Item& item) {
  const Entry e = entries_.front();
  entries_.pop_front();
  item.kind = e.kind;
  item.number = e.number;
  item.size = e.size;
  item.started.reset();
  if (e.kind == Kind::Problem) {
    item.problem = std::move(problems_.front());
    problems_.pop_front();
    return;
  }
  item.name.assign(text_, textStart_, e.nameBytes);
  textStart_ += e.nameBytes;
  item.path.assign(text_, textStart_, e.pathBytes);
  textStart_ += e.pathBytes;
  if (item.path.empty()) item.path = item.name;
  item.text.assign(text_, textStart_, e.textBytes);
  textStart_ += e.textBytes;
  if (textStart_ >= kCompactFrom && textStart_ * 2 >= text_.size()) {
    text_.erase(0, textStart_);
    textStart_ = 0;
  }
  if (e.started) {
    item.started = std::move(started_.front());
    started_.pop_front();
    startedBytes_ -= kStartedBytes;
  }
}

}  // namespace md5twin::filework
