// The two kinds of list md5twin reads a piece at a time through the system: the lines of a check
// list, and the NUL-separated names of --files0-from. Each hands out an entry as soon as it is
// whole, so that its work starts while the list's writer is still at work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "filework/system.hpp"
#include "platform/read_buffer.hpp"

namespace md5twin::filework {

// The lines of one list, read through the system in chunks. A list that starts with a byte-order
// mark, as Windows tools write them, is read without it: after a UTF-8 one as it is, after a UTF-16
// one (little- or big-endian) a line at a time converted to UTF-8. A UTF-16 line that cannot be
// converted (a lone surrogate, an odd byte at the end) comes out garbled. `beforeRead`, when set,
// runs before every read, which may wait for the list's writer.
class LineReader {
 public:
  LineReader(System& system, int handle, std::function<void()> beforeRead);

  // The next line, without its newline; false at the end or after a read error.
  bool Next(std::string& line);

  bool Failed() const { return failed_; }
  // The system's error number of the failed read.
  int Error() const { return error_; }
  // The line Next gave last is UTF-16 that has no UTF-8 form: an improperly formatted line.
  bool Garbled() const { return garbled_; }

 private:
  void DecideEncoding();
  char16_t UnitAt(std::string_view bytes, size_t i) const;
  size_t FindNewline() const;
  bool FromUtf16(std::string_view bytes, std::string& line) const;

  System& system_;
  const int handle_;
  const std::function<void()> beforeRead_;
  std::string pending_;  // read and not yet handed out from begin_ on
  size_t begin_ = 0;
  size_t scanned_ = 0;  // pending_ holds no newline from begin_ up to here
  bool atEnd_ = false;
  bool failed_ = false;
  int error_ = 0;
  bool decided_ = false;
  size_t unit_ = 1;  // bytes per code unit: 1, or 2 for UTF-16
  bool bigEndian_ = false;
  bool garbled_ = false;
  platform::ReadBuffer chunk_;
};

// The names of --files0-from: separated by NUL bytes (as find -print0 writes them), read a buffer
// at a time, each handed out as soon as its NUL has come, so that digesting starts while the
// writer of the list is still at work. `beforeRead`, when set, runs before every read, which may
// wait for the list's writer.
class NulSeparatedNames {
 public:
  NulSeparatedNames(System& system, int handle, std::function<void()> beforeRead = nullptr);

  enum class Status { Name, End, Error };
  // The next name (Name), the end of the list (End), or a failed read (Error, with the system's
  // error number). A last name without its NUL counts; an empty name is given out as it is.
  Status Next(std::string& name, int& error);

 private:
  System& system_;
  int handle_;
  std::function<void()> beforeRead_;
  platform::ReadBuffer buffer_;
  size_t start_ = 0, end_ = 0;  // the bytes of buffer_ read but not yet handed out
  bool ended_ = false;
};

}  // namespace md5twin::filework
