// What md5twin's file work and command line need of the operating system, and nothing more:
// reading files and standard input, writing to standard output and standard error, asking about
// the terminal, and the number of cores. Each system has one implementation (filework/src/,
// OsSystem()); the tests and the fuzz target have their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "filework/habits.hpp"

namespace md5twin::filework {

class System {
 public:
  virtual ~System() = default;

  // Tells one file from every other while it exists: device and inode, or volume serial number and
  // file index; both 0 when unknown.
  struct FileId {
    uint64_t device = 0, node = 0;
    bool Known() const { return device != 0 || node != 0; }
    bool operator==(const FileId&) const = default;
  };

  struct Opened {
    int handle = -1;
    int error = 0;         // the system's error number when the open failed
    bool missing = false;  // the failure was that no such file exists
    int64_t size = -1;     // size of a regular file, else -1
    // The open failed for want of a free descriptor or handle (EMFILE, ENFILE): it may succeed once
    // another file is closed.
    bool exhausted = false;
    FileId id;  // a regular file's, when the system tells it
  };
  // Opens a file for reading by its name as given on the command line; "-" is standard input.
  virtual Opened Open(const std::string& name) = 0;
  // Opens `name` where RegularFileSize found a regular file of `size` bytes a moment ago: that
  // look may stand for the open's own (the result then tells no identity).
  virtual Opened OpenLookedAt(const std::string& name, int64_t size) {
    (void)size;
    return Open(name);
  }
  // The size of `name` when it is a regular file, found without opening it; -1 for anything else.
  // Only a regular file is opened ahead of its turn and read beside others (the largest first);
  // anything else (standard input, a FIFO, a pipe, a device, a socket, a name that cannot be looked
  // up) is opened and read in its turn, alone, the way a stream has to be read.
  virtual int64_t RegularFileSize(const std::string& name) = 0;
  bool IsRegularFile(const std::string& name) { return RegularFileSize(name) >= 0; }
  // The value of an environment variable, empty when it is not set.
  virtual std::string Environment(const std::string& name) {
    (void)name;
    return {};
  }
  // The most files the process may hold open at once (the soft limit), 0 when there is no limit.
  virtual size_t OpenFileLimit() = 0;
  // Reads up to `size` bytes: the number read, 0 at the end, -1 on failure with `error` set.
  virtual long Read(int handle, uint8_t* buffer, size_t size, int& error) = 0;
  virtual void Close(int handle) = 0;

  // Many calls at once, for the lanes of a pool: a system may hand the whole batch to the kernel
  // in one request. Each request's outcome is the one its plain call would give, in any order
  // among the batch; without a way to batch, the plain calls are made one by one.
  struct OpenRequest {
    const std::string* name = nullptr;
    int64_t size = 0;  // as RegularFileSize found it (OpenLookedAt)
    Opened opened;     // the outcome
  };
  virtual void OpenBatch(std::span<OpenRequest> requests) {
    for (OpenRequest& r : requests) r.opened = OpenLookedAt(*r.name, r.size);
  }
  struct ReadRequest {
    int handle = -1;
    std::span<uint8_t> buffer;
    long read = 0;  // the outcome, as Read returns it
    int error = 0;
  };
  virtual void ReadBatch(std::span<ReadRequest> requests) {
    for (ReadRequest& r : requests) r.read = Read(r.handle, r.buffer.data(), r.buffer.size(), r.error);
  }
  virtual void CloseBatch(std::span<const int> handles) {
    for (const int h : handles) Close(h);
  }
  // The text of one of the system's error numbers, as Open and Read report them.
  virtual std::string ErrorText(int error) = 0;

  enum class Stream { Out, Err };
  // Writes all of `bytes` in one request where the system allows it; returns 0, or the system's
  // error number of a failed write.
  virtual int Write(Stream stream, std::string_view bytes) = 0;
  virtual bool IsTerminal(Stream stream) = 0;
  // The width of the terminal on standard error, in columns (0 when unknown).
  virtual size_t TerminalColumns() = 0;

  virtual unsigned Cores() = 0;

  // What closing the standard streams at the end met, as md5sum closes them when it exits: the
  // error number of standard input's (the caller had closed it, and it was read) and of standard
  // output's (the caller had closed it, or its close failed); 0 for none.
  struct Closing {
    int in = 0;
    int out = 0;
  };
  virtual Closing CloseStandardStreams() { return {}; }

  virtual Habits CommandLineHabits() { return {}; }

  // Standard output's file when it is a regular file (a list being written), else unknown: a walk
  // or a wildcard that meets it does not digest it.
  virtual FileId StandardOutputFile() { return {}; }

  // What a walk of a tree (-r) needs to know of one entry of a folder, learnt without opening it.
  struct FolderEntry {
    enum class Kind {
      File,     // a regular file, or a link to one: digested
      Folder,   // a folder of its own (not a link to one): walked
      Skipped,  // anything else: never opened (a FIFO would wait for a writer, a device for ever)
      Failed,   // could not be looked at: `error` says why
    };
    std::string name;      // the entry's own name, without its folder
    Kind kind = Kind::Skipped;
    int64_t size = -1;     // File: its size; -1 when the system cannot tell without opening it
    const char* what = "";  // Skipped: what it is, for --verbose ("a FIFO", "a link to a folder", ...)
    int error = 0;         // Failed: the system's error number
  };
  struct Folder {
    int error = 0;           // the folder could not be listed: the system's error number
    bool exhausted = false;  // ... for want of a free descriptor or handle
    std::vector<FolderEntry> entries;  // in the system's order, "." and ".." left out
    // Tells this folder from every other on the system while the walk runs (device and inode, or
    // volume and file index), so that a folder met again inside itself is not walked for ever;
    // both 0 when unknown.
    uint64_t device = 0, node = 0;
  };
  // Lists the folder `path` (named as a file operand is). Its descriptor or handle is closed again
  // before this returns.
  virtual Folder ListFolder(const std::string& path) {
    (void)path;
    Folder f;
    f.error = -1;
    return f;
  }
  // Whether `name` (as given on the command line, links followed) is a folder.
  virtual bool IsFolder(const std::string& name) {
    (void)name;
    return false;
  }

  // One entry of a folder that a wildcard pattern matched.
  struct FoundEntry {
    std::string name;     // the entry's own name, without its folder
    bool hidden = false;  // hidden or a file of the system's own, left out of a plain listing
  };
  // Where the program expands wildcards: the entries of the folder named by `pattern`'s folder part
  // whose names match its last part, in any order, as the system's own listing matches them (case
  // and all). Nothing where the pattern matches nothing or the folder cannot be listed.
  virtual std::vector<FoundEntry> FindMatches(const std::string& pattern) {
    (void)pattern;
    return {};
  }
};

}  // namespace md5twin::filework
