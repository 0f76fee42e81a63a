/*
 * Splits a list read from a handle into entries, 64 KiB at most per read, either at newlines or at
 * NUL bytes. The line reader keeps unread bytes in one string, settles the encoding from the first
 * bytes before it hands out any line, and turns UTF-16 lines into UTF-8. The NUL reader has no
 * encoding step and carries an unfinished name over from read to read. Both call the caller's
 * hook, if there is one, before each read.
 */
#include "filework/list_reader.hpp"

#include <cstring>
#include <utility>

#include "platform/text.hpp"

namespace md5twin::filework {

namespace {

// What one read of a list asks for.
constexpr size_t kBuffer = size_t{64} << 10;

}  // namespace

LineReader::LineReader(System& system, int handle, std::function<void()> beforeRead)
    : system_(system), handle_(handle), beforeRead_(std::move(beforeRead)), chunk_(platform::MakeReadBuffer(kBuffer)) {}

bool LineReader::Next(std::string& line) {
  garbled_ = false;
  for (;;) {
    // The longest mark has three bytes, so the choice waits for three, or for the end of a shorter
    // list.
    if (!decided_ && (pending_.size() >= 3 || atEnd_)) DecideEncoding();
    if (decided_) {
      const size_t nl = FindNewline();
      if (nl != std::string::npos || (atEnd_ && begin_ < pending_.size())) {
        const size_t end = nl != std::string::npos ? nl : pending_.size();
        const std::string_view text = std::string_view(pending_).substr(begin_, end - begin_);
        if (unit_ == 1) {
          line.assign(text);
        } else {
          // A line that cannot be converted still counts as a line: it comes back empty, with the
          // flag set.
          garbled_ = !FromUtf16(text, line);
        }
        begin_ = scanned_ = nl != std::string::npos ? end + unit_ : end;
        return true;
      }
    }
    if (atEnd_ || failed_) return false;
    // The next search starts where this one stopped, less half a unit: with begin_ 0 and 7 UTF-16
    // bytes pending it resumes at 6, so the odd byte is read again with its partner.
    if (decided_) scanned_ = pending_.size() - (pending_.size() - begin_) % unit_;
    // The lines handed out leave the buffer once a read, not once a line: a chunk holds thousands.
    pending_.erase(0, begin_);
    scanned_ -= begin_;
    begin_ = 0;
    if (beforeRead_) beforeRead_();
    const long n = system_.Read(handle_, chunk_.get(), kBuffer, error_);
    if (n < 0) failed_ = true;
    if (n <= 0) {
      // After a failed read this stays false, so an unfinished last line is not handed out as if
      // it were whole.
      atEnd_ = !failed_;
      if (failed_) return false;
    } else {
      pending_.append(reinterpret_cast<const char*>(chunk_.get()), static_cast<size_t>(n));
    }
  }
}

// Looks at the first bytes of the list, once.
void LineReader::DecideEncoding() {
  decided_ = true;
  const auto starts = [this](std::string_view mark) { return pending_.compare(0, mark.size(), mark) == 0; };
  if (starts("\xEF\xBB\xBF")) {
    pending_.erase(0, 3);
  } else if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    bigEndian_ = pending_[0] == '\xFE';
    unit_ = 2;
    pending_.erase(0, 2);
  }
}

char16_t LineReader::UnitAt(std::string_view bytes, size_t i) const {
  const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
  return static_cast<char16_t>(bigEndian_ ? first << 8 | second : second << 8 | first);
}

size_t LineReader::FindNewline() const {
  if (unit_ == 1) return pending_.find('\n', scanned_);
  // Steps by whole units, since a byte 0x0A may be half of another character, as in U+010A.
  for (size_t i = scanned_; i + 1 < pending_.size(); i += 2)
    if (UnitAt(pending_, i) == u'\n') return i;
  return std::string::npos;
}

// The UTF-16 bytes of one line in UTF-8; false when they are no whole, well-formed UTF-16.
bool LineReader::FromUtf16(std::string_view bytes, std::string& line) const {
  line.clear();
  if (bytes.size() % 2 != 0) return false;
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i < bytes.size(); i += 2) units += UnitAt(bytes, i);
  for (size_t i = 0; i < units.size(); ++i) {
    const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF, low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
    // A low surrogate met here has no high one before it, because a valid pair is stepped over
    // below.
    if (low || (high && (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF))) return false;
    if (high) ++i;
  }
  line = platform::ToUtf8(units);
  return true;
}

NulSeparatedNames::NulSeparatedNames(System& system, int handle, std::function<void()> beforeRead)
    : system_(system), handle_(handle), beforeRead_(std::move(beforeRead)), buffer_(platform::MakeReadBuffer(kBuffer)) {}

NulSeparatedNames::Status NulSeparatedNames::Next(std::string& name, int& error) {
  name.clear();
  bool any = false;  // some byte of this name (or its NUL) has been seen
  for (;;) {
    const uint8_t* from = buffer_.get() + start_;
    const auto* nul = static_cast<const uint8_t*>(std::memchr(from, 0, end_ - start_));
    if (nul != nullptr) {
      name.append(reinterpret_cast<const char*>(from), static_cast<size_t>(nul - from));
      start_ += static_cast<size_t>(nul - from) + 1;
      return Status::Name;
    }
    name.append(reinterpret_cast<const char*>(from), end_ - start_);
    any = any || end_ > start_;
    start_ = end_ = 0;
    // Bytes after the last NUL still make a name: "a\0b" gives a, b, then End, while "a\0" gives
    // a, then End.
    if (ended_) return any ? Status::Name : Status::End;
    if (beforeRead_) beforeRead_();
    const long n = system_.Read(handle_, buffer_.get(), kBuffer, error);
    if (n < 0) return Status::Error;
    if (n == 0) {
      ended_ = true;
      // The buffer is empty now, so the next round ends at the check above without another read.
      continue;
    }
    end_ = static_cast<size_t>(n);
  }
}

}  // namespace md5twin::filework
