// What a run read ahead of its turn (from a regular list, the operands, a walk): each name as
// found, the file it names looked at already (its size), and a big one started already
// (Runner::Start), held until its turn. Read far ahead, the big files of a shuffled list or a walk
// share the lanes with each other rather than each come alone and hold up every line behind it;
// held compactly (a name costs its bytes and a few words, far less than a job waiting in the
// runner), a list of a whole system's files fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "filework/FileWork.hpp"
#include "filework/jobs.hpp"

namespace md5twin::filework {

class WorkAhead {
 public:
  // What the items may hold, in all: names, digests and the entries that keep them.
  static constexpr size_t kBytes = size_t{12} << 20;

  enum class Kind : uint8_t {
    Name,        // a name to digest
    Found,       // a name to digest met by a wildcard or a walk, not named in full
    Unreadable,  // a walk's entry that could not be looked at, or its folder listed: `text` says why
    Skipped,     // a walk's entry left out: `text` says what it is
    Problem,     // a problem of the list, told in its place
    Malformed,   // a line of a checked list that is no checksum line, at `number`
    Checksum,    // a checked list's line: `name` as the list gives it, `path` to open, `text` expected
    ListEnd,     // a checked list read to its end
  };
  struct Item {
    Kind kind = Kind::Name;
    std::string name;
    std::string path;    // Checksum: the file opened (the list's folder before the name)
    std::string text;    // Checksum: the digest expected; Unreadable, Skipped: why
    uint64_t number = 0;
    int64_t size = -1;  // as found when looked at (-1: a stream, or not looked at)
    std::shared_ptr<LaneInput> started;  // when started ahead
    ListProblem problem;
  };

  bool Empty() const { return entries_.empty(); }
  size_t Size() const { return entries_.size(); }
  // Whether the items hold kBytes or more.
  bool Full() const { return Bytes() >= kBytes; }
  size_t Bytes() const { return text_.size() - textStart_ + entries_.size() * sizeof(Entry) + startedBytes_; }

  // `path` empty: the same as `name`.
  void Push(Kind kind, std::string_view name, std::string_view path = {}, std::string_view text = {},
            uint64_t number = 0, int64_t size = -1, std::shared_ptr<LaneInput> started = nullptr);
  void Push(ListProblem problem);
  // Moves the oldest item to `item`; there must be one.
  void Take(Item& item);

 private:
  struct Entry {
    uint64_t number;
    int64_t size;
    uint32_t nameBytes, pathBytes, textBytes;
    Kind kind;
    bool started;
  };
  // A started file's input and job, about.
  static constexpr size_t kStartedBytes = 1024;

  std::deque<Entry> entries_;
  std::string text_;  // the names, paths and texts of entries_, one after another, from textStart_
  size_t textStart_ = 0;
  std::deque<ListProblem> problems_;
  std::deque<std::shared_ptr<LaneInput>> started_;
  size_t startedBytes_ = 0;
};

}  // namespace md5twin::filework
