// The system's files, opened and read the one way md5twin reads them: the layer under the binary
// file access of the digest object and under the command line's files. One source per system;
// paths are in the system's own form (UTF-8 bytes on POSIX, UTF-16 on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace md5twin::platform::system_file {

#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

// What an open found at the path.
enum class Kind { Regular, Directory, Fifo, Socket, Device, Pipe, Other };

// "a directory", "a FIFO", ...: what a message calls a kind that is no regular file.
const char* KindName(Kind kind);

struct Opened {
  Handle handle = kNoHandle;  // kNoHandle when the open failed
  int error = 0;              // the system's error number (errno, GetLastError) of a failed open
  Kind kind = Kind::Other;
  int64_t size = -1;          // a regular file's size, else -1
  // A regular file's identity while it exists (device and inode, or volume serial number and file
  // index); both 0 when unknown.
  uint64_t device = 0, node = 0;
};

// How an open treats what may make it wait.
enum class Waiting {
  // A FIFO's open waits for its writer, as a program reading it as a stream expects.
  ForWriters,
  // Nothing waits: a FIFO is opened at once (and then is no regular file to read).
  Never,
};

// Opens `path` for reading only, never creating it; others may go on reading, writing, renaming and
// deleting the file meanwhile. A regular file of several reads is read with a wide read-ahead.
// On Windows a path that names a device by its form is refused unopened (error kIsDevice), and
// a directory is reported as such (error kIsDirectory).
Opened Open(const NativePath& path, Waiting waiting);

// Opens `path` as Open does (a FIFO's open waits for its writer), where a look of a moment ago
// found a regular file of `size` bytes: that look stands for the open's own, so the result
// tells that kind and size and no identity. Where the system's open tells them anyway, as it is.
Opened OpenLookedAt(const NativePath& path, int64_t size);

// Reads up to `size` bytes: the number read, 0 at the end, -1 on failure with `error` set. A read
// broken by a signal is tried again; on Windows a pipe whose writer has gone is at its end.
long Read(Handle handle, uint8_t* buffer, size_t size, int& error);

void Close(Handle handle);

// The size of the regular file at `path`, found without opening it (so a FIFO or a device is
// never waited on); -1 for anything else, or when the path cannot be looked up.
int64_t RegularFileSize(const NativePath& path);

// One entry of a folder, looked at without being opened (a FIFO or a device is never waited on).
struct FolderEntry {
  NativePath name;     // the entry's own name, without its folder
  Kind kind = Kind::Other;  // what it is; a link's kind is that of what it leads to
  bool link = false;   // a symbolic link, or on Windows any reparse point that stands for another name
  int64_t size = -1;   // Regular: its size; -1 when only an open can tell (a link on Windows)
  int error = 0;       // it could not be looked at; for a link: what it leads to could not
  bool circle = false; // a link that leads round in a circle
};
struct Folder {
  int error = 0;  // the folder could not be listed
  std::vector<FolderEntry> entries;  // in the system's order, "." and ".." left out
  // Tells this folder from every other while it exists (device and inode, or volume serial
  // number and file index); both 0 when unknown.
  uint64_t device = 0, node = 0;
};
// Lists the folder at `path`; its descriptor or handle is closed again before this returns.
Folder ListFolder(const NativePath& path);

// Whether `path` (links followed) is a folder.
bool IsFolder(const NativePath& path);

// Whether a failed open's error says that nothing exists at the path, or that no descriptor or
// handle was free (an open may then succeed once another file is closed).
bool IsMissing(int error);
bool IsExhausted(int error);

#ifdef _WIN32
// Error numbers of our own beside the system's (bit 29 marks an application's own), for what
// Linux reports by a number of its own.
inline constexpr int kIsDirectory = 0x20000001;
inline constexpr int kIsDevice = 0x20000002;
#endif

}  // namespace md5twin::platform::system_file
