// Binary file access for reading: the length of a named file, and a file opened for binary reading
// with read access only.
//
// Nothing here ever creates, truncates or writes a file. Only regular files are read: a directory,
// device, FIFO, socket or (on Windows) named pipe is refused at open with error 75, without
// blocking (the open never waits for a FIFO's writer) and without reading from it. On Windows the
// file is opened sharing read, write and delete access, so a digest locks nobody out. Reads are
// buffered, so that many small reads (a block of 64 bytes at a time) cost a system call only once
// per buffer.
//
// A path is a platform::Text, converted to UTF-8 bytes on Linux and used as UTF-16 on Windows, where
// a path of 260 characters or more is read through its \\?\ form, so long paths work without the
// system's long-path setting. Failures are numbered run-time errors whose text names the
// file: 53 (File not found), 70 (Permission denied), 75 (Path/File access error, also for a path
// that is not a regular file), 52 (Bad file name: a path holding a NUL character, or a text path
// holding a lone surrogate, which has no UTF-8 form), 57 (Device I/O error, a failed read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/read_buffer.hpp"
#include "platform/text.hpp"

namespace md5twin::platform {

// The length in bytes of the named file; raises error 53 when there is no such file. The file is
// not opened (a FIFO named here does not block).
int64_t FileLength(const Text& path);

class BinaryFile {
 public:
  // Size of the read buffer.
  static constexpr size_t kBufferSize = size_t{256} * 1024;

  // A closed file.
  BinaryFile() noexcept = default;
  // Opens the file for binary reading (see Open).
  explicit BinaryFile(const Text& path);
  ~BinaryFile();

  BinaryFile(BinaryFile&& other) noexcept;
  BinaryFile& operator=(BinaryFile&& other) noexcept;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  // Opens a regular file for binary reading with read access only, at its start; a file already
  // open is closed first. Raises an error (see above) and stays closed when the file cannot be
  // opened or is not a regular file.
  void Open(const Text& path);

  bool IsOpen() const noexcept { return handle_ != kClosed; }

  // Reads up to dest.size() bytes at the current position into dest and returns how many came.
  // Fewer than asked come only at the end of the file. Raises error 52 on a closed file and 57
  // when the system's read fails.
  size_t Read(std::span<uint8_t> dest);

  // Closes the file; nothing happens on a closed one. The destructor closes as well.
  void Close() noexcept;

 private:
  bool Refill();

  // The system's handle of the open file: a file descriptor on Linux, a HANDLE on Windows.
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
  std::string name_;  // for error texts
  ReadBuffer buffer_;
  size_t begin_ = 0;  // next unread byte in buffer_
  size_t end_ = 0;    // one past the last buffered byte
  bool atEnd_ = false;
};

}  // namespace md5twin::platform
